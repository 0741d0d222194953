// The log setup dialog "Log File Setup" (DLG_LOGSETUP): whether printed jobs
// are recorded and which variables with them. It only edits two settings of
// section "LogFile"; the caller of the recording entry points reads them.
#include "library.h"
#include "settings.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/runlog/runlog.h>

#include <strings.h>

#include <string>

namespace runlog {

bool LogEnabled()
{
    char state[30] = "";
    win::GetPrivateProfileString(kLogSection, kStateKey, kStateDefault, state, sizeof state, kIniFile);
    return strcasecmp(state, "On") == 0;
}

int TraceMode() { return win::GetPrivateProfileInt(kLogSection, kTraceModeKey, kTraceModeDefault, kIniFile); }

namespace {

constexpr int kEnabledId = 101;
constexpr int kAllId = 102;
constexpr int kSelectedId = 103;
constexpr int kNoneId = 104;
constexpr unsigned long kHelpContext = 441;

class TLogSetupDialog : public TDialog {
public:
    TLogSetupDialog(TWindowsObject* parent, TModule* module)
        : TDialog(parent, "DLG_LOGSETUP", module),
          Enabled(new TCheckBox(this, kEnabledId, module)),
          All(new TRadioButton(this, kAllId, module)),
          Selected(new TRadioButton(this, kSelectedId, module)),
          None(new TRadioButton(this, kNoneId, module))
    {
        on_command(IDHELP, &TLogSetupDialog::HandleHelp);
    }

    void SetupWindow() override
    {
        TDialog::SetupWindow();
        State = LogEnabled() ? 1 : 0;
        Enabled->SetCheck(State ? BF_CHECKED : BF_UNCHECKED);
        TraceMode = runlog::TraceMode();
        None->SetCheck(TraceMode == kTraceNone ? BF_CHECKED : BF_UNCHECKED);
        All->SetCheck(TraceMode == kTraceAll ? BF_CHECKED : BF_UNCHECKED);
        Selected->SetCheck(TraceMode == kTraceSelected ? BF_CHECKED : BF_UNCHECKED);
    }

    void Ok(TMessage& msg) override
    {
        State = Enabled->GetCheck() == BF_CHECKED ? 1 : 0;
        win::WritePrivateProfileString(kLogSection, kStateKey, State ? "On" : "Off", kIniFile);
        TraceMode = Selected->GetCheck() == BF_CHECKED ? kTraceSelected
                    : All->GetCheck() == BF_CHECKED    ? kTraceAll
                                                       : kTraceNone;
        win::WritePrivateProfileString(kLogSection, kTraceModeKey, std::to_string(TraceMode).c_str(), kIniFile);
        TDialog::Ok(msg);
    }

    void HandleHelp(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kHelpContext); }

private:
    TCheckBox* Enabled;
    TRadioButton* All;
    TRadioButton* Selected;
    TRadioButton* None;
    int State = 0;      // 1 when jobs are recorded
    int TraceMode = 2;  // the variable trace mode
};

}  // namespace
}  // namespace runlog

extern "C" int _Setup_log_file(const char* /*table*/, TWindowsObject* parent)
{
    TModule* module = runlog::OwnModule();
    module->ExecDialog(new runlog::TLogSetupDialog(parent, module));
    return 0;
}
