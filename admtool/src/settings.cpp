// Reading the directories and the current language.
#include "settings.h"

#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/windir.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace admtool {
namespace {

// Serves both as the default for a missing key and as a value the user may write, so path_setting
// treats the two alike.
constexpr const char* kNotSet = "none";
constexpr int kPathBufferSize = 4096;  // PATH_MAX: directories are not cut
constexpr int kLanguageSize = 19;      // 18 characters

// The value of PATH/key, or "" when it is missing, empty or "none".
std::string path_setting(const char* key) {
    std::vector<char> buf(kPathBufferSize);
    win::GetPrivateProfileString("PATH", key, kNotSet, buf.data(), kPathBufferSize, kIniFile);
    std::string value = buf.data();
    // An empty value needs no test of its own: it differs from "none" and is returned as the empty
    // string it already is.
    if (win::equal_ignoring_case(value, kNotSet)) return {};
    return value;
}

std::string working_directory() {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

std::string g_system_directory;

}  // namespace

const std::string& read_system_directory() {
    // The setting is read anew at each call. The returned reference is to the shared string, so
    // references handed out earlier show the new value too.
    g_system_directory = system_directory();
    return g_system_directory;
}

const std::string& program_system_directory() {
    // Reads the setting only at first use; a later change in KORVANE.INI shows here only after
    // read_system_directory runs again.
    if (g_system_directory.empty()) read_system_directory();
    return g_system_directory;
}

std::string system_directory() {
    std::string dir = path_setting("SYSTEM");
    return dir.empty() ? working_directory() : dir;
}

std::string login_directory() {
    std::string dir = path_setting("LOGIN");
    // Falls back in steps: LOGIN, then SYSTEM, then the working directory, and "." when even that
    // cannot be told.
    return dir.empty() ? system_directory() : dir;
}

std::string log_directory() {
    std::string dir = path_setting("LOG");
    return dir.empty() ? system_directory() : dir;
}

std::string current_language() {
    char buf[kLanguageSize];
    win::GetPrivateProfileString("INTERNATIONAL", "Language", "English", buf, sizeof buf, kIniFile);
    return buf;
}

std::string table_path(const std::string& dir, const char* name) {
    // "/srv/t/" and "/srv/t" both give "/srv/t/PWORD". An empty dir would give a path in the root
    // directory, but the directory functions above do not return one.
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

}  // namespace admtool
