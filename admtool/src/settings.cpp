// Reading the directories and the current language.
#include "settings.h"

#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/windir.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace admtool {
namespace {

constexpr const char* kNotSet = "none";
constexpr int kPathBufferSize = 4096;  // PATH_MAX: directories are not cut
constexpr int kLanguageSize = 19;      // 18 characters

// The value of PATH/key, or "" when it is missing, empty or "none".
std::string PathSetting(const char* key) {
  std::vector<char> buf(kPathBufferSize);
  win::GetPrivateProfileString("PATH", key, kNotSet, buf.data(), kPathBufferSize, kIniFile);
  std::string value = buf.data();
  if (win::equal_ignoring_case(value, kNotSet)) return {};
  return value;
}

std::string WorkingDirectory() {
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::string(".") : cwd.string();
}

std::string g_system_directory;

}  // namespace

const std::string& ReadSystemDirectory() {
  g_system_directory = SystemDirectory();
  return g_system_directory;
}

const std::string& ProgramSystemDirectory() {
  if (g_system_directory.empty()) ReadSystemDirectory();
  return g_system_directory;
}

std::string SystemDirectory() {
  std::string dir = PathSetting("SYSTEM");
  return dir.empty() ? WorkingDirectory() : dir;
}

std::string LoginDirectory() {
  std::string dir = PathSetting("LOGIN");
  return dir.empty() ? SystemDirectory() : dir;
}

std::string LogDirectory() {
  std::string dir = PathSetting("LOG");
  return dir.empty() ? SystemDirectory() : dir;
}

std::string CurrentLanguage() {
  char buf[kLanguageSize];
  win::GetPrivateProfileString("INTERNATIONAL", "Language", "English", buf, sizeof buf, kIniFile);
  return buf;
}

std::string TablePath(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace admtool
