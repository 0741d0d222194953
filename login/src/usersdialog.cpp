// The user administration dialog ("USERS_DLG").
#include <tarvello/login/userdialogs.h>

#include "levels.h"
#include "module.h"
#include "passwordedit.h"
#include "passwords.h"
#include "tables.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/recsrc/zajem.h>

#include <cstring>
#include <string>

using namespace login::detail;

namespace {

constexpr int kHelpContext = 437;
// One more than the 19 bytes that may be typed, for the terminating zero.
constexpr WORD kEditTextLength = kMaxTypedBytes + 1;
// A User field of 30 characters in ASCII and its tab take 31 bytes, so the name is complete even
// where the rest of the line does not fit.
constexpr int kListLineSize = 50;  // a line is read up to its first tab

}  // namespace

TUsersDialog::TUsersDialog(TWindowsObject* parent, const char* users_table, const char* dir, TModule* module)
    : TDialog(parent, "USERS_DLG", module),
      NameEdit(new TEdit(this, 103, kEditTextLength, module)),
      PasswordEdit(new TEdit(this, 104, kEditTextLength, module)),
      LevelBox(new TComboBox(this, 102, 0, module)),
      UserList(new TListBox(this, 202, module)),
      SaveButton(new TButton(this, 106, module)),
      DeleteButton(new TButton(this, 107, module)),
      Users(new TZajem(KindParadox, GetApplicationObject()->MainWindow)),
      LevelNames{},
      Dir(dir ? dir : "") {
    on_command(106, &TUsersDialog::HandleSave);
    on_command(107, &TUsersDialog::HandleDelete);
    on_command(101, &TUsersDialog::HandleMore);
    on_command(IDHELP, &TUsersDialog::HandleHelp);
    on_notify(202, LBN_DBLCLK, &TUsersDialog::HandleUserList);
    // A click or the arrow keys choose a line: its user goes into the
    // fields, so that Save and Delete act on the user that is highlighted.
    on_notify(202, LBN_SELCHANGE, &TUsersDialog::HandleUserList);
    on_message(WM_ENTERIDLE, &TUsersDialog::HandleEnterIdle);
    on_notify(103, EN_CHANGE, &TUsersDialog::HandleUserName);
    open_system_table(*Users, users_table ? users_table : "", 1);
}

TUsersDialog::~TUsersDialog() {
    delete NameEdit;
    delete PasswordEdit;
    delete LevelBox;
    delete UserList;
    delete SaveButton;
    delete DeleteButton;
    // Closing works through the object, so it must come before the delete.
    close_system_table(*Users);
    delete Users;
    wipe(stored_password_);
}

void TUsersDialog::SetupWindow() {
    // The base class creates the windows of the controls, which the calls below send their
    // settings to.
    TDialog::SetupWindow();
    const int stops[] = {100, 140};
    UserList->SetTabStops(2, stops);
    // The names must be loaded before the box and FillList use them to turn level codes into text.
    load_level_names(LevelNames);
    add_level_names(LevelNames, *LevelBox);
    FillList();
    EnableDelete(false);
}

void TUsersDialog::EnableDelete(bool enable) {
    EnableWindow(DeleteButton->HWindow, enable);
}

// Every user of the table as "name, tab, placeholder, tab, level name"; the
// list sorts the lines.
void TUsersDialog::FillList() {
    // This walk moves the table's current record, so code that runs after it must search for its
    // user again before writing or deleting.
    Users->Get_First_Rec();
    UserList->ClearList();
    for (;;) {
        std::string user, level;
        // In an empty table the first read already fails, which leaves the list empty.
        if (!read_field(*Users, kUserField, user) || !read_field(*Users, kLevelField, level)) break;
        std::string line =
            user + "\t" + kPasswordPlaceholder + "\t" + level_name(LevelNames, level_value(level.c_str()));
        UserList->AddString(line.c_str());
        if (Users->Get_Next_Rec() != 0) break;
    }
}

// Shows the user named in edit 103: the placeholder for its password and
// its level; for a name that is not in the table an empty password and no
// level. An empty name changes nothing. True when the user was found.
bool TUsersDialog::LookUp() {
    char name[kTypedBufferSize] = {};
    NameEdit->GetText(name, sizeof name);
    if (!name[0]) return false;
    std::string stored, level;
    // A user whose password cannot be read counts as not found, so the placeholder is not shown
    // without a stored value behind it.
    bool found = find_user(*Users, name) && read_field(*Users, kPasswordField, stored);
    if (found) read_field(*Users, kLevelField, level);
    // The old secret is zeroed before the new one is assigned, since assignment alone may leave
    // its bytes in memory. The local copy is wiped for the same reason.
    wipe(stored_password_);
    has_stored_password_ = found;
    if (found) stored_password_ = stored;
    wipe(stored);
    PasswordEdit->SetText(found ? kPasswordPlaceholder : "");
    // Setting the text is not typing. With the flag cleared, a later save can tell an untouched
    // placeholder from a password the user entered.
    PasswordEdit->ClearModify();
    LevelBox->SetText(level_name(LevelNames, found ? level_value(level.c_str()) : 0));
    return found;
}

