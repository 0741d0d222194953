// The Windows and system directories and the case-tolerant file search.
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/windir.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace win {

namespace {

// A variable set to the empty string counts as unset, so callers fall through to their next
// choice.
const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

// ASCII letters only, whatever the locale: bytes of a UTF-8 sequence pass unchanged, so names that
// differ in the case of an umlaut do not match.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

}  // namespace

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Gives a byte count of at most max that does not split a character. With "aé" (61 C3 A9) and max
// 2, byte 2 is a continuation byte, so the cut steps back to the lead byte C3 and gives 1.
std::size_t utf8_cut(std::string_view text, std::size_t max) {
    if (text.size() <= max) return text.size();
    std::size_t n = max;
    for (int back = 0; back < 3 && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80; ++back)
        --n;
    // only a lead byte may start the cut-off part; else cut at max
    if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0xC0) n = max;
    return n;
}

// Counts a lead byte and up to three continuation bytes as one character, a stray byte as one too.
// "aéb" with max_chars 2 gives 3 bytes.
std::size_t utf8_cut_chars(std::string_view text, std::size_t max_chars) {
    std::size_t end = 0;
    for (std::size_t chars = 0; chars < max_chars && end < text.size(); ++chars) {
        const bool lead = (static_cast<unsigned char>(text[end]) & 0xC0) == 0xC0;
        ++end;
        for (int more = 0;
             lead && more < 3 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++more)
            ++end;
    }
    return end;
}

fs::path windows_directory() {
    if (const char* w = env("TARVELLO_WINDIR")) return fs::path(w);
    if (const char* x = env("XDG_CONFIG_HOME")) return fs::path(x) / "tarvello";
    if (const char* h = env("HOME")) return fs::path(h) / ".config" / "tarvello";
    return fs::path(".config") / "tarvello";
}

fs::path system_directory() {
    if (const char* s = env("TARVELLO_SYSDIR")) return fs::path(s);
    char buf[1024];
    int n = GetPrivateProfileString("PATH", "SYSTEM", "", buf, sizeof buf, "KORVANE.INI");
    if (n > 0 && !equal_ignoring_case(buf, "none")) return fs::path(buf);
    return windows_directory();
}

// On success the length without the terminator; when it does not fit, the size needed with it, and
// buf stays untouched. For a path of 10 characters, size 11 gives 10 and size 10 gives 11.
int GetWindowsDirectory(char* buf, int size) {
    std::string dir = windows_directory().string();
    int len = int(dir.size());
    if (!buf || size <= len) return len + 1;
    std::memcpy(buf, dir.c_str(), dir.size() + 1);
    return len;
}

// Any directory part, even "./", keeps the name as it is.
fs::path in_windows_directory(const std::string& name) {
    fs::path p(name);
    if (!p.has_parent_path()) return windows_directory() / p;
    return p;
}

// An exact match wins. Otherwise only the last component is compared ignoring case; the directory
// must be spelled exactly.
fs::path find_existing_file(const fs::path& path) {
    std::error_code ec;
    if (path.empty()) return {};
    if (fs::exists(path, ec) && !fs::is_directory(path, ec)) return path;
    fs::path dir = path.parent_path();
    std::string want = path.filename().string();
    if (want.empty()) return {};
    fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end;
    if (ec) return {};
    std::vector<std::string> matches;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        std::string n = it->path().filename().string();
        if (equal_ignoring_case(n, want) && !it->is_directory(ec)) matches.push_back(n);
    }
    if (matches.empty()) return {};
    // Directory order is arbitrary; sorting makes the choice the same every time.
    std::sort(matches.begin(), matches.end());
    return dir / matches.front();
}

}  // namespace win
