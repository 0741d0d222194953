// The first set-up of the login tables.
#include <tarvello/login/setup.h>

#include "passwords.h"
#include "tables.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/engine/name_lock.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using namespace login::detail;

namespace login {
namespace {

// How long a set-up waits for another one of the same directory.
constexpr int kLockAttempts = 400;  // of about 50 ms each

// Asks the engine whether table `path` exists, wherever it keeps it (a file
// of the directory or a table on the database server): 0 and *exists, or
// the engine's code. A file that bears the table's name but that the engine
// does not take for a table counts as well: it is never overwritten.
int table_exists(const std::string& path, bool* exists) {
    int found = 0;
    const int result = engine::table_exists(path.c_str(), &found);
    *exists = found != 0 || !win::find_existing_file(path + ".db").empty();
    return result;
}

// Removes what creating table NAME may have left in dir.
void remove_table_files(const fs::path& dir, const char* name) {
    std::error_code ec;
    // A creation that stopped half way can leave companion files beside the .db file, so each
    // extension is tried by itself and missing ones are passed over.
    for (const char* ext : {".db", ".db-wal", ".db-shm", ".db-journal", ".lck"}) {
        const fs::path file = dir / (std::string(name) + ext);
        // symlink_status looks at the entry itself, not at its target, so a link or a directory
        // that bears one of these names is left alone.
        if (fs::is_regular_file(fs::symlink_status(file, ec))) fs::remove(file, ec);
    }
}

// Both tables get the same three fields and the same protection. Each step runs only when the one
// before gave 0, so the first failing code is returned; the caller removes a table left half made.
int create_table(const std::string& path, const std::string& table_password) {
    const char* names[] = {kUserField, kPasswordField, kLevelField};
    const char* types[] = {kUserType, kPasswordType, kLevelType};
    int result = engine::create_table(path.c_str(), 3, names, types);
    // Field handles count from 1 in the order of names, so 1 makes User the primary key.
    engine::FieldHandle key = 1;
    if (result == 0) result = engine::add_index(path.c_str(), 1, &key, engine::kIndexPrimary);
    if (result == 0) result = engine::protect_table(path.c_str(), table_password.c_str());
    return result;
}

// The numbers 1, 2 and 3 follow the field order in create_table; a change there must be made here
// too. Blanking first lets one record buffer serve several inserts without values carried over
// from the last one.
int add_record(engine::TableHandle table, engine::RecordHandle record, const std::string& user,
               const std::string& password, const std::string& level) {
    int result = engine::blank_record(record);
    if (result == 0) result = engine::put_text(record, 1, user.c_str());
    if (result == 0) result = engine::put_text(record, 2, password.c_str());
    if (result == 0) result = engine::put_text(record, 3, level.c_str());
    if (result == 0) result = engine::insert_record(table, record);
    return result;
}

// Writes the supervisor record and the settings record into KORVANE.
int fill_settings(const std::string& path, const std::string& table_password, const std::string& hash) {
    // The table is already protected, so the password must be submitted before the open. If that
    // fails, nothing has been opened and there is nothing to undo.
    int result = engine::submit_password(table_password.c_str());
    if (result != 0) return result;
    engine::TableHandle table = 0;
    engine::RecordHandle record = 0;
    // Both handles start at 0 and the clean-up below tests them, so a failure at any step frees
    // only what was obtained.
    result = engine::open_table(path.c_str(), &table, 0, 1);
    if (result == 0) result = engine::new_record(table, &record);
    if (result == 0) result = add_record(table, record, kSupervisorUser, hash, std::to_string(kSupervisorLevel));
    // The settings record reuses the columns for other things: Password holds the default access
    // level, here 0, and Level holds the login flag, here 1 for login required.
    if (result == 0) result = add_record(table, record, kSettingsUser, "0", "1");
    if (record) engine::free_record(record);
    if (table) engine::close_table(table);
    engine::withdraw_password(table_password.c_str());
    return result;
}

}  // namespace

int create_system_tables(const std::string& dir, const std::string& supervisor_password) {
    if (supervisor_password.size() > static_cast<std::size_t>(kMaxPasswordChars)) return kErrPasswordTooLong;
    const fs::path where = dir.empty() ? fs::path(".") : fs::path(dir);
    std::error_code ec;
    if (!fs::is_directory(where, ec)) return engine::kErrDirectoryNotFound;

    ScopedEngine engine_in_use;
    const std::string users = table_path(dir.c_str(), kUsersTable);
    const std::string settings = table_path(dir.c_str(), kSettingsTable);
    // 0 when neither table exists, kErrTablesExist when one does, else the
    // engine's answer.
    auto check_absent = [&] {
        bool users_exist = false, settings_exist = false;
        int result = table_exists(users, &users_exist);
        if (result == 0) result = table_exists(settings, &settings_exist);
        return result != 0 ? result : users_exist || settings_exist ? kErrTablesExist : 0;
    };
    // Asked before the lock too, so that a refusal leaves no lock file behind.
    if (int result = check_absent(); result != 0) return result;
    // The cross-process lock that keeps two set-ups of one directory apart.
    engine::NameLock lock(users + ".DB", {kLockAttempts, {}, {}});
    if (lock.result() != 0) return lock.result();
    if (int result = check_absent(); result != 0) return result;

    std::string hash = hash_password(supervisor_password);
    if (hash.empty()) return kErrPasswordHash;
    // Protected with the password exactly as the record source submits it
    // when it opens a table (at most 19 bytes), so that the tables open.
    const std::string table_password = win::system_table_password().substr(0, sizeof(TZajem::TablePassword) - 1);
    int result = create_table(users, table_password);
    if (result == 0) result = create_table(settings, table_password);
    if (result == 0) result = fill_settings(settings, table_password, hash);
    if (result != 0) {
        remove_table_files(where, kUsersTable);
        remove_table_files(where, kSettingsTable);
    }
    return result;
}

// Only the codes of the set-up itself have texts here. Others, such as a missing directory or a
// lock that timed out, come from the engine and are worded by it.
const char* setup_error_text(int code) {
    switch (code) {
        case 0:
            return "The login tables have been created";
        case kErrTablesExist:
            return "The login tables already exist in this directory";
        case kErrPasswordTooLong:
            return "The password is longer than 19 characters";
        case kErrPasswordHash:
            return "The password could not be hashed";
        default:
            return engine::code_text(code);
    }
}

}  // namespace login
