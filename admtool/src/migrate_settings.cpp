// Moving the settings of KORVANE.INI and WIN.INI (migrate_settings.h).
#include "migrate_settings.h"

#include <tarvello/platform/win/profile.h>

#include <strings.h>

#include <cstring>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace admtool {
namespace {

constexpr int kListBytes = 16384;
constexpr int kValueBytes = 1024;

std::vector<std::string> keys_of(const std::string& file, const char* section) {
    std::vector<char> buf(kListBytes);
    win::GetPrivateProfileString(section, nullptr, "", buf.data(), kListBytes, file.c_str());
    std::vector<std::string> out;
    for (const char* p = buf.data(); *p; p += std::strlen(p) + 1)
        out.emplace_back(p);
    return out;
}

std::string value_of(const std::string& file, const char* section, const std::string& key) {
    char buf[kValueBytes];
    win::GetPrivateProfileString(section, key.c_str(), "", buf, sizeof buf, file.c_str());
    return buf;
}

}  // namespace

std::string old_settings_file(const std::string& dir, const char* name) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (strcasecmp(it->path().filename().c_str(), name) == 0 && it->is_regular_file(ec)) return it->path().string();
    return {};
}

void migrate_settings(const std::string& old_dir, const std::string& new_dir,
                      const std::function<void(const std::string&)>& moved,
                      const std::function<void(const std::string&, const std::string&)>& left) {
    auto put = [&](const char* target, const char* section, const std::string& key, const std::string& value) {
        const bool ok = std::strcmp(target, "WIN.INI") == 0
                            ? win::WriteProfileString(section, key.c_str(), value.c_str())
                            : win::WritePrivateProfileString(section, key.c_str(), value.c_str(), target);
        const std::string what = std::string("setting ") + target + " [" + section + "] " + key;
        if (ok)
            moved(what + "=" + value);
        else
            left(what, "the Windows directory's " + std::string(target) + " cannot be written");
    };

    const std::string korvane = old_settings_file(old_dir, "KORVANE.INI");
    if (korvane.empty()) left("KORVANE.INI", "there is none in " + old_dir);
    if (!korvane.empty()) {
        for (const char* section : {"LogFile", "INTERNATIONAL", "dBASE"})
            for (const std::string& key : keys_of(korvane, section))
                put("KORVANE.INI", section, key, value_of(korvane, section, key));
        for (const char* key : {"LOGIN", "LOG"})
            if (!value_of(korvane, "PATH", key).empty()) put("KORVANE.INI", "PATH", key, new_dir);
    }
    put("KORVANE.INI", "PATH", "SYSTEM", new_dir);

    const std::string win_ini = old_settings_file(old_dir, "WIN.INI");
    if (win_ini.empty()) {
        left("WIN.INI", "there is none in " + old_dir);
        return;
    }
    for (const std::string& key : keys_of(win_ini, "Intl"))
        put("WIN.INI", "Intl", key, value_of(win_ini, "Intl", key));
    const std::string device = value_of(win_ini, "windows", "device");
    if (!device.empty()) put("WIN.INI", "windows", "device", device);
}

}  // namespace admtool
