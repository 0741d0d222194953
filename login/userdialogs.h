// The user administration and the login setup dialogs of the login library
// (from the installed language pack when it holds them, else from the
// library's own resources).
//
// Stored passwords are never shown: the users list shows a fixed
// placeholder in the password column, and the password edits show a fixed
// placeholder (hidden characters) for a stored password. Saving with the
// placeholder untouched keeps the stored hash; whatever is typed there
// (an empty text included) becomes the new password, stored as a hash.
#pragma once

#ifndef __cplusplus
#error "userdialogs.h is C++ only"
#endif

#include <tarvello/login/login.h>
#include <tarvello/platform/owl/dialog.h>

#include <string>

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TListBox;
class TZajem;

// The users of DIR/PWORD ("USERS_DLG", help context 437): a name (103), a
// password (104) and a level (102); Save (106) stores the entry (a new name
// adds a user, an existing one changes it), Delete (107) removes the user
// of the name after asking, choosing a line of the list (202: a click, the
// keyboard or a double click) takes that user into the fields, More...
// (101) opens the login setup, OK saves the entry and closes, Escape closes
// without saving. The table stays open for the dialog's life.
class LOGIN_EXPORT TUsersDialog : public TDialog {
public:
    // users_table: the path of PWORD; dir: the tables' directory (for the
    // login setup); module: the module whose "USERS_DLG" is shown.
    TUsersDialog(TWindowsObject* parent, const char* users_table, const char* dir, TModule* module);
    ~TUsersDialog() override;

    void SetupWindow() override;
    void Ok(TMessage& msg) override;
    virtual void HandleSave(TMessage& msg);      // 106
    virtual void HandleDelete(TMessage& msg);    // 107
    virtual void HandleMore(TMessage& msg);      // 101
    virtual void HandleHelp(TMessage& msg);      // 998
    virtual void HandleUserList(TMessage& msg);  // 202: a line chosen
    void HandleEnterIdle(TMessage& msg);         // F1 in the login setup above
    virtual void HandleUserName(TMessage& msg);  // 103: the text changed

protected:
    TEdit* NameEdit;
    TEdit* PasswordEdit;
    TComboBox* LevelBox;
    TListBox* UserList;
    TButton* SaveButton;
    TButton* DeleteButton;
    TZajem* Users;
    char LevelNames[7][31];
    std::string Dir;

private:
    void FillList();
    bool LookUp();
    void SaveEntry();
    void EnableDelete(bool enable);

    // The stored password (a hash) of the user last looked up, which the
    // placeholder in edit 104 stands for.
    std::string stored_password_;
    bool has_stored_password_ = false;
};

// The login settings of DIR/KORVANE ("LOG_SETUP", help context 438): the
// supervisor password (101), the default level (102) and "Login required"
// (103). OK writes the supervisor record and the settings record; Cancel
// (2) and Escape write nothing. A default level of 0 shows as "(none)".
class LOGIN_EXPORT TLoginSetupDialog : public TDialog {
public:
    // settings_table: the path of KORVANE; module: the module whose
    // "LOG_SETUP" is shown.
    TLoginSetupDialog(TWindowsObject* parent, const char* settings_table, TModule* module);
    ~TLoginSetupDialog() override;

    void SetupWindow() override;
    void Ok(TMessage& msg) override;
    virtual void HandleHelp(TMessage& msg);  // 998

protected:
    TEdit* SupervisorEdit;
    TComboBox* LevelBox;
    TCheckBox* LoginCheck;
    char LevelNames[7][31];
    std::string Path;

private:
    std::string stored_password_;
    bool has_stored_password_ = false;
};
