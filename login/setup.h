// First set-up of the login tables: the users table PWORD and the login
// settings table KORVANE, made from nothing in a directory of a new
// installation. The administration program's `admtool init DIR` calls it.
#pragma once

#ifndef __cplusplus
#error "setup.h is C++ only"
#endif

#include <string>

#include <tarvello/login/login_export.h>

namespace login {

// Results of create_system_tables besides 0 (success) and the table
// engine's codes 1..250 (their English texts: setup_error_text).
inline constexpr int kErrTablesExist = 1100;      // PWORD or KORVANE is already in the directory
inline constexpr int kErrPasswordTooLong = 1101;  // longer than kMaxPasswordChars
inline constexpr int kErrPasswordHash = 1102;     // the password could not be hashed (out of memory)

// The longest password the login accepts: 19 bytes of UTF-8 (19
// characters of ASCII), what the password edits of the dialogs take.
inline constexpr int kMaxPasswordChars = 19;

// Creates DIR/PWORD and DIR/KORVANE (the files PWORD.db and KORVANE.db with
// the descriptor files of the engine), both protected with the system
// table password (win::system_table_password(), read at the call, and
// taken as the record source submits it when it opens a table: its first
// 19 bytes):
//   PWORD    no users;
//   KORVANE  the supervisor record (User "SUPERVISOR", Password the hash of
//            supervisor_password, Level "100") and the settings record
//            (User "KORVANE", Password "0", the default level, Level "1",
//            a login is required).
// supervisor_password is taken as typed: it is upper-cased as the login
// dialog upper-cases what is typed, then stored as an Argon2id hash, never
// in the clear. It may be empty (the supervisor then logs in with an empty
// password) and has at most kMaxPasswordChars characters.
//
// dir is used as given (no length limit, "/" as the separator; an empty dir
// is the current directory) and must exist.
//
// Returns 0 on success, else, with nothing left behind in dir:
//   kErrTablesExist      a table PWORD or KORVANE (any file PWORD.db or
//                        KORVANE.db, in any case of its name) is already
//                        there; nothing is changed, nothing overwritten
//   kErrPasswordTooLong  supervisor_password is too long
//   kErrPasswordHash     hashing failed
//   2                    dir does not exist or is not a directory
//   other engine codes   creating or protecting a table failed (for
//                        example 12, no access to the directory); the
//                        tables this call had made are removed again
// The table engine need not be started: the call starts it for its own
// duration when the caller has not, and stops it again before returning.
// Set-ups of one directory by several processes at once are serialised:
// one of them creates the tables, the others answer kErrTablesExist.
LOGIN_EXPORT int create_system_tables(const std::string& dir, const std::string& supervisor_password);

// An English text for a result of create_system_tables (for messages of
// the caller); static, never null.
LOGIN_EXPORT const char* setup_error_text(int code);

}  // namespace login
