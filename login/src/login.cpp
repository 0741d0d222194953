// The flat interface: the login, the default level, the login flag and the
// user administration.
#include <tarvello/login/check.h>
#include <tarvello/login/login.h>
#include <tarvello/login/userdialogs.h>

#include "module.h"
#include "passwords.h"
#include "tables.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/recsrc/zajem.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace login::detail;

namespace {

// Bytes written to the caller's name buffer by _DLLLogin: at most 19 bytes of text and the
// terminating zero. The caller must provide all 20.
constexpr int kNameResultSize = 20;

TWindowsObject* main_window() {
    return GetApplicationObject()->MainWindow;
}

// Only name is folded to upper case, so kSupervisorUser must itself be upper case. The loop stops
// at the shorter text, and the final test then demands that both have ended, so a mere prefix such
// as "SUPER" does not match.
bool is_supervisor_name(const char* name) {
    const char* s = kSupervisorUser;
    for (; *name && *s; ++name, ++s)
        if (std::toupper(static_cast<unsigned char>(*name)) != *s) return false;
    return *name == 0 && *s == 0;
}

// The level of the user name with the typed password in the open table,
// 0 for an unknown user or a wrong password (one hash check in every case).
// A password stored in the clear that matches is replaced by its hash.
int authenticate(TZajem& table, const std::string& name, const char* password) {
    std::string stored, level;
    bool found =
        find_user(table, name) && read_field(table, kPasswordField, stored) && read_field(table, kLevelField, level);
    Match match = check_password(found ? &stored : nullptr, password);
    // Wiped before the first return, so the stored password does not outlive any outcome.
    wipe(stored);
    if (match == Match::kNo) return 0;
    if (match == Match::kPlain && password_field_holds_hash(table)) {
        std::string hash = hash_password(password);
        // The result of this write is not looked at: the login goes on with the level already
        // read, whether or not the hash was saved. The level is passed back unchanged because the
        // whole record is written.
        if (!hash.empty()) write_record(table, true, name, hash, level);
    }
    return level_value(level.c_str());
}

// Checks name and password against the table of dir that holds name.
int check_in_tables(const char* dir, const char* name, const char* password) {
    // Declared before the table so that it is destroyed after it; the engine stays in use for the
    // table's whole life.
    ScopedEngine engine_in_use;
    TZajem table(KindParadox, main_window());
    // The supervisor's record is in the settings table, every other name is looked up in the users
    // table.
    const char* table_name = is_supervisor_name(name) ? kSettingsTable : kUsersTable;
    int result =
        open_system_table(table, table_path(dir, table_name), 1) != 0 ? -2 : authenticate(table, name, password);
    close_system_table(table);
    return result;
}

}  // namespace

int login::check_login(const std::string& dir, const std::string& name, const std::string& password) {
    return check_in_tables(dir.c_str(), name.c_str(), password.c_str());
}

extern "C" {

// Returns -1 when the dialog is not confirmed, -2 when the table cannot be opened, 0 for a refused
// login, else the user's level. name may be null when the caller does not want it.
int _DLLLogin(HWND parent, char* name, const char* dir, int choice) {
    char typed_name[kTypedBufferSize] = {};
    char typed_password[kTypedBufferSize] = {};
    TModule* module = own_module();
    TWindowsObject* parent_object = module->GetParentObject(parent);
    // The extra argument only picks the constructor that takes the dialog from language_module();
    // its value is not used.
    auto* dialog = choice ? new TLoginDialog(parent_object, kLoginDialogId, typed_name, typed_password, 1)
                          : new TLoginDialog(parent_object, kLoginDialogId, typed_name, typed_password);
    int result = -1;
    if (module->ExecDialog(dialog) == IDOK) result = check_in_tables(dir, typed_name, typed_password);
    wipe(typed_password, sizeof typed_password);
    if (name) {
        // The typed buffer has room for 29 bytes, the result for 19. With 18 ASCII letters and a
        // two-byte character (20 bytes), the cut gives 18 bytes, not half a character. After a
        // cancelled dialog the result is 20 zero bytes.
        std::string cut = cut_utf8(typed_name, kNameResultSize - 1);
        std::memset(name, 0, kNameResultSize);
        std::memcpy(name, cut.data(), cut.size());
    }
    return result;
}

int _DLLDefaultLogin(HWND parent, const char* dir) {
    own_module()->GetParentObject(parent);
    ScopedEngine engine_in_use;
    TZajem table(KindParadox, main_window());
    int result = 0;
    std::string level;
    // The settings record keeps the default level in its Password field. If the table does not
    // open or the record is missing, the result stays 0.
    if (open_system_table(table, table_path(dir, kSettingsTable), 1) == 0 && find_user(table, kSettingsUser) &&
        read_field(table, kPasswordField, level))
        result = level_value(level.c_str());
    close_system_table(table);
    return result;
}

int _GetLoginFlag(const char* dir) {
    ScopedEngine engine_in_use;
    TZajem table(KindParadox, main_window());
    if (open_system_table(table, table_path(dir, kSettingsTable), 1) != 0) {
        close_system_table(table);
        return -1;
    }
    // A login counts as required unless the record says otherwise: a missing record or an
    // unreadable field gives 1, a flag of "0" gives 0. Only a table that does not open gives -1.
    int result = 1;
    std::string flag;
    if (find_user(table, kSettingsUser))
        result = read_field(table, kLevelField, flag) && std::strtol(flag.c_str(), nullptr, 10) == 0 ? 0 : 1;
    close_system_table(table);
    return result;
}

int _UserSetup(HWND parent, const char* dir) {
    ScopedEngine engine_in_use;
    TModule* module = own_module();
    TWindowsObject* parent_object = module->GetParentObject(parent);
    std::string path = table_path(dir, kUsersTable);
    return module->ExecDialog(new TUsersDialog(parent_object, path.c_str(), dir ? dir : "", dialogs_module()));
}

}  // extern "C"
