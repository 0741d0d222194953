// Profile files. Reading parses the whole file into sections and entries
// (kept for the last file read while its inode, size and time are
// unchanged, so loading a file of thousands of sections stays linear);
// writing edits the file's lines and replaces the file atomically.
#include <tarvello/platform/win/filewrite.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/windir.h>

#include "readfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using win::detail::lower_ascii;

namespace win {

namespace {

constexpr std::string_view kBlanks = " \t\r\f\v";

std::string_view trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(kBlanks);
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(kBlanks);
    return s.substr(b, e - b + 1);
}

// One line of a profile file as reading sees it.
struct LineView {
    enum Kind { kOther, kSection, kEntry } kind = kOther;
    std::string_view name;   // section name or key, trimmed
    std::string_view value;  // entry value, trimmed
};

LineView classify(std::string_view raw) {
    LineView v;
    // A file saved by an editor that marks UTF-8 starts with a byte order
    // mark; the first line is read without it (a write keeps it).
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (raw.substr(0, kBom.size()) == kBom) raw.remove_prefix(kBom.size());
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == ';') return v;
    if (line[0] == '[') {
        std::size_t close = line.find(']');
        v.kind = LineView::kSection;
        v.name = trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        return v;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return v;
    v.name = trim(line.substr(0, eq));
    if (v.name.empty()) return v;
    v.kind = LineView::kEntry;
    v.value = trim(line.substr(eq + 1));
    return v;
}

// Splits text into lines without their '\n'; a last line without '\n'
// counts as a line, an empty text has none.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;  // first of each key only
    std::unordered_map<std::string, std::size_t> index;        // lower-case key -> entry
};

struct Parsed {
    std::vector<Section> sections;                       // first of each name only
    std::unordered_map<std::string, std::size_t> index;  // lower-case name -> section
};

std::shared_ptr<const Parsed> parse(std::string_view text) {
    auto p = std::make_shared<Parsed>();
    Section* current = nullptr;
    for (std::string_view raw : split_lines(text)) {
        LineView v = classify(raw);
        // A name with a NUL byte cannot be asked for through these calls;
        // its section or entry is not read (nor listed).
        const bool addressable = v.name.find('\0') == std::string_view::npos;
        if (v.kind == LineView::kSection && !addressable) {
            current = nullptr;
        } else if (v.kind == LineView::kSection) {
            std::string key = lower_ascii(v.name);
            auto it = p->index.find(key);
            if (it == p->index.end()) {
                p->index.emplace(key, p->sections.size());
                p->sections.push_back(Section{std::string(v.name), {}, {}});
                current = &p->sections.back();
            } else {
                current = nullptr;  // a repeated section is not read
            }
        } else if (v.kind == LineView::kEntry && current && addressable) {
            std::string key = lower_ascii(v.name);
            if (current->index.emplace(key, current->entries.size()).second)
                current->entries.emplace_back(std::string(v.name), std::string(v.value));
        }
    }
    return p;
}

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    long mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stamp_of(const fs::path& p) {
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, long(st.st_mtim.tv_sec), long(st.st_mtim.tv_nsec)};
}

std::mutex cache_mutex;
struct Cache {
    fs::path path;
    FileStamp stamp;
    std::shared_ptr<const Parsed> parsed;
} cache;

// The file a profile name means for reading: an existing file, found
// ignoring the case of its name; empty when there is none.
fs::path existing_profile(const char* file) {
    if (!file || !*file) return {};
    return find_existing_file(in_windows_directory(file));
}

std::shared_ptr<const Parsed> load(const char* file) {
    static const auto kEmpty = std::make_shared<const Parsed>();
    fs::path p = existing_profile(file);
    if (p.empty()) return kEmpty;
    std::optional<FileStamp> st = stamp_of(p);
    if (!st) return kEmpty;
    {
        std::lock_guard<std::mutex> lock(cache_mutex);
        if (cache.parsed && cache.path == p && cache.stamp == *st) return cache.parsed;
    }
    std::optional<std::string> text = detail::read_plain_file(p);
    if (!text) return kEmpty;
    auto parsed = parse(*text);
    std::lock_guard<std::mutex> lock(cache_mutex);
    cache = Cache{p, *st, parsed};
    return parsed;
}

