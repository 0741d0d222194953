// The dialog base with a Help button.
#include <tarvello/digcalc/mydialog.h>

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>

#include <atomic>

namespace {
// Gives dialogs a Help button that opens the help topic numbered like the dialog's resource.
// Dialogs built without a module ask the source stored here at construction, so it must be set
// before them. After AnswerEnterIdle, F1 acts as the Help button of a modal dialog that this one
// owns.
std::atomic<TMyDialog::ModuleSource> g_default_module_source{nullptr};
}  // namespace

void TMyDialog::SetDefaultModuleSource(ModuleSource source) {
    g_default_module_source.store(source);
}

TModule* TMyDialog::DefaultModule() {
    ModuleSource source = g_default_module_source.load();
    return source ? source() : nullptr;
}

TMyDialog::TMyDialog(TWindowsObject* parent, int resource_id) : TMyDialog(parent, resource_id, nullptr) {}

TMyDialog::TMyDialog(TWindowsObject* parent, int resource_id, TModule* module)
    : TDialog(parent, resource_id, module ? module : DefaultModule()),
      help_context_(resource_id),
      module_(module ? module : DefaultModule()) {
    on_command(IDHELP, &TMyDialog::HandleHelpButton);
}

TMyDialog::~TMyDialog() = default;

void TMyDialog::AnswerEnterIdle() {
    on_message(WM_ENTERIDLE, &TMyDialog::WMEnterIdle);
}

void TMyDialog::HandleHelpButton(TMessage&) {
    win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, static_cast<unsigned long>(help_context_));
}

void TMyDialog::WMEnterIdle(TMessage& msg) {
    // A negative key state means F1 is down. LParam holds the handle of the waiting dialog, so the
    // command goes there and not to this window.
    if (msg.WParam == MSGF_DIALOGBOX && GetKeyState(VK_F1) < 0)
        PostMessage(reinterpret_cast<HWND>(msg.LParam), WM_COMMAND, IDHELP, 0);
}
