/* LOGIN and LOGINX: the users of the label application and their access
 * levels, the login dialog and the login settings.
 *
 * Two engine tables in a directory named by the caller hold the accounts:
 *   DIR/PWORD    one record per user: User (the login name), Password (an
 *                Argon2id hash of the upper-cased password), Level (the
 *                access level code as decimal text);
 *   DIR/KORVANE  the supervisor record (User "SUPERVISOR", Password the hash
 *                of the supervisor's password, Level "100") and the settings
 *                record (User "KORVANE", Password the default level code,
 *                Level "1" when a login is required, "0" when not).
 * Both are protected with the system table password (KORVANE.INI, section
 * "System", key "TablePassword"). login::create_system_tables (setup.h)
 * makes them on a new installation.
 *
 * Access level codes: 0 failed login, 1 "No Access", 10 "View Only",
 * 20 "Production", 30 "Design", 40 "Design and production",
 * 100 "Supervision". A stored level that is not a number from 0 to 100
 * counts as 0.
 *
 * Names and passwords are upper-cased as they are typed, so neither is
 * case-sensitive. Passwords have at most 19 characters. DIR is used as
 * given, of any length, with "/" before the table name (an empty DIR: the
 * current directory).
 *
 * Every call opens what it needs and closes it before it returns; nothing
 * is kept between calls. When the caller has not started the table engine,
 * a call starts it for its own duration. The dialogs are modal and run in
 * the caller's thread (the Qt main thread).
 *
 * LOGIN (tarvello-login, Tarvello::login) may take the login dialog from
 * the language resource library RESPACK; LOGINX (tarvello-loginx,
 * Tarvello::loginx), the administration program's variant, always uses its
 * own. Both export the same names.
 *
 * This header is valid C and C++; the dialog class is declared for C++
 * only (the users dialogs: userdialogs.h).
 *
 * Example (C):
 *     char name[20];
 *     if (_GetLoginFlag("/srv/labels") == 1) {
 *         int level = _DLLLogin(NULL, name, "/srv/labels", 0);
 *         ...   (-1 cancelled, -2 no table, 0 wrong login, else the level)
 *     } else {
 *         int level = _DLLDefaultLogin(NULL, "/srv/labels");
 *     }
 */
#ifndef TARVELLO_LOGIN_LOGIN_H
#define TARVELLO_LOGIN_LOGIN_H

#include <tarvello/login/login_export.h>

/* The access level code of "Supervision", the highest level: the
 * supervisor's, and the only one the administration program admits. */
#define LOGIN_LEVEL_SUPERVISION 100

#ifdef __cplusplus
#include <tarvello/digcalc/mydialog.h>
#include <tarvello/platform/owl/types.h>
class TModule;
class TEdit;
extern "C" {
#else
/* The window handle of the dialog layer (a QWidget pointer); NULL: none. */
typedef struct QWidget* HWND;
typedef struct TModule TModule;
#endif

/* Asks for a login name and a password in the login dialog (442), modal
 * above parent (may be NULL), and checks them against DIR/KORVANE for the
 * name "SUPERVISOR" (typed in any case), else against DIR/PWORD.
 * choice nonzero: LOGIN takes the dialog from RESPACK (its own when RESPACK
 * has none); LOGINX always uses its own.
 * name receives the typed login name: 20 bytes, zero-padded (empty after a
 * cancel); may be NULL.
 * Returns -1 when the dialog was cancelled (no table is opened), -2 when
 * the table could not be opened (the engine's message has been shown),
 * 0 for an unknown user or a wrong password (the same answer, and the same
 * work, for both), else the user's level code.
 * A stored password that is not a hash (an older table) is accepted when it
 * equals the typed one ignoring case, and is replaced by its hash then. */
LOGIN_EXPORT int _DLLLogin(HWND parent, char* name, const char* dir, int choice);

/* The default level of the settings record of DIR/KORVANE (for a login
 * that is not required); 0 when there is none or the table cannot be
 * opened. parent is not used. */
LOGIN_EXPORT int _DLLDefaultLogin(HWND parent, const char* dir);

/* 1 when a login is required (also when DIR/KORVANE has no settings
 * record), 0 when not, -1 when the table cannot be opened. */
LOGIN_EXPORT int _GetLoginFlag(const char* dir);

/* The user administration (dialog "USERS_DLG", with the login setup
 * "LOG_SETUP" behind its More... button), modal above parent, on the
 * tables of DIR. Returns 1 when it ended with OK, 2 with Escape, -1 when
 * the dialog could not be made. */
LOGIN_EXPORT int _UserSetup(HWND parent, const char* dir);

/* The library's module object "Login" (owned by the library). */
LOGIN_EXPORT TModule* _GetLoginModule(void);

#ifdef __cplusplus
} /* extern "C" */

/* The login dialog: a login name (control 103) and a password (104), each
 * at most 19 characters and upper-cased as typed. Ok copies both into the
 * caller's buffers of 30 bytes each and ends with IDOK; Help (998) opens
 * the help at context 442. */
class LOGIN_EXPORT TLoginDialog : public TMyDialog {
public:
    /* Parent, dialog resource id, name buffer, password buffer (30 bytes
   * each); the dialog comes from the library's own module. */
    TLoginDialog(TWindowsObject* parent, int resource_id, char* name, char* password);
    /* The same, but LOGIN takes the dialog from RESPACK (its own when
   * RESPACK has none); in LOGINX the same as above. The int is not used. */
    TLoginDialog(TWindowsObject* parent, int resource_id, char* name, char* password, int from_respack);
    ~TLoginDialog() override;

    void SetupWindow() override;
    void Ok(TMessage& msg) override;

protected:
    TEdit* NameEdit;
    TEdit* PasswordEdit;
    char* Name;
    char* Password;
};
#endif

#endif /* TARVELLO_LOGIN_LOGIN_H */