const Section* find_section(const Parsed& p, const char* name) {
    auto it = p.index.find(lower_ascii(trim(name)));
    return it == p.index.end() ? nullptr : &p.sections[it->second];
}

const std::string* find_value(const Section& s, const char* key) {
    auto it = s.index.find(lower_ascii(trim(key)));
    return it == s.index.end() ? nullptr : &s.entries[it->second].second;
}

std::string_view unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

int copy_value(std::string_view v, char* buf, int size) {
    std::size_t n = utf8_cut(v, std::size_t(size) - 1);
    if (n > 0) std::memcpy(buf, v.data(), n);  // an empty view may have no data pointer
    buf[n] = '\0';
    return int(n);
}

// Names, each ended by a zero, one more zero at the end; cut to size with
// two zeros at the end, returning size-2, as Windows does.
template <class Names>
int copy_list(const Names& names, char* buf, int size) {
    std::string all;
    for (const auto& n : names) {
        all.append(n);
        all.push_back('\0');
    }
    if (all.size() + 1 <= std::size_t(size)) {
        std::memcpy(buf, all.data(), all.size());
        buf[all.size()] = '\0';
        if (all.empty() && size >= 2) buf[1] = '\0';
        return int(all.size());
    }
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    std::memcpy(buf, all.data(), std::size_t(size) - 2);
    buf[size - 2] = '\0';
    buf[size - 1] = '\0';
    return size - 2;
}

}  // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf, int size,
                            const char* file) {
    if (!buf || size <= 0) return 0;
    auto parsed = load(file);
    if (!section) {
        std::vector<std::string_view> names;
        for (const Section& s : parsed->sections)
            names.push_back(s.name);
        return copy_list(names, buf, size);
    }
    const Section* s = find_section(*parsed, section);
    if (!key) {
        std::vector<std::string_view> names;
        if (s)
            for (const auto& e : s->entries)
                names.push_back(e.first);
        return copy_list(names, buf, size);
    }
    if (s)
        if (const std::string* v = find_value(*s, key)) return copy_value(unquote(*v), buf, size);
    std::string_view d = def ? std::string_view(def) : std::string_view();
    std::size_t e = d.find_last_not_of(' ');
    d = (e == std::string_view::npos) ? std::string_view() : d.substr(0, e + 1);
    return copy_value(d, buf, size);
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file) {
    if (!section || !key) return def;
    auto parsed = load(file);
    const Section* s = find_section(*parsed, section);
    const std::string* v = s ? find_value(*s, key) : nullptr;
    if (!v) return def;
    std::string_view t = unquote(*v);
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) negative = t[i++] == '-';
    long long n = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        n = n * 10 + (t[i] - '0');
        if (n > (long long)INT_MAX + 1) n = (long long)INT_MAX + 1;
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return int(n);
}

namespace {

bool has_line_break(const char* s) {
    return s && std::strpbrk(s, "\r\n") != nullptr;
}

// Holds an exclusive flock on a directory while a profile file in it is
// rewritten, so that writers in several processes do not lose each
// other's changes.
class DirLock {
public:
    explicit DirLock(const fs::path& dir) : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0)
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
    }
    ~DirLock() {
        if (fd_ >= 0) close(fd_);
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

private:
    int fd_;
};

