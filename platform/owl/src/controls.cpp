/*
 * Puts the program's control objects on top of Qt widgets that were made elsewhere. A widget is
 * handed to Bind, which asks the class whether the widget's recorded kind fits, attaches it and
 * then runs the class's own setup. After that HWindow is the only link to the widget: calls cast
 * it to the Qt class they need on each use and keep no copy of its state. Most accessors therefore
 * tolerate an unbound control and then do nothing or return an empty value. Text crosses this
 * layer as UTF-8, with "\r\n" line ends for multi-line edits.
 */
#include "builder.h"
#include "core.h"

#include <tarvello/platform/owl/controls.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

using owl::detail::Kind;
using owl::detail::kind_of;

// ---- TControl ----

TControl::TControl(TWindowsObject* parent, int resource_id, TModule* module)
    : TWindowsObject(parent, module), id_(resource_id) {}

TControl::~TControl() = default;

// A refused widget leaves the previous binding untouched. Null skips the kind check and detaches
// the control, and bound() still runs then, so an override has to cope with a null HWindow.
bool TControl::Bind(QWidget* w) {
    if (w && !Accepts(w)) return false;
    attach_window(w);
    bound();
    return true;
}

// The notification code travels in the high word of lParam. The low word stays 0, and the
// control's widget is passed in Sender instead. The id is narrowed to 16 bits first, so -1 arrives
// as 65535. Dispatch is called directly, so the parent has handled the message when this returns.
void TControl::NotifyParent(WORD code) {
    if (!Parent) return;
    TMessage m =
        make_message(Parent->HWindow, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(GetId())), MAKELONG(0, code));
    m.Sender = HWindow;
    Parent->Dispatch(m);
}

// ---- buttons ----

TButton::TButton(TWindowsObject* parent, int resource_id, TModule* module) : TControl(parent, resource_id, module) {}

bool TButton::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kPushButton;
}

TCheckBox::TCheckBox(TWindowsObject* parent, int resource_id, TModule* module) : TButton(parent, resource_id, module) {}

TCheckBox::TCheckBox(TWindowsObject* parent, int resource_id, TGroupBox* group, TModule* module)
    : TButton(parent, resource_id, module), Group(group) {}

bool TCheckBox::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kCheckBox;
}

// Radio buttons share this method, because TRadioButton derives from this class; they have no
// grayed state. An unbound control reads as unchecked.
WORD TCheckBox::GetCheck() const {
    if (auto* c = qobject_cast<QCheckBox*>(HWindow)) {
        switch (c->checkState()) {
            case Qt::Checked:
                return BF_CHECKED;
            case Qt::PartiallyChecked:
                return BF_GRAYED;
            default:
                return BF_UNCHECKED;
        }
    }
    if (auto* r = qobject_cast<QRadioButton*>(HWindow)) return r->isChecked() ? BF_CHECKED : BF_UNCHECKED;
    return BF_UNCHECKED;
}

// BF_GRAYED needs a tristate box. On a two-state box it falls through to the second branch and
// becomes checked, as does any other value except BF_UNCHECKED.
void TCheckBox::SetCheck(WORD state) {
    if (auto* c = qobject_cast<QCheckBox*>(HWindow)) {
        if (state == BF_GRAYED && c->isTristate())
            c->setCheckState(Qt::PartiallyChecked);
        else
            c->setCheckState(state == BF_UNCHECKED ? Qt::Unchecked : Qt::Checked);
    } else if (auto* r = qobject_cast<QRadioButton*>(HWindow)) {
        r->setChecked(state != BF_UNCHECKED);
    }
}

// Only two states take part: a grayed box is not BF_UNCHECKED, so it goes to unchecked, and the
// next call checks it.
void TCheckBox::Toggle() {
    SetCheck(GetCheck() == BF_UNCHECKED ? BF_CHECKED : BF_UNCHECKED);
}

TRadioButton::TRadioButton(TWindowsObject* parent, int resource_id, TModule* module)
    : TCheckBox(parent, resource_id, module) {}

TRadioButton::TRadioButton(TWindowsObject* parent, int resource_id, TGroupBox* group, TModule* module)
    : TCheckBox(parent, resource_id, group, module) {}

bool TRadioButton::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kRadioButton;
}

TGroupBox::TGroupBox(TWindowsObject* parent, int resource_id, TModule* module)
    : TControl(parent, resource_id, module) {}

// A plain frame is accepted as well as a titled group box.
bool TGroupBox::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kGroupBox || kind_of(w) == Kind::kFrame;
}

// ---- static and edit ----

