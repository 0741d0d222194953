// The flat interface: the login, the default level, the login flag and the
// user administration.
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

constexpr int kNameResultSize = 20;

TWindowsObject* MainWindow() { return GetApplicationObject()->MainWindow; }

bool IsSupervisorName(const char* name) {
    const char* s = kSupervisorUser;
    for (; *name && *s; ++name, ++s)
        if (std::toupper(static_cast<unsigned char>(*name)) != *s) return false;
    return *name == 0 && *s == 0;
}

// The level of the user name with the typed password in the open table,
// 0 for an unknown user or a wrong password (one hash check in every case).
// A password stored in the clear that matches is replaced by its hash.
int Authenticate(TZajem& table, const std::string& name, const char* password) {
    std::string stored, level;
    bool found = FindUser(table, name) && ReadField(table, kPasswordField, stored) &&
                 ReadField(table, kLevelField, level);
    Match match = CheckPassword(found ? &stored : nullptr, password);
    Wipe(stored);
    if (match == Match::No) return 0;
    if (match == Match::Plain && PasswordFieldHoldsHash(table)) {
        std::string hash = HashPassword(password);
        if (!hash.empty()) WriteRecord(table, true, name, hash, level);
    }
    return LevelValue(level.c_str());
}

}  // namespace

extern "C" {

int _DLLLogin(HWND parent, char* name, const char* dir, int choice) {
    char typed_name[kTypedBufferSize] = {};
    char typed_password[kTypedBufferSize] = {};
    TModule* module = OwnModule();
    TWindowsObject* parent_object = module->GetParentObject(parent);
    auto* dialog = choice ? new TLoginDialog(parent_object, kLoginDialogId, typed_name, typed_password, 1)
                          : new TLoginDialog(parent_object, kLoginDialogId, typed_name, typed_password);
    int result = -1;
    if (module->ExecDialog(dialog) == IDOK) {
        ScopedEngine engine_in_use;
        TZajem table(KindParadox, MainWindow());
        const char* table_name = IsSupervisorName(typed_name) ? kSettingsTable : kUsersTable;
        if (OpenSystemTable(table, TablePath(dir, table_name), 1) != 0) {
            result = -2;
        } else {
            result = Authenticate(table, typed_name, typed_password);
        }
        CloseSystemTable(table);
    }
    Wipe(typed_password, sizeof typed_password);
    if (name) {
        std::string cut = CutUtf8(typed_name, kNameResultSize - 1);
        std::memset(name, 0, kNameResultSize);
        std::memcpy(name, cut.data(), cut.size());
    }
    return result;
}

int _DLLDefaultLogin(HWND parent, const char* dir) {
    OwnModule()->GetParentObject(parent);
    ScopedEngine engine_in_use;
    TZajem table(KindParadox, MainWindow());
    int result = 0;
    std::string level;
    if (OpenSystemTable(table, TablePath(dir, kSettingsTable), 1) == 0 && FindUser(table, kSettingsUser) &&
        ReadField(table, kPasswordField, level))
        result = LevelValue(level.c_str());
    CloseSystemTable(table);
    return result;
}

int _GetLoginFlag(const char* dir) {
    ScopedEngine engine_in_use;
    TZajem table(KindParadox, MainWindow());
    if (OpenSystemTable(table, TablePath(dir, kSettingsTable), 1) != 0) {
        CloseSystemTable(table);
        return -1;
    }
    int result = 1;
    std::string flag;
    if (FindUser(table, kSettingsUser)) result = ReadField(table, kLevelField, flag) && std::strtol(flag.c_str(), nullptr, 10) == 0 ? 0 : 1;
    CloseSystemTable(table);
    return result;
}

int _UserSetup(HWND parent, const char* dir) {
    ScopedEngine engine_in_use;
    TModule* module = OwnModule();
    TWindowsObject* parent_object = module->GetParentObject(parent);
    std::string path = TablePath(dir, kUsersTable);
    return module->ExecDialog(new TUsersDialog(parent_object, path.c_str(), dir ? dir : "", module));
}

}  // extern "C"
