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

// Reads the two recording settings from the INI file and lets the user edit them in a modal
// dialog. Both readers go to the file on each call and keep no copy, so a value stored by the
// dialog shows at the next call. The dialog fills its controls through the same readers when its
// window is set up, and only Ok writes back. A state text other than the On word, such as "Yes" or
// "1", counts as off.
bool log_enabled() {
    char state[30] = "";
    win::GetPrivateProfileString(kLogSection, kStateKey, kStateDefault, state, sizeof state, kIniFile);
    return strcasecmp(state, kStateOn) == 0;
}

int trace_mode() {
    return win::GetPrivateProfileInt(kLogSection, kTraceModeKey, kTraceModeDefault, kIniFile);
}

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
          enabled_(new TCheckBox(this, kEnabledId, module)),
          all_(new TRadioButton(this, kAllId, module)),
          selected_(new TRadioButton(this, kSelectedId, module)),
          none_(new TRadioButton(this, kNoneId, module)) {
        on_command(IDHELP, &TLogSetupDialog::handle_help);
    }

    void SetupWindow() override {
        // The base call comes first because it sets up the child controls that the SetCheck calls
        // below act on.
        TDialog::SetupWindow();
        state_ = log_enabled() ? 1 : 0;
        enabled_->SetCheck(state_ ? BF_CHECKED : BF_UNCHECKED);
        trace_mode_ = runlog::trace_mode();
        // Each button is compared on its own, so a stored number that is none of the three modes
        // leaves them all unchecked; Ok then stores kTraceNone unless the user picks another.
        none_->SetCheck(trace_mode_ == kTraceNone ? BF_CHECKED : BF_UNCHECKED);
        all_->SetCheck(trace_mode_ == kTraceAll ? BF_CHECKED : BF_UNCHECKED);
        selected_->SetCheck(trace_mode_ == kTraceSelected ? BF_CHECKED : BF_UNCHECKED);
    }

    void Ok(TMessage& msg) override {
        state_ = enabled_->GetCheck() == BF_CHECKED ? 1 : 0;
        win::WritePrivateProfileString(kLogSection, kStateKey, state_ ? kStateOn : kStateOff, kIniFile);
        trace_mode_ = selected_->GetCheck() == BF_CHECKED ? kTraceSelected
                      : all_->GetCheck() == BF_CHECKED    ? kTraceAll
                                                          : kTraceNone;
        win::WritePrivateProfileString(kLogSection, kTraceModeKey, std::to_string(trace_mode_).c_str(), kIniFile);
        // Comes last because it ends the dialog, and the controls have to be read before that.
        TDialog::Ok(msg);
    }

    void handle_help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kHelpContext); }

private:
    TCheckBox* enabled_;
    TRadioButton* all_;
    TRadioButton* selected_;
    TRadioButton* none_;
    int state_ = 0;       // 1 when jobs are recorded
    int trace_mode_ = 2;  // the variable trace mode
};

}  // namespace
}  // namespace runlog

// Returns 0 whether the dialog was confirmed or cancelled, so the result does not tell if the
// settings changed.
extern "C" int _Setup_log_file(const char* /*table*/, TWindowsObject* parent) {
    runlog::own_module()->ExecDialog(new runlog::TLogSetupDialog(parent, runlog::language_module()));
    return 0;
}