TStatic::TStatic(TWindowsObject* parent, int resource_id, WORD text_len, TModule* module)
    : TControl(parent, resource_id, module), TextLen(text_len) {}

// Edits are accepted too, since TEdit derives from this class and uses its text methods; TEdit
// narrows the check again.
bool TStatic::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kStatic || kind_of(w) == Kind::kEdit;
}

// The unbound case also goes through copy_out, so a usable buffer ends up as a terminated empty
// string rather than keeping old contents. The result counts bytes without the terminator.
int TStatic::GetText(char* buf, int size) const {
    if (!HWindow) return owl::detail::copy_out(QString(), buf, size);
    return owl::detail::copy_out(owl::detail::widget_text(HWindow), buf, size);
}

void TStatic::SetText(const char* text) {
    if (HWindow) owl::detail::set_widget_text(HWindow, owl::detail::from_c(text));
}

// Counts UTF-8 bytes, not characters: "é" gives 2, and each line break of a multi-line edit gives
// 2 for its "\r\n". A buffer for GetText needs one byte more.
int TStatic::GetTextLen() const {
    return HWindow ? owl::detail::utf8_length(owl::detail::widget_text(HWindow)) : 0;
}

TEdit::TEdit(TWindowsObject* parent, int resource_id, WORD text_len, TModule* module)
    : TStatic(parent, resource_id, text_len, module) {}

bool TEdit::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kEdit;
}

// TextLen counts the terminating zero, so a transfer length of 21 lets the user type 20 bytes.
// Zero leaves the edit's limit alone.
void TEdit::bound() {
    if (TextLen > 0) LimitText(TextLen - 1);
}

// Only single-line edits can be limited; for a multi-line edit the cast gives null. The style is
// passed along so that the edit's upper or lower case rule survives the change.
void TEdit::LimitText(int max_bytes) {
    owl::detail::set_text_limit(qobject_cast<QLineEdit*>(HWindow), max_bytes, owl::detail::style_of(HWindow));
}

// Qt replaces the current selection, if there is one. Multi-line edits keep bare "\n" inside, and
// widget_text turns it back into "\r\n" on reading.
void TEdit::Insert(const char* text) {
    if (auto* e = qobject_cast<QLineEdit*>(HWindow))
        e->insert(owl::detail::from_c(text));
    else if (auto* p = qobject_cast<QPlainTextEdit*>(HWindow))
        p->insertPlainText(owl::detail::from_c(text).replace("\r\n", "\n"));
}

// Positions count QString units, not UTF-8 bytes. A negative end means the end of the text, so (0,
// -1) selects everything. The end is clamped against the already clamped start: with 5 characters,
// (3, 1) becomes (3, 3), an empty selection.
void TEdit::SetSelection(int start, int end) {
    if (auto* e = qobject_cast<QLineEdit*>(HWindow)) {
        int n = static_cast<int>(e->text().size());
        start = std::clamp(start, 0, n);
        end = end < 0 ? n : std::clamp(end, start, n);
        e->setSelection(start, end - start);
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(HWindow)) {
        QTextCursor c = p->textCursor();
        int n = static_cast<int>(p->toPlainText().size());
        start = std::clamp(start, 0, n);
        end = end < 0 ? n : std::clamp(end, start, n);
        // The first call drops the anchor at start; the second moves only the cursor, which
        // creates the selection.
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        p->setTextCursor(c);
    }
}

void TEdit::GetSelection(int& start, int& end) const {
    start = end = 0;
    if (auto* e = qobject_cast<QLineEdit*>(HWindow)) {
        // QLineEdit reports -1 as selection start when nothing is selected, so the cursor position
        // is returned for both ends instead. A QTextCursor already does this by itself.
        if (e->hasSelectedText()) {
            start = e->selectionStart();
            end = start + static_cast<int>(e->selectedText().size());
        } else {
            start = end = e->cursorPosition();
        }
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(HWindow)) {
        start = p->textCursor().selectionStart();
        end = p->textCursor().selectionEnd();
    }
}

bool TEdit::IsModified() const {
    if (auto* e = qobject_cast<QLineEdit*>(HWindow)) return e->isModified();
    if (auto* p = qobject_cast<QPlainTextEdit*>(HWindow)) return p->document()->isModified();
    return false;
}

void TEdit::ClearModify() {
    if (auto* e = qobject_cast<QLineEdit*>(HWindow))
        e->setModified(false);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(HWindow))
        p->document()->setModified(false);
}

void TEdit::SetReadOnly(bool read_only) {
    if (auto* e = qobject_cast<QLineEdit*>(HWindow))
        e->setReadOnly(read_only);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(HWindow))
        p->setReadOnly(read_only);
}
