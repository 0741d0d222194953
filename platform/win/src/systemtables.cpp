/*
 * Reads the system table password from KORVANE.INI and falls back to the default when the lookup
 * yields no text.
 */
#include <tarvello/platform/win/systemtables.h>

#include <tarvello/platform/win/profile.h>

namespace win {

std::string system_table_password() {
    char buf[256];
    int n = GetPrivateProfileString(kSystemTablesSection, kSystemTablePasswordKey, "", buf, sizeof buf, "KORVANE.INI");
    if (n <= 0) return kDefaultSystemTablePassword;
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace win
