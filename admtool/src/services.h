// What the administration program asks of the libraries beside it: the
// login and the user administration (LOGINX), the print log's setup and
// browser (RUNLOGX), and the first set-up of the login tables.
//
// The program reaches them through this one table of calls, so that each
// call has one place where it is made and tests can stand in for a
// library. library_services() answers the real exports; a library that this
// build does not have (see admtool/CMakeLists.txt) is answered by a call
// that says so in a message box and does nothing else: the login then
// admits nobody.
#pragma once

#include <tarvello/platform/owl/types.h>

#include <functional>
#include <string>

class TWindowsObject;

namespace admtool {

inline constexpr int kLoginNameSize = 30;  // the name buffer of the login
inline constexpr int kSupervisorLevel = 100;
inline constexpr int kExportBadDateCode = -1;  // export_log: a date that is no date

struct Services {
    // _DLLLogin(window, name, dir, 0): the level code of the login (100
    // Supervision), 0 a wrong login, -1 cancelled, -2 no login table. name
    // has kLoginNameSize bytes.
    std::function<int(HWND window, char* name, const std::string& dir)> login;
    // _UserSetup(window, dir): the user administration on the tables in dir.
    std::function<int(HWND window, const std::string& dir)> user_setup;
    // _Setup_log_file(table, window): the print log setup dialog.
    std::function<int(const std::string& table, TWindowsObject* window)> setup_log;
    // _Browse_log_file(table, variables, window): the print log browser.
    std::function<int(const std::string& table, const std::string& variables, TWindowsObject* window)> browse_log;
    // The first set-up of the login tables in dir with the supervisor's
    // password: 0, or a code whose text setup_error_text gives.
    std::function<int(const std::string& dir, const std::string& password)> create_login_tables;
    std::function<std::string(int code)> setup_error_text;
    // The level of name with password in the login tables of dir (0 wrong,
    // -2 no table), without a dialog.
    std::function<int(const std::string& dir, const std::string& name, const std::string& password)> check_login;
    // The print log as CSV on the file descriptor fd, dates from and to ("":
    // open): 0, kExportBadDateCode, or another failure; error says what.
    std::function<int(const std::string& table, const std::string& variables, const std::string& from,
                      const std::string& to, int fd, std::string& error)>
        export_log;
};

// The calls into the libraries this build links.
Services library_services();

// Whether this build has the login library and the print log's dialogs.
bool has_login_library();
bool has_log_library();

}  // namespace admtool
