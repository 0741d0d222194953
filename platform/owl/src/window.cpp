/*
 * Implements the window objects: a tree of TWindowsObject, each tied to at most one Qt widget
 * through HWindow. Dispatch looks up a response by notification, command or message and falls back
 * to the Def procedures. Create makes the widget, attaches it, builds the menu and calls
 * SetupWindow, in that order. Closing runs from the Qt close event through WM_CLOSE, CloseWindow
 * and ShutDownWindow to Destroy. The widget may outlive its object's Destroy for a while, so the
 * two are untied before the deferred deletion.
 */
#include "core.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/owl/window.h>

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

// ---- TWindowsObject ----

TWindowsObject::TWindowsObject(TWindowsObject* parent, TModule* module) : Parent(parent), module_(module) {
    if (Parent) Parent->children_.push_back(this);
}

TWindowsObject::~TWindowsObject() {
    // Clears the widget's link to this object first, so that it no longer leads to an object being
    // destroyed.
    attach_window(nullptr);
    // Controls still registered are ours to delete; other windows only lose
    // their parent. A child's destructor removes it from children_.
    while (!children_.empty()) {
        TWindowsObject* c = children_.back();
        if (c->deleted_with_parent()) {
            delete c;
        } else {
            // Cleared because the child lives on: its own destructor would otherwise reach into
            // the children_ of a parent that is gone.
            c->Parent = nullptr;
            children_.pop_back();
        }
    }
    if (Parent) {
        auto& sib = Parent->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
}

// An object without its own module uses its nearest ancestor's, and the application at the root.
TModule* TWindowsObject::GetModule() const {
    if (module_) return module_;
    if (Parent) return Parent->GetModule();
    return GetApplicationObject();
}

TApplication* TWindowsObject::GetApplication() const {
    return GetApplicationObject();
}

void TWindowsObject::SetCaption(const char* title) {
    // Kept even without a window, as TWindow::Create takes the title from here. Null counts as an
    // empty title.
    title_ = title ? title : "";
    if (HWindow) owl::detail::set_widget_text(HWindow, QString::fromStdString(title_));
}

bool TWindowsObject::Create() {
    return false;
}
void TWindowsObject::SetupWindow() {}
bool TWindowsObject::CanClose() {
    return true;
}

void TWindowsObject::CloseWindow() {
    TApplication* app = GetApplication();
    // For the main window the application decides, as closing it ends the program; other windows
    // answer for themselves.
    bool may = app->MainWindow == this ? app->CanClose() : CanClose();
    if (may) ShutDownWindow();
}

void TWindowsObject::ShutDownWindow() {
    // Asked before Destroy, so the answer does not depend on what that changes.
    bool main = GetApplication()->MainWindow == this;
    Destroy();
    if (main) PostQuitMessage(0);
}

// The base version only unties the widget and does not delete it; TWindow::Destroy does the rest.
void TWindowsObject::Destroy() {
    attach_window(nullptr);
}

void TWindowsObject::Show(int cmd_show) {
    if (HWindow) HWindow->setVisible(cmd_show != SW_HIDE);
}

// Binding an id again replaces the earlier response.
void TWindowsObject::on_command(int id, TResponse response) {
    commands_[id] = std::move(response);
}

void TWindowsObject::on_notify(int id, WORD code, TResponse response) {
    notifications_[{id, code}] = std::move(response);
}

void TWindowsObject::on_message(UINT message, TResponse response) {
    messages_[message] = std::move(response);
}

// The most specific response wins: first id with notification code, then id alone, then
// DefCommandProc. Exactly one of them runs. Other messages go by number, with DefWndProc as
// fallback.
void TWindowsObject::Dispatch(TMessage& msg) {
    if (msg.Message == WM_COMMAND) {
        int id = static_cast<int>(static_cast<std::intptr_t>(msg.WParam) & 0xFFFF);
        // For example 0xFFFF is 65535, and minus 65536 gives -1; an id such as 998 stays as it is.
        if (id >= 0x8000) id -= 0x10000;  // ids are 16-bit signed in templates (-1 statics)
        auto n = notifications_.find({id, msg.LP.Hi});
        if (n != notifications_.end()) {
            TResponse r = n->second;  // a response may rebind itself
            r(msg);
            return;
        }
        auto c = commands_.find(id);
        if (c != commands_.end()) {
            // Copied as above: replacing the map entry from inside the response would destroy the
            // function while it runs.
            TResponse r = c->second;
            r(msg);
            return;
        }
        DefCommandProc(msg);
        return;
    }
    auto m = messages_.find(msg.Message);
    if (m != messages_.end()) {
        TResponse r = m->second;
        r(msg);
        return;
    }
    DefWndProc(msg);
}

void TWindowsObject::DefCommandProc(TMessage&) {}

void TWindowsObject::DefWndProc(TMessage& msg) {
    // Reached only without a WM_CLOSE response, so an object that binds one takes over the
    // decision to close.
    if (msg.Message == WM_CLOSE) CloseWindow();
}

TWindowsObject* TWindowsObject::ChildWithId(int id) const {
    for (TWindowsObject* c : children_)
        if (c->GetId() == id) return c;
    return nullptr;
}

// The sole place here that assigns HWindow. The old widget is released before the new one is
// linked, which keeps both directions in step; null just releases.
void TWindowsObject::attach_window(HWND w) {
    if (HWindow) owl::detail::clear_object(HWindow, this);
    HWindow = w;
    if (w) owl::detail::set_object(w, this);
}

// ---- TWindow ----

namespace {

// The Qt window of a TWindow: forwards close and key presses as messages.
class WindowWidget : public QMainWindow {
public:
    // Strong focus lets the bare window receive key presses while no child has the focus.
    explicit WindowWidget(TWindow* owner) : owner_(owner) { setFocusPolicy(Qt::StrongFocus); }
    void forget() { owner_ = nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override {
        // Refused towards Qt before the message is sent, so Qt does not close the window itself.
        // CloseWindow may still refuse, and otherwise Destroy removes the widget.
        e->ignore();
        if (owner_) SendMessage(this, WM_CLOSE, 0, 0);
    }
    void keyPressEvent(QKeyEvent* e) override { key(e, WM_KEYDOWN) ? void() : QMainWindow::keyPressEvent(e); }
    void keyReleaseEvent(QKeyEvent* e) override { key(e, WM_KEYUP) ? void() : QMainWindow::keyReleaseEvent(e); }

private:
    bool key(QKeyEvent* e, UINT message) {
        int vk = owl::detail::vk_from_qt(e->key());
        // False hands the key to QMainWindow: after forget(), or when the key has no virtual key
        // code.
        if (!owner_ || !vk) return false;
        SendMessage(this, message, static_cast<WPARAM>(vk), 0);
        return true;
    }
    TWindow* owner_;
};

// Fills a menu bar or a popup from the template and calls itself for each nested popup. menu must
// be a QMenuBar or a QMenu, as the cast below relies on it.
void add_items(QWidget* menu, const std::vector<win::MenuItem>& items, TWindow* owner) {
    for (const win::MenuItem& item : items) {
        QString text = QString::fromStdString(item.text);
        if (item.is_separator()) {
            if (auto* m = qobject_cast<QMenu*>(menu)) m->addSeparator();
            continue;
        }
        if (item.is_popup()) {
            QMenu* sub = nullptr;
            if (auto* bar = qobject_cast<QMenuBar*>(menu))
                sub = bar->addMenu(text);
            else
                sub = static_cast<QMenu*>(menu)->addMenu(text);
            sub->setEnabled(!(item.flags & (win::MF_GRAYED | win::MF_DISABLED)));
            add_items(sub, item.items, owner);
            continue;
        }
        auto* action = new QAction(text, menu);
        // choose_menu_item finds an action by this number.
        action->setData(item.id);
        action->setEnabled(!(item.flags & (win::MF_GRAYED | win::MF_DISABLED)));
        if (item.flags & win::MF_CHECKED) {
            // Needed first: setChecked has no effect on an action that is not checkable.
            action->setCheckable(true);
            action->setChecked(true);
        }
        int id = item.id;
        // Takes the same road as SendMessage, through Dispatch. A trigger that comes when the
        // window is already destroyed does nothing.
        QObject::connect(action, &QAction::triggered, [owner, id] {
            if (!owner->HWindow) return;
            TMessage m = make_message(owner->HWindow, WM_COMMAND, static_cast<WPARAM>(id), 0);
            owner->Dispatch(m);
        });
        // The parent given to the constructor settles ownership only; this call makes the item
        // appear.
        menu->addAction(action);
    }
}

}  // namespace

TWindow::TWindow(TWindowsObject* parent, const char* title, TModule* module) : TWindowsObject(parent, module) {
    title_ = title ? title : "";
}

TWindow::~TWindow() {
    TWindow::Destroy();
}

bool TWindow::AssignMenu(const win::ResId& menu) {
    // An unknown menu is refused before anything changes, so the present one stays.
    if (!GetModule()->Menu(menu)) return false;
    menu_ = menu;
    has_menu_ = true;
    // With no window yet, the choice is merely remembered and Create builds the menu later.
    if (HWindow) build_menu();
    return true;
}

void TWindow::build_menu() {
    auto* main = static_cast<QMainWindow*>(HWindow);
    const win::MenuTemplate* t = has_menu_ ? GetModule()->Menu(menu_) : nullptr;
    if (!t) return;
    auto* bar = new QMenuBar(main);
    add_items(bar, t->items, this);
    // QMainWindow takes ownership of the bar and disposes of the one it had, so a menu can be
    // replaced at run time.
    main->setMenuBar(bar);
}

bool TWindow::Create() {
    if (HWindow) return true;
    if (!owl::detail::ensure_qt()) {
        Status = EM_INVALIDWINDOW;
        return false;
    }
    auto* w = new WindowWidget(this);
    w->setWindowTitle(QString::fromStdString(title_));
    // Sizes of zero or less fall back to 640 by 480. A negative X or Y leaves the placement to the
    // platform.
    w->resize(Attr.W > 0 ? Attr.W : 640, Attr.H > 0 ? Attr.H : 480);
    if (Attr.X >= 0 && Attr.Y >= 0) w->move(Attr.X, Attr.Y);
    w->setCentralWidget(new QWidget(w));
    // Must precede the next two calls: build_menu works on HWindow, and SetupWindow may use the
    // window as well.
    attach_window(w);
    build_menu();
    SetupWindow();
    // SetupWindow may have destroyed the window, so success is read from HWindow afterwards.
    return HWindow != nullptr;
}

void TWindow::Destroy() {
    // Saved because attach_window clears HWindow. A second call finds null and returns, which lets
    // the destructor call this freely.
    QWidget* w = HWindow;
    attach_window(nullptr);
    if (!w) return;
    // The window may be destroyed from inside one of its own events.
    static_cast<WindowWidget*>(w)->forget();
    // The handles stop counting as windows now, although the widgets exist until the event loop
    // deletes them.
    owl::detail::untrack_tree(w);
    w->hide();
    w->deleteLater();
}
