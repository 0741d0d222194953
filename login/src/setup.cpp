// The first set-up of the login tables.
#include <tarvello/login/setup.h>

#include "passwords.h"
#include "tables.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/recsrc/zajem.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;
using namespace login::detail;

namespace login {
namespace {

// How long a set-up waits for another one of the same directory.
constexpr int kLockAttempts = 400;  // of about 50 ms each

// Both sizes are equal once the loop starts, so b[i] stays in range. The casts matter because
// std::tolower is undefined for negative char values, which bytes from 0x80 up can give.
bool same_name_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// True when dir holds NAME.db in any case of its name.
bool table_file_exists(const fs::path& dir, const char* name) {
    // The directory is listed instead of asking for one spelling, because on a case-sensitive file
    // system "pword.DB" and "PWORD.db" are different files but must count as the same table.
    const std::string wanted = std::string(name) + ".db";
    std::error_code ec;
    // The error_code forms do not throw on an iteration error; they set ec, which ends the loop
    // with the answer false.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (same_name_ignoring_case(it->path().filename().string(), wanted)) return true;
    return false;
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

// The cross-process lock that keeps two set-ups of one directory apart.
class SetupLock {
public:
    // Only a lock timeout is tried again; success or any other code ends the loop at once. With
    // 400 attempts of about 50 ms the wait is at most about 20 seconds, after which result_ still
    // holds the timeout code.
    explicit SetupLock(std::string name) : name_(std::move(name)) {
        for (int i = 0; i < kLockAttempts; ++i) {
            result_ = engine::lock_by_name(name_.c_str(), engine::kLockByName);
            if (result_ != engine::kErrLockTimeout) break;
        }
    }
    // Unlocks only what this object locked. After a failed constructor the name may be held by
    // another set-up, whose lock must stay.
    ~SetupLock() {
        if (result_ == 0) engine::unlock_by_name(name_.c_str(), engine::kLockByName);
    }
    int result() const { return result_; }

private:
    std::string name_;
    int result_ = 0;
};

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

// Checks come first, then the lock, the hash and the tables, so that most refusals happen before
// anything is written. It returns 0 only when both tables exist, are protected and KORVANE has its
// two records.
int create_system_tables(const std::string& dir, const std::string& supervisor_password) {
    // size() counts bytes, so a character outside ASCII uses up more than one of the allowed
    // length.
    if (supervisor_password.size() > static_cast<std::size_t>(kMaxPasswordChars)) return kErrPasswordTooLong;
    const fs::path where = dir.empty() ? fs::path(".") : fs::path(dir);
    std::error_code ec;
    if (!fs::is_directory(where, ec)) return engine::kErrDirectoryNotFound;

    // Declared before the lock and therefore destroyed after it: the lock is released while the
    // engine is still running.
    ScopedEngine engine_in_use;
    const std::string users = table_path(dir.c_str(), kUsersTable);
    const std::string settings = table_path(dir.c_str(), kSettingsTable);
    // One table of the pair is enough to refuse, so a directory holding only PWORD or only KORVANE
    // is not completed or overwritten.
    auto exists = [&] { return table_file_exists(where, kUsersTable) || table_file_exists(where, kSettingsTable); };
    // Asked before the lock too, so that a refusal leaves no lock file behind.
    if (exists()) return kErrTablesExist;
    SetupLock lock(users + ".DB");
    if (lock.result() != 0) return lock.result();
    // Another set-up may have finished between the first check and the lock. Without this second
    // look its tables could be taken for leftovers of this run and removed by the clean-up below.
    if (exists()) return kErrTablesExist;

    // Hashed before any table is created, so a failure here leaves no table files to remove.
    std::string hash = hash_password(supervisor_password);
    if (hash.empty()) return kErrPasswordHash;
    // Protected with the password exactly as the record source submits it
    // when it opens a table (at most 19 bytes), so that the tables open.
    const std::string table_password = win::system_table_password().substr(0, sizeof(TZajem::TablePassword) - 1);
    int result = create_table(users, table_password);
    if (result == 0) result = create_table(settings, table_password);
    if (result == 0) result = fill_settings(settings, table_password, hash);
    // Whichever step failed, both tables go, since a lone one would make the next attempt end in
    // kErrTablesExist. The lock is still held here.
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
