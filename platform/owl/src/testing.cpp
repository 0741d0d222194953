// Helpers that act on a running dialog as a person would.
#include "core.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/owl/window.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>

namespace owl {

namespace {

// The control if a person could use it now.
QWidget* usable(TDialog& d, int id) {
    // isVisibleTo asks whether the control would show if the dialog itself were shown, so a
    // control is not refused merely because the dialog is not on screen.
    QWidget* w = d.GetItemHandle(id);
    if (!w || !w->isEnabled() || !w->isVisibleTo(d.HWindow)) return nullptr;
    return w;
}

// Sends one left-button event straight to target and returns when it has been handled. pos is in
// target's own coordinates. The buttons argument tells the state after the event, so a release
// reports none held.
void mouse(QWidget* target, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

// Finds a line and brings it into view; an index outside the list gives nullptr. The layout is
// forced now, so that the scrolling and the caller's visualItemRect work with current positions,
// even for lines added a moment ago.
QListWidgetItem* line_at(QListWidget* l, int index) {
    QListWidgetItem* item = l->item(index);
    if (!item) return nullptr;
    l->doItemsLayout();
    l->scrollToItem(item);
    return item;
}

void key(QWidget* target, QEvent::Type type, int qt_key, Qt::KeyboardModifiers mods, const QString& text) {
    QKeyEvent e(type, qt_key, mods, text);
    QCoreApplication::sendEvent(target, &e);
}

}  // namespace

HWND control(TDialog& dialog, int id) {
    return dialog.GetItemHandle(id);
}

bool click(TDialog& dialog, int id) {
    auto* b = qobject_cast<QAbstractButton*>(usable(dialog, id));
    if (!b) return false;
    // QAbstractButton::click() does not move the focus as a mouse click would, so it is set here
    // first, for buttons that take focus by clicking.
    if (b->focusPolicy() & Qt::ClickFocus) b->setFocus(Qt::MouseFocusReason);
    // No mouse event is sent on this path, so the input is reported by hand, unlike in click_list,
    // whose events pass through Qt.
    detail::note_input();
    b->click();
    process_events();
    return true;
}

// Shared body of click_line and double_click_line. The events go to the viewport, the child widget
// in which an item view receives its mouse input.
static bool click_list(TDialog& dialog, int id, int index, bool twice) {
    auto* l = qobject_cast<QListWidget*>(usable(dialog, id));
    QListWidgetItem* item = l ? line_at(l, index) : nullptr;
    if (!item) return false;
    l->setFocus(Qt::MouseFocusReason);
    QWidget* v = l->viewport();
    // Must follow line_at: the rectangle is in viewport coordinates and changes when the list
    // scrolls.
    const QPoint p = l->visualItemRect(item).center();
    mouse(v, QEvent::MouseButtonPress, p);
    mouse(v, QEvent::MouseButtonRelease, p);
    // Qt reports a double click as press, release, double click, release: the second press is
    // replaced, not added. The first pair has already selected the line by then.
    if (twice) {
        mouse(v, QEvent::MouseButtonDblClick, p);
        mouse(v, QEvent::MouseButtonRelease, p);
    }
    process_events();
    return true;
}

bool click_line(TDialog& dialog, int id, int index) {
    return click_list(dialog, id, index, false);
}

bool double_click_line(TDialog& dialog, int id, int index) {
    return click_list(dialog, id, index, true);
}

bool choose_line(TDialog& dialog, int id, int index) {
    auto* c = qobject_cast<QComboBox*>(usable(dialog, id));
    // The range is checked here because setCurrentIndex(-1) would clear the selection instead of
    // failing.
    if (!c || index < 0 || index >= c->count()) return false;
    c->setFocus(Qt::MouseFocusReason);
    detail::note_input();
    c->setCurrentIndex(index);
    process_events();
    return true;
}

bool focus(TDialog& dialog, int id) {
    QWidget* w = usable(dialog, id);
    if (!w) return false;
    w->setFocus(Qt::TabFocusReason);
    process_events();
    return true;
}

bool type_text(TDialog& dialog, int id, std::string_view text, bool replace) {
    QWidget* w = usable(dialog, id);
    // An editable combo box is typed into through its inner line edit. A plain drop-down list has
    // none, so the pointer becomes null and the next test answers false.
    if (auto* c = qobject_cast<QComboBox*>(w)) w = c->lineEdit();
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QPlainTextEdit*>(w)) return false;
    w->setFocus(Qt::TabFocusReason);
    // With everything selected, the first typed character replaces the old text. Without replace,
    // typing goes on at the present cursor position.
    if (replace) {
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->selectAll();
        else
            static_cast<QPlainTextEdit*>(w)->selectAll();
    }
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (int i = 0; i < s.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units and must arrive in one key
        // event. For the pair D83D DE00 at i = 0, two units are taken and i moves to 1, so the
        // loop goes on at 2.
        QString ch = s.mid(i, s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1);
        i += static_cast<int>(ch.size()) - 1;
        // Qt's codes for letters, digits and space equal their upper-case ASCII values: 'a' gives
        // 0x41, which is Key_A. Other characters, such as '.', go out as Key_unknown and are
        // carried by the event's text alone.
        int k = ch.size() == 1 && ch[0].unicode() < 128 ? int(ch[0].toUpper().unicode()) : int(Qt::Key_unknown);
        if (!((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9) || k == Qt::Key_Space))
            k = Qt::Key_unknown;
        key(w, QEvent::KeyPress, k, Qt::NoModifier, ch);
        key(w, QEvent::KeyRelease, k, Qt::NoModifier, ch);
    }
    process_events();
    return true;
}

bool press_key(TWindowsObject& window, int qt_key, int qt_modifiers) {
    if (!window.HWindow) return false;
    // A QPointer, since handling the key press may close the window and delete the widget; it then
    // turns null and the release is skipped. Without a focused child the window itself gets the
    // key.
    QPointer<QWidget> target = window.HWindow->focusWidget();
    if (!target) target = window.HWindow;
    const auto mods = Qt::KeyboardModifiers(qt_modifiers);
    key(target, QEvent::KeyPress, qt_key, mods, QString());
    process_events();  // the dialog goes idle while the key is down
    if (target) key(target, QEvent::KeyRelease, qt_key, mods, QString());
    process_events();
    return true;
}

bool choose_menu_item(TWindow& window, int id) {
    if (!window.HWindow) return false;
    for (QAction* a : window.HWindow->findChildren<QAction*>()) {
        // Popup entries and separators carry no command. Their data would read as 0, so without
        // this test a search for id 0 could hit one of them.
        if (a->menu() || a->isSeparator() || a->data().toInt() != id) continue;
        // The first item with the id decides; a greyed one ends the search.
        if (!a->isEnabled()) return false;
        detail::note_input();
        a->trigger();
        process_events();
        return true;
    }
    return false;
}

std::string text(TDialog& dialog, int id) {
    return detail::widget_text(dialog.GetItemHandle(id)).toStdString();
}

std::vector<std::string> lines(TDialog& dialog, int id) {
    std::vector<std::string> out;
    // Reads without the usable() test, so the lines of a hidden or disabled control can be checked
    // too. A control of another kind gives an empty vector.
    QWidget* w = dialog.GetItemHandle(id);
    if (auto* l = qobject_cast<QListWidget*>(w))
        for (int i = 0; i < l->count(); ++i)
            out.push_back(l->item(i)->text().toStdString());
    if (auto* c = qobject_cast<QComboBox*>(w))
        for (int i = 0; i < c->count(); ++i)
            out.push_back(c->itemText(i).toStdString());
    return out;
}

std::vector<int> selected_lines(TDialog& dialog, int id) {
    std::vector<int> out;
    QWidget* w = dialog.GetItemHandle(id);
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->isSelected()) out.push_back(i);
    }
    // A combo box has at most one chosen line; its index -1 means none, which leaves the vector
    // empty.
    if (auto* c = qobject_cast<QComboBox*>(w); c && c->currentIndex() >= 0) out.push_back(c->currentIndex());
    return out;
}

int check_state(TDialog& dialog, int id) {
    QWidget* w = dialog.GetItemHandle(id);
    if (auto* c = qobject_cast<QCheckBox*>(w))
        return c->checkState() == Qt::Checked            ? BF_CHECKED
               : c->checkState() == Qt::PartiallyChecked ? BF_GRAYED
                                                         : BF_UNCHECKED;
    if (auto* r = qobject_cast<QRadioButton*>(w)) return r->isChecked() ? BF_CHECKED : BF_UNCHECKED;
    return -1;
}

bool is_visible(TDialog& dialog, int id) {
    QWidget* w = dialog.GetItemHandle(id);
    return w && w->isVisibleTo(dialog.HWindow);
}

bool is_enabled(TDialog& dialog, int id) {
    QWidget* w = dialog.GetItemHandle(id);
    return w && w->isEnabled();
}

int focused_id(TDialog& dialog) {
    // The window's own focusWidget() is used, not the application's, so the answer does not depend
    // on the window being active.
    if (!dialog.HWindow) return 0;
    return detail::id_of(detail::control_of(dialog.HWindow->focusWidget(), dialog.HWindow));
}

}  // namespace owl