// Shared by Save and OK. It returns without writing when there is no name, the Password field is
// too narrow or there is no password value to store.
void TUsersDialog::SaveEntry() {
    char name[kTypedBufferSize] = {};
    NameEdit->GetText(name, sizeof name);
    if (!name[0]) return;
    if (!password_field_holds_hash(*Users)) {
        show_narrow_password_field(this);
        return;
    }
    // With the placeholder untouched a stored hash is kept as it is, and a password stored in the
    // clear is hashed; typed text is hashed as the new password.
    std::string password = password_to_store(*PasswordEdit, has_stored_password_, stored_password_);
    // An empty password typed by the user still yields a hash, so an empty string here is not a
    // password and must not reach the table.
    if (password.empty()) return;
    const char* level = selected_level_text(LevelNames, *LevelBox);
    // Searched anew because FillList may have left another record current; the result decides
    // between updating this user and adding one.
    bool found = find_user(*Users, name);
    if (write_record(*Users, found, name, password, level) == 0) {
        // The placeholder now stands for what was just stored.
        wipe(stored_password_);
        stored_password_ = password;
        has_stored_password_ = true;
        PasswordEdit->SetText(kPasswordPlaceholder);
        PasswordEdit->ClearModify();
    }
}

void TUsersDialog::HandleSave(TMessage&) {
    SaveEntry();
    FillList();
    EnableDelete(true);
}

// Asks before the user of the name field is deleted.
void TUsersDialog::HandleDelete(TMessage&) {
    char name[kTypedBufferSize] = {};
    NameEdit->GetText(name, sizeof name);
    if (!find_user(*Users, name)) return;
    char question[kTextBufferSize] = {}, caption[kTextBufferSize] = {};
    load_text(kDeleteQuestionText, question, sizeof question);
    load_text(kDeleteCaptionText, caption, sizeof caption);
    std::string text = question;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    if (win::MessageBox(HWindow, text.c_str(), caption, win::MB_YESNO | win::MB_ICONQUESTION | win::MB_DEFBUTTON2) !=
        IDYES)
        return;
    if (find_user(*Users, name)) Users->Delete_Rec();
    FillList();
    EnableDelete(false);
}

// The login setup waits in its own loop with this dialog as its owner: F1
// held down there acts as its Help button.
void TUsersDialog::HandleEnterIdle(TMessage& msg) {
    if (msg.WParam == MSGF_DIALOGBOX && GetKeyState(VK_F1) < 0)
        PostMessage(reinterpret_cast<HWND>(msg.LParam), WM_COMMAND, IDHELP, 0);
}

// The dialog closes whether or not SaveEntry wrote anything, so OK with an empty name simply ends
// it.
void TUsersDialog::Ok(TMessage& msg) {
    SaveEntry();
    TDialog::Ok(msg);
}

void TUsersDialog::HandleHelp(TMessage&) {
    win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kHelpContext);
}

void TUsersDialog::HandleUserList(TMessage&) {
    char line[kListLineSize] = {};
    // A negative result means that no line could be read, for example because none is selected.
    if (UserList->GetSelString(line, sizeof line) < 0) return;
    // Cuts "ANNA", tab, placeholder, tab, "Design" down to "ANNA". The name must be in the edit
    // before LookUp, which reads it from there.
    if (char* tab = std::strchr(line, '\t')) *tab = 0;
    NameEdit->SetText(line);
    EnableDelete(LookUp());
}

// Runs on every change of the name, so Delete follows the typing: enabled at "ANNA", disabled
// again at "ANNAB" if there is no such user. Emptying the name disables it but leaves the other
// fields.
void TUsersDialog::HandleUserName(TMessage&) {
    EnableDelete(LookUp());
}

void TUsersDialog::HandleMore(TMessage&) {
    // ExecDialog runs the dialog modally, so this local string outlives the pointer handed to it.
    std::string path = table_path(Dir.c_str(), kSettingsTable);
    GetApplication()->ExecDialog(new TLoginSetupDialog(this, path.c_str(), GetModule()));
}
