/*
 * Opens a window from a dialog template, runs it modally or modelessly, and turns keys, close
 * requests and control events into messages for the owning object. DialogWidget is the Qt side and
 * TDialog the object side; each points to the other, and Destroy cuts both links before the widget
 * goes. Execute and Create share make_window, and control events reach notify, which dispatches
 * WM_COMMAND. A modal run ends in two steps: ShutDownWindow records the code and stops the loop,
 * then Execute destroys the window.
 */
#include "builder.h"
#include "core.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/respack.h>

#include <QDialog>
#include <QKeyEvent>
#include <QTimer>

struct DialogAccess {
    static void notify(TDialog& d, int id, WORD code, HWND control) { d.notify(id, code, control); }
};

namespace {

using owl::detail::Kind;

// The Qt window of a TDialog: Enter, Escape and the close button become
// the commands the dialog manager sends.
class DialogWidget : public QDialog {
public:
    DialogWidget(TDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    // Destroy calls this before the widget is deleted or queued for deletion, so late keys and
    // close requests no longer reach the object.
    void forget() { owner_ = nullptr; }

    std::vector<std::pair<int, QWidget*>> controls;

    QWidget* control(int id) const {
        for (const auto& [cid, w] : controls)
            if (cid == id) return w;
        return nullptr;
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // The Enter key of the number pad carries KeypadModifier, so that one is masked out; with
        // Shift, Ctrl or Alt the key goes to QDialog instead.
        const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (owner_ && plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            enter();
            return;
        }
        if (owner_ && plain && e->key() == Qt::Key_Escape) {
            escape();
            return;
        }
        QDialog::keyPressEvent(e);
    }
    // The close button (and a close request) is WM_CLOSE, which a dialog
    // answers with the Cancel command.
    void reject() override {
        if (owner_) SendMessage(this, WM_CLOSE, 0, 0);
    }
    // The base version would close the dialog with Qt's own result code, bypassing end_code_.
    void accept() override {}

private:
    void send(int id, QWidget* from) {
        if (owner_) DialogAccess::notify(*owner_, id, BN_CLICKED, from);
    }
    // Picks the button in three steps: the focused push button, then the first default push button
    // in template order, then IDOK. A disabled button found in the first two steps ends the
    // search, so Enter does nothing rather than fall through to IDOK. Without an IDOK control the
    // command is still sent, with a null sender.
    void enter() {
        QWidget* f = owl::detail::control_of(focusWidget(), this);
        if (f && owl::detail::kind_of(f) == Kind::kPushButton) {
            if (f->isEnabled()) send(owl::detail::id_of(f), f);
            return;
        }
        for (const auto& [id, w] : controls) {
            if (owl::detail::kind_of(w) == Kind::kPushButton &&
                (owl::detail::style_of(w) & win::BS_TYPEMASK) == win::BS_DEFPUSHBUTTON) {
                if (w->isEnabled()) send(id, w);
                return;
            }
        }
        QWidget* ok = control(IDOK);
        if (!ok || ok->isEnabled()) send(IDOK, ok);
    }
    void escape() {
        QWidget* cancel = control(IDCANCEL);
        if (!cancel || cancel->isEnabled()) send(IDCANCEL, cancel);
    }

    TDialog* owner_;
};

}  // namespace

TDialog::TDialog(TWindowsObject* parent, win::ResId resource, TModule* module)
    : TWindowsObject(parent, module), resource_(std::move(resource)) {
    on_command(IDOK, &TDialog::Ok);
    on_command(IDCANCEL, &TDialog::Cancel);
    // A close request is the Cancel command, as Escape is.
    on_message(WM_CLOSE, [this](TMessage&) {
        HWND cancel = GetItemHandle(IDCANCEL);
        if (!cancel || cancel->isEnabled()) notify(IDCANCEL, BN_CLICKED, cancel);
    });
}

TDialog::~TDialog() {
    // With running_ still set, Destroy would only ask the modal loop to end and leave the window
    // attached to a dying object.
    running_ = false;
    TDialog::Destroy();
}

bool TDialog::make_window(bool modal) {
    if (!owl::detail::ensure_qt()) {
        Status = EM_INVALIDWINDOW;
        return false;
    }
    template_ = GetModule()->Dialog(resource_);
    if (!template_) {
        Status = EM_INVALIDWINDOW;
        qWarning("dialog %s: no such template in module \"%s\"", resource_.to_string().c_str(), GetModule()->GetName());
        return false;
    }
    Status = 0;
    modal_ = modal;
    auto* w = new DialogWidget(this, Parent ? Parent->HWindow : nullptr);
    // CustomizeWindowHint turns off the default decorations, so the close button appears only when
    // the template has WS_SYSMENU.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (template_->style & win::WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    w->setWindowFlags(flags);
    const QFont font = owl::detail::template_font(*template_);
    w->setFont(font);
    const owl::detail::BaseUnits units = owl::detail::base_units(font);
    base_x_ = units.x;
    base_y_ = units.y;
    title_ = template_->caption;
    w->setWindowTitle(QString::fromStdString(title_));
    w->setFixedSize(owl::detail::size_px(units.px_x(template_->cx), 1),
                    owl::detail::size_px(units.px_y(template_->cy), 1));

    // The control callbacks hold only a weak reference to this cell. Destroy nulls and releases
    // it, so a signal arriving from a modeless dialog's widget before its deferred deletion finds
    // no object.
    self_ = std::make_shared<TDialog*>(this);
    std::weak_ptr<TDialog*> self = self_;
    const win::Module* resources = GetModule()->Resources();
    const std::string* locale = resources ? resources->string(win::IDS_PACK_LOCALE) : nullptr;
    w->controls =
        owl::detail::build_controls(w, *template_, units, locale ? QString::fromStdString(*locale) : QString(),
                                    [self](int id, WORD code, QWidget* c) {
                                        if (auto p = self.lock(); p && *p) (*p)->notify(id, code, c);
                                    });
    attach_window(w);
    for (const auto& [id, cw] : w->controls)
        owl::detail::track_widget(cw);

    for (TWindowsObject* child : Children()) {
        auto* c = dynamic_cast<TControl*>(child);
        if (!c) continue;
        QWidget* cw = w->control(c->GetId());
        if (!cw || !c->Bind(cw))
            qWarning("dialog %s: no control %d of the kind its object expects", resource_.to_string().c_str(),
                     c->GetId());
    }
    for (const auto& [id, cw] : w->controls) {
        // The dialog is not shown yet, so isVisible would be false for every control; isHidden
        // tests only the control's own state.
        if (cw->focusPolicy() == Qt::StrongFocus && cw->isEnabled() && !cw->isHidden()) {
            cw->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    // Runs last, with the controls bound and the focus set, so that an override can change both.
    // It may also close a modeless dialog, hence the test of HWindow after it.
    SetupWindow();
    return HWindow != nullptr;
}

// Returns the code given to ShutDownWindow, -1 when the dialog is already open or cannot be made,
// and IDCANCEL when there is neither a display nor a hook to answer it.
int TDialog::Execute() {
    owl::ModalHook hook = owl::detail::current_modal_hook();
    if (!hook && !win::has_display()) return IDCANCEL;
    if (HWindow || running_) return -1;
    // Set before the window is made, so that closing from SetupWindow records a code through
    // ShutDownWindow instead of destroying the window; the loop below is then skipped.
    running_ = true;
    ended_ = false;
    end_code_ = IDCANCEL;
    if (!make_window(true)) {
        running_ = false;
        return -1;
    }
    auto* w = static_cast<DialogWidget*>(HWindow);
    owl::detail::push_modal(this);
    if (!ended_) {
        w->setWindowModality(Qt::ApplicationModal);
        if (hook) {
            // The zero timer fires once exec has started its loop. Having w as context drops the
            // call if the widget goes first, and a dialog the hook leaves open is cancelled so
            // that exec returns.
            QTimer::singleShot(0, w, [this, hook] {
                if (!IsRunning()) return;
                hook(*this);
                if (IsRunning()) ShutDownWindow(IDCANCEL);
            });
        }
        owl::detail::note_input();  // the first idle notification
        w->exec();
    }
    owl::detail::pop_modal(this);
    // Must be cleared before Destroy, which otherwise returns without removing the window.
    running_ = false;
    const int code = end_code_;
    Destroy();
    return code;
}

bool TDialog::Create() {
    if (HWindow || running_) return false;
    if (!make_window(false)) return false;
    if (HWindow) HWindow->show();  // SetupWindow may have closed it
    if (HWindow) {
        if (owl::ModelessHook hook = owl::detail::current_modeless_hook()) hook(*this);
    }
    return HWindow != nullptr;
}

void TDialog::Ok(TMessage&) {
    CloseWindow(IDOK);
}

// Unlike Ok, this does not ask CanClose, so a failed check cannot hold the user in the dialog.
void TDialog::Cancel(TMessage&) {
    ShutDownWindow(IDCANCEL);
}

void TDialog::CloseWindow(int ret_value) {
    if (CanClose()) ShutDownWindow(ret_value);
}

// The first call decides the result of a modal run: after ShutDownWindow(IDOK), a later
// ShutDownWindow(IDCANCEL) is ignored and Execute returns IDOK. A modeless dialog has no result,
// so ret_value is dropped.
void TDialog::ShutDownWindow(int ret_value) {
    if (modal_ && running_) {
        if (ended_) return;
        ended_ = true;
        end_code_ = ret_value;
        if (HWindow) static_cast<QDialog*>(HWindow)->done(ret_value);
        return;
    }
    Destroy();
}

void TDialog::Destroy() {
    if (running_) {
        // A running dialog ends first; Execute destroys its window.
        if (!ended_) ShutDownWindow(IDCANCEL);
        return;
    }
    QWidget* w = HWindow;
    if (!w) return;
    if (self_) *self_ = nullptr;
    self_.reset();
    // The control objects can outlive the window, so they let go of their widgets while these
    // still exist.
    for (TWindowsObject* child : Children())
        if (auto* c = dynamic_cast<TControl*>(child)) c->Bind(nullptr);
    static_cast<DialogWidget*>(w)->forget();
    attach_window(nullptr);
    owl::detail::untrack_tree(w);
    if (modal_) {
        delete w;
    } else {
        // A modeless dialog may be destroyed from inside one of its own events.
        w->hide();
        w->deleteLater();
    }
}

HWND TDialog::GetItemHandle(int id) const {
    auto* w = static_cast<DialogWidget*>(HWindow);
    return w ? w->control(id) : nullptr;
}

int TDialog::DialogUnitsToPixelsX(int du) const {
    return owl::detail::BaseUnits{base_x_, base_y_}.px_x(du);
}

int TDialog::DialogUnitsToPixelsY(int du) const {
    return owl::detail::BaseUnits{base_x_, base_y_}.px_y(du);
}

void TDialog::notify(int id, WORD code, HWND control) {
    if (!HWindow) return;
    // The id is cut to 16 bits, so a control with id -1 arrives as 65535. The code sits in the
    // high word of LParam; the low word is 0 because the control's handle travels in Sender.
    TMessage m = make_message(HWindow, WM_COMMAND, static_cast<WPARAM>(static_cast<WORD>(id)), MAKELONG(0, code));
    m.Sender = control;
    Dispatch(m);
}
