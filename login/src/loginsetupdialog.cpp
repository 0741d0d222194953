// The login setup dialog ("LOG_SETUP").
#include <tarvello/login/userdialogs.h>

#include "levels.h"
#include "module.h"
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

// The level names start zeroed and are loaded in SetupWindow. The path is copied, so the caller's
// string need not outlive the constructor; a null one becomes empty.
TLoginSetupDialog::TLoginSetupDialog(TWindowsObject* parent, const char* settings_table, TModule* module)
    : TDialog(parent, "LOG_SETUP", module),
      SupervisorEdit(new TEdit(this, 101, kEditTextLength, module)),
      LevelBox(new TComboBox(this, 102, 0, module)),
      LoginCheck(new TCheckBox(this, 103, module)),
      LevelNames{},
      Path(cut_utf8(settings_table ? settings_table : "", kMaxPathBytes)) {
    on_command(IDHELP, &TLoginSetupDialog::HandleHelp);
}

TLoginSetupDialog::~TLoginSetupDialog() {
    delete SupervisorEdit;
    delete LevelBox;
    delete LoginCheck;
    wipe(stored_password_);
}

// Shows the supervisor record (the placeholder for its password) and the
// settings record; without a settings record "Login required" is checked
// and the level box shows no level (code 0).
void TLoginSetupDialog::SetupWindow() {
    TZajem settings(KindParadox, this);
    TDialog::SetupWindow();
    // Must come before the box is filled; Ok later uses the same names to turn the shown text back
    // into a code.
    load_level_names(LevelNames);
    // Level 0 (no default level) has a line of its own.
    char none[kTextBufferSize] = {};
    load_text(kNoLevelText, none, sizeof none);
    LevelBox->AddString(none);
    add_level_names(LevelNames, *LevelBox);
    open_system_table(settings, Path, 0);
    std::string stored;
    // Remembered for Ok: the placeholder stands for a stored password only if both the record and
    // its field were read.
    has_stored_password_ = find_user(settings, kSupervisorUser) && read_field(settings, kPasswordField, stored);
    if (has_stored_password_) {
        stored_password_ = stored;
        SupervisorEdit->SetText(kPasswordPlaceholder);
        // Setting the text must not count as typing. password_to_store keeps the stored password
        // only while the edit is unmodified and still shows the placeholder.
        SupervisorEdit->ClearModify();
    }
    wipe(stored);
    std::string level, flag;
    if (!find_user(settings, kSettingsUser)) {
        LevelBox->SetText(none);
        LoginCheck->Check();
    } else {
        read_field(settings, kPasswordField, level);
        read_field(settings, kLevelField, flag);
        // In the settings record the Password field holds the default level and the Level field
        // the login flag. Code 0 is shown with the text of the extra line added above, not with a
        // name from LevelNames.
        const int code = level_value(level.c_str());
        LevelBox->SetText(code == 0 ? none : level_name(LevelNames, code));
        // Any nonzero number checks the box: "1" checks it, "0" leaves it unchecked.
        LoginCheck->SetCheck(std::strtol(flag.c_str(), nullptr, 10) != 0 ? BF_CHECKED : BF_UNCHECKED);
    }
    close_system_table(settings);
}

// Writes the supervisor record and the settings record, then closes.
void TLoginSetupDialog::Ok(TMessage& msg) {
    TZajem settings(KindParadox, this);
    if (open_system_table(settings, Path, 1) == 0) {
        // A field too narrow for a hash stops only the supervisor's password from being saved; the
        // settings record below is still written.
        if (!password_field_holds_hash(settings)) {
            show_narrow_password_field(this);
        } else {
            std::string password = password_to_store(*SupervisorEdit, has_stored_password_, stored_password_);
            // Empty means that hashing failed, and the supervisor record is then left as it was.
            // An edit the user has emptied is different: its empty text is hashed like any other
            // and becomes the new password.
            if (!password.empty())
                write_record(settings, find_user(settings, kSupervisorUser), kSupervisorUser, password,
                             std::to_string(kSupervisorLevel));
            wipe(password);
        }
        // The line for no default level matches none of the level names, and level_code answers 0
        // for such a text, so "0" is stored.
        const char* level = selected_level_text(LevelNames, *LevelBox);
        const char* required = LoginCheck->GetCheck() == BF_CHECKED ? "1" : "0";
        // The level goes into the Password field and the flag into the Level field, the layout
        // that SetupWindow, _DLLDefaultLogin and _GetLoginFlag read.
        write_record(settings, find_user(settings, kSettingsUser), kSettingsUser, level, required);
    }
    close_system_table(settings);
    TDialog::Ok(msg);
}

void TLoginSetupDialog::HandleHelp(TMessage&) {
    win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kHelpContext);
}
