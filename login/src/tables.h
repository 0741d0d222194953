// The users table PWORD and the login settings table KORVANE: their names,
// their fields, the access levels, and how every part of the library opens,
// reads and writes them (always through a TZajem of the engine kind).
#pragma once

#include <tarvello/login/login.h>

#include <string>

class TWindowsObject;
class TZajem;

namespace login::detail {

inline constexpr const char* kUsersTable = "PWORD";
inline constexpr const char* kSettingsTable = "KORVANE";
inline constexpr const char* kSupervisorUser = "SUPERVISOR";  // in KORVANE
inline constexpr const char* kSettingsUser = "KORVANE";       // in KORVANE
inline constexpr const char* kUserField = "User";
inline constexpr const char* kPasswordField = "Password";
inline constexpr const char* kLevelField = "Level";
inline constexpr int kSupervisorLevel = LOGIN_LEVEL_SUPERVISION;

// The field types of the tables that create_system_tables makes. Password
// holds a hash (about 100 characters).
inline constexpr const char* kUserType = "A30";
inline constexpr const char* kPasswordType = "A128";
inline constexpr const char* kLevelType = "A10";
// The narrowest Password field a hash is written into.
inline constexpr int kMinHashFieldWidth = 120;

// DIR "/" NAME; an empty (or null) dir gives NAME, a dir ending in "/" no
// second separator.
std::string table_path(const char* dir, const char* name);

// The value of a level text: the leading decimal number (leading blanks
// skipped, as the usual text-to-integer conversion reads it); 0 for a text
// that is not a number and for any value outside 0..100.
int level_value(const char* text);

// The seven level codes in the order of their names: 0, 1, 10, 20, 30, 40, 100.
inline constexpr int kLevelCodes[7] = {0, 1, 10, 20, 30, 40, kSupervisorLevel};
// The string id of a level's name.
inline constexpr unsigned level_string_id(int code) {
    return 300u + static_cast<unsigned>(code);
}

// Starts the table engine for the life of the object when it is not started
// yet, and stops it again at the end; does nothing when the caller runs it.
class ScopedEngine {
public:
    ScopedEngine();
    ~ScopedEngine();
    ScopedEngine(const ScopedEngine&) = delete;
    ScopedEngine& operator=(const ScopedEngine&) = delete;

private:
    bool started_ = false;
};

// Opens table (a path without extension) with the system table password,
// on the primary index; askPassword as Open_File takes it. 0 or the code
// (the record source has shown its message).
int open_system_table(TZajem& table, const std::string& path, int askPassword);
// Closes it and withdraws the password.
void close_system_table(TZajem& table);

// Finds the record whose User is name; true when found (it is then current).
bool find_user(TZajem& table, const std::string& name);
// A field of the current record, whole (hashes are longer than the
// record source's usual 29 characters); false when it cannot be read.
bool read_field(TZajem& table, const char* field, std::string& out);
// True when the table's Password field can hold a hash.
bool password_field_holds_hash(TZajem& table);
// Writes User, Password and Level: over the current record when found is
// true (the record just found), else as a new record. 0 or the code.
int write_record(TZajem& table, bool found, const std::string& user, const std::string& password,
                 const std::string& level);

}  // namespace login::detail
