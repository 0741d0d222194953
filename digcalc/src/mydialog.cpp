// The dialog base with a Help button.
#include <tarvello/digcalc/mydialog.h>

#include "mydialog_module.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>

// Gives dialogs a Help button whose help context number is the dialog's resource id. Constructing
// the dialog picks the library's default module when none is given and binds the button; where the
// idle handler is compiled in, F1 leads to the same command.
TMyDialog::TMyDialog(TWindowsObject* parent, int resource_id) : TMyDialog(parent, resource_id, nullptr) {}

TMyDialog::TMyDialog(TWindowsObject* parent, int resource_id, TModule* module)
    : TDialog(parent, resource_id, module ? module : my_dialog_default_module()),
      help_context_(resource_id),
      module_(module ? module : my_dialog_default_module()) {
    bind_responses();
}

TMyDialog::~TMyDialog() = default;

void TMyDialog::bind_responses() {
    on_command(IDHELP, &TMyDialog::HandleHelpButton);
#if defined(TMYDIALOG_ENTERIDLE) && TMYDIALOG_ENTERIDLE
    on_message(WM_ENTERIDLE, &TMyDialog::WMEnterIdle);
#endif
}

void TMyDialog::HandleHelpButton(TMessage&) {
    win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, static_cast<unsigned long>(help_context_));
}

void TMyDialog::WMEnterIdle(TMessage& msg) {
    // GetKeyState is negative while the key is down. LParam holds the idle dialog's window, so the
    // command goes to that dialog's queue.
    if (msg.WParam == MSGF_DIALOGBOX && GetKeyState(VK_F1) < 0)
        PostMessage(reinterpret_cast<HWND>(msg.LParam), WM_COMMAND, IDHELP, 0);
}
