#include "core.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/dlgproc.h>
#include <tarvello/platform/owl/module.h>

#include <QCoreApplication>
#include <QWidget>

namespace {

// A modeless dialog whose messages all go to a procedure. It has no parent
// object, so that its window is not a Qt child of the owner (which may be
// disabled meanwhile); it deletes itself when its window goes.
class ProcDialog : public TDialog {
public:
    ProcDialog(TModule* module, const win::ResId& name, DLGPROC proc) : TDialog(nullptr, name, module), proc_(proc) {}

    void Dispatch(TMessage& msg) override {
        if (!HWindow) return;
        msg.Result = proc_(HWindow, msg.Message, msg.WParam, msg.LParam);
        if (!msg.Result && msg.Message == WM_CLOSE) TDialog::Dispatch(msg);  // the Cancel command
    }
    void SetupWindow() override {
        TDialog::SetupWindow();
        proc_(HWindow, WM_INITDIALOG, 0, 0);
    }

private:
    DLGPROC proc_;
};

}  // namespace

HWND CreateDialog(TModule* module, const win::ResId& name, HWND owner, DLGPROC proc) {
    if (!proc || !owl::detail::ensure_qt()) return nullptr;
    auto* d = new ProcDialog(module ? module : GetApplicationObject(), name, proc);
    if (!d->Create()) {
        delete d;
        return nullptr;
    }
    HWND w = d->HWindow;
    if (!w) {  // the procedure destroyed it while it was being made
        return nullptr;
    }
    QObject::connect(w, &QObject::destroyed, [d] { delete d; });
    if (owner && owl::detail::is_tracked(owner)) {
        QPoint centre = owner->window()->geometry().center();
        w->move(centre - QPoint(w->width() / 2, w->height() / 2));
    }
    return w;
}

bool DestroyWindow(HWND dialog) {
    auto* d = dynamic_cast<ProcDialog*>(owl::detail::object_of(dialog));
    if (!d) return false;
    d->Destroy();  // the window goes later; the object with it
    return true;
}

void DispatchWaitingMessages() {
    if (!owl::detail::ensure_qt()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool EnableClose(HWND window, bool enable) {
    if (!owl::detail::is_tracked(window) || !window->isWindow()) return false;
    const bool shown = window->isVisible();
    window->setWindowFlag(Qt::WindowCloseButtonHint, enable);
    if (shown) window->show();  // changing the flags hides a window
    return true;
}
