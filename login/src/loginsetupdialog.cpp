// The login setup dialog ("LOG_SETUP").
#include <tarvello/login/userdialogs.h>

#include "levels.h"
#include "passwordedit.h"
#include "passwords.h"
#include "tables.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/recsrc/zajem.h>

#include <cstdlib>
#include <string>

using namespace login::detail;

namespace {

constexpr int kHelpContext = 438;
constexpr WORD kEditTextLength = kMaxTypedBytes + 1;
constexpr std::size_t kMaxPathBytes = 4095;

}  // namespace

TLoginSetupDialog::TLoginSetupDialog(TWindowsObject* parent, const char* settings_table, TModule* module)
    : TDialog(parent, "LOG_SETUP", module),
      SupervisorEdit(new TEdit(this, 101, kEditTextLength, module)),
      LevelBox(new TComboBox(this, 102, 0, module)),
      LoginCheck(new TCheckBox(this, 103, module)),
      LevelNames{},
      Path(CutUtf8(settings_table ? settings_table : "", kMaxPathBytes)) {
    on_command(IDHELP, &TLoginSetupDialog::HandleHelp);
}

TLoginSetupDialog::~TLoginSetupDialog() {
    delete SupervisorEdit;
    delete LevelBox;
    delete LoginCheck;
    Wipe(stored_password_);
}

// Shows the supervisor record (the placeholder for its password) and the
// settings record; without a settings record "Login required" is checked
// and the level box shows no level (code 0).
void TLoginSetupDialog::SetupWindow() {
    TZajem settings(KindParadox, this);
    TDialog::SetupWindow();
    LoadLevelNames(LevelNames);
    AddLevelNames(LevelNames, *LevelBox);
    OpenSystemTable(settings, Path, 0);
    std::string stored;
    has_stored_password_ = FindUser(settings, kSupervisorUser) && ReadField(settings, kPasswordField, stored);
    if (has_stored_password_) {
        stored_password_ = stored;
        SupervisorEdit->SetText(kPasswordPlaceholder);
        SupervisorEdit->ClearModify();
    }
    Wipe(stored);
    std::string level, flag;
    if (!FindUser(settings, kSettingsUser)) {
        LevelBox->SetText("0");
        LoginCheck->Check();
    } else {
        ReadField(settings, kPasswordField, level);
        ReadField(settings, kLevelField, flag);
        LevelBox->SetText(LevelName(LevelNames, LevelValue(level.c_str())));
        LoginCheck->SetCheck(std::strtol(flag.c_str(), nullptr, 10) != 0 ? BF_CHECKED : BF_UNCHECKED);
    }
    CloseSystemTable(settings);
}

// Writes the supervisor record and the settings record, then closes.
void TLoginSetupDialog::Ok(TMessage& msg) {
    TZajem settings(KindParadox, this);
    if (OpenSystemTable(settings, Path, 1) == 0) {
        if (!PasswordFieldHoldsHash(settings)) {
            ShowNarrowPasswordField(this);
        } else {
            std::string password = PasswordToStore(*SupervisorEdit, has_stored_password_, stored_password_);
            if (!password.empty())
                WriteRecord(settings, FindUser(settings, kSupervisorUser), kSupervisorUser, password,
                            std::to_string(kSupervisorLevel));
            Wipe(password);
        }
        const char* level = SelectedLevelText(LevelNames, *LevelBox);
        const char* required = LoginCheck->GetCheck() == BF_CHECKED ? "1" : "0";
        WriteRecord(settings, FindUser(settings, kSettingsUser), kSettingsUser, level, required);
    }
    CloseSystemTable(settings);
    TDialog::Ok(msg);
}

void TLoginSetupDialog::HandleHelp(TMessage&) {
    win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kHelpContext);
}
