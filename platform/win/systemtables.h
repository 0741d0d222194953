// The password with which the system protects and opens its own tables (the
// print log, its variables, the users and the login settings).
//
// It is a setting, section "System", key "TablePassword" of KORVANE.INI, so
// that a shop can choose its own; the default is the value every
// installation has used so far, so existing tables keep opening. The print
// log and the login library read it through this one function.
#pragma once

#include <string>

#include <tarvello/platform/win/platform_win_export.h>

namespace win {

inline constexpr const char* kSystemTablesSection = "System";
inline constexpr const char* kSystemTablePasswordKey = "TablePassword";
inline constexpr const char* kDefaultSystemTablePassword = "(k)Wxdicpqb";

// The system table password as KORVANE.INI says now (read at every call, so
// a changed setting counts from the next open). An empty value counts as
// not set and gives the default.
PLATFORM_WIN_EXPORT std::string system_table_password();

}  // namespace win