// The new text of a profile file after one change; nullopt when nothing
// changes.
std::optional<std::string> edit(std::string_view text, const char* section, const char* key, const char* value) {
    std::vector<std::string_view> lines = split_lines(text);
    const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string want_section = lower_ascii(trim(section));

    // The first matching section: [begin, end) are its lines after the header.
    std::size_t header = lines.size(), begin = 0, end = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineView v = classify(lines[i]);
        if (v.kind != LineView::kSection) continue;
        if (header == lines.size()) {
            if (lower_ascii(v.name) == want_section) {
                header = i;
                begin = i + 1;
                end = lines.size();
            }
        } else {
            end = i;
            break;
        }
    }

    std::size_t remove_from = 0, remove_to = 0;  // lines to drop
    std::optional<std::size_t> replace_at, insert_at;
    std::string new_line;
    if (key) new_line = std::string(trim(key)) + "=" + (value ? std::string(value) : std::string());

    if (!key) {  // remove the section
        if (header == lines.size()) return std::nullopt;
        remove_from = header;
        remove_to = end;
    } else {
        std::optional<std::size_t> found;
        const std::string want_key = lower_ascii(trim(key));
        for (std::size_t i = begin; i < end && header != lines.size(); ++i) {
            LineView v = classify(lines[i]);
            if (v.kind == LineView::kEntry && lower_ascii(v.name) == want_key) {
                found = i;
                break;
            }
        }
        if (!value) {
            if (!found) return std::nullopt;
            remove_from = *found;
            remove_to = *found + 1;
        } else if (found) {
            replace_at = *found;
        } else if (header != lines.size()) {
            // after the last non-blank line of the section
            std::size_t at = end;
            while (at > begin && trim(lines[at - 1]).empty())
                --at;
            insert_at = at;
        }
    }

    std::string out;
    out.reserve(text.size() + new_line.size() + 64);
    auto put = [&](std::string_view line) {
        out.append(line);
        out.push_back('\n');
    };
    auto put_new = [&](std::string_view line) {
        out.append(line);
        out.append(eol);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (insert_at && *insert_at == i) put_new(new_line);
        if (i >= remove_from && i < remove_to) continue;
        if (replace_at && *replace_at == i) {
            // keep this line's own ending
            put_new(new_line);
            if (eol == "\n" && !lines[i].empty() && lines[i].back() == '\r') {
                out.pop_back();
                out.append("\r\n");
            }
            continue;
        }
        put(lines[i]);
    }
    if (insert_at && *insert_at == lines.size()) put_new(new_line);
    if (key && value && header == lines.size()) {
        put_new("[" + std::string(trim(section)) + "]");
        put_new(new_line);
    }
    return out;
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
    if (!section || !file || !*file) return false;
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return false;
    if (std::strchr(section, ']') || trim(section).empty()) return false;
    if (key) {
        std::string_view k = trim(key);
        if (k.empty() || k.find('=') != std::string_view::npos || k[0] == ';' || k[0] == '[') return false;
    }

    fs::path target = existing_profile(file);
    if (target.empty()) target = in_windows_directory(file);
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        // lock the directory of the file the link points to
        fs::path real = fs::canonical(target, ec);
        if (!ec) target = real;
    }
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::create_directories(dir, ec);
    if (target.parent_path().empty()) target = dir / target;

    std::lock_guard<std::mutex> process_lock(cache_mutex);
    DirLock dir_lock(dir);
    std::string text;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        std::optional<std::string> old = detail::read_plain_file(target);
        if (!old) return false;  // unreadable or too large: never replace it
        text = std::move(*old);
    } else if (errno != ENOENT) {
        return false;
    }
    std::optional<std::string> changed = edit(text, section, key, value);
    if (!changed) return true;
    bool ok = replace_file(target, *changed);
    cache = Cache{};
    return ok;
}

int GetProfileString(const char* section, const char* key, const char* def, char* buf, int size) {
    return GetPrivateProfileString(section, key, def, buf, size, "WIN.INI");
}

int GetProfileInt(const char* section, const char* key, int def) {
    return GetPrivateProfileInt(section, key, def, "WIN.INI");
}

bool WriteProfileString(const char* section, const char* key, const char* value) {
    return WritePrivateProfileString(section, key, value, "WIN.INI");
}

}  // namespace win
