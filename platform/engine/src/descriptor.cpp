/*
 * Names, writes, checks and removes the small text files that describe a table's secondary
 * indexes. Writer and reader share one layout, a magic line followed by id, name and fields lines,
 * so a change on one side has to be made on the other. A write goes through a temporary file, a
 * sync, a rename and a sync of the directory. A read takes the three lines in whatever order, but
 * each exactly once, and fills its result only after the last check. No state is kept between
 * calls.
 */
#include "descriptor.h"

#include "fault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "types.h"

namespace engine::detail {

namespace {
constexpr const char* kMagic = "tarvello index descriptor 1";
constexpr size_t kMaxSize = 4096;

// Parses an unsigned decimal in lo..hi; a sign, a blank or empty text fails. At most six digits
// are taken, so v stays within 999999 and cannot overflow. out changes only on success.
bool number(const std::string& s, int lo, int hi, int& out) {
    if (s.empty() || s.size() > 6) return false;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}
// Syncs the directory that holds path.
bool sync_directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    // "/data/a.x03" gives "/data", "/a.x03" gives "/", and a bare "a.x03" gives the current
    // directory.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
}  // namespace

std::string descriptor_path(const std::string& base, int id) {
    // Id 3 becomes ".x03", 120 becomes ".x120", and kCompositeBase + 26 becomes ".xg1a".
    char ext[16];
    if (id > kCompositeBase)
        std::snprintf(ext, sizeof ext, ".xg%x", id - kCompositeBase);
    else
        std::snprintf(ext, sizeof ext, ".x%02d", id);
    return base + ext;
}

int write_descriptor(const std::string& base, const IndexDef& index) {
    std::string text = std::string(kMagic) + "\nid " + std::to_string(index.id) + "\nname " + index.name + "\nfields";
    for (int f : index.fields)
        text += " " + std::to_string(f);
    text += "\n";
    std::string path = descriptor_path(base, index.id);
    std::string tmp = path + ".tmp";
    // O_TRUNC clears what an interrupted write may have left under this name, and O_NOFOLLOW
    // refuses a symbolic link there.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return kErrNoAccessToDirectory;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The content reaches the disk before the name does, and the name before
    // the call answers: after a power loss the descriptor is whole or absent.
    ok = ok && ::fsync(fd) == 0;
    // close comes first in the expression so that the file is closed even when an earlier step
    // failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return kErrDiskFull;
    }
    return sync_directory(path) ? kOk : kErrDiskFull;
}

void remove_descriptor(const std::string& base, int id) {
    std::remove(descriptor_path(base, id).c_str());
}

bool descriptor_exists(const std::string& base, int id) {
    struct stat st {};
    return ::stat(descriptor_path(base, id).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int read_descriptor(const std::string& file, IndexDef& out) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return kErrFileNotFound;
    if (!S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMaxSize))
        return descriptor_corrupted(file, "no file of at most " + std::to_string(kMaxSize) + " bytes");
    std::ifstream in(file, std::ios::binary);
    if (!in) return kErrFileNotFound;
    std::string line;
    if (!std::getline(in, line) || line != kMagic) return descriptor_corrupted(file, "first line is no descriptor's");
    IndexDef d;
    bool have_id = false, have_name = false, have_fields = false;
    while (std::getline(in, line)) {
        size_t sp = line.find(' ');
        if (sp == std::string::npos) return descriptor_corrupted(file, "line \"" + line + "\" has no value");
        std::string key = line.substr(0, sp), rest = line.substr(sp + 1);
        if (key == "id" && !have_id) {
            // Composite numbers start one above kCompositeBase, so the base itself and the gap
            // between kMaxFields and it belong to no index.
            if (!number(rest, 1, kCompositeBase + kMaxComposite, d.id) || d.id == kCompositeBase ||
                (d.id > kMaxFields && d.id < kCompositeBase))
                return descriptor_corrupted(file, "id \"" + rest + "\" is no index number");
            have_id = true;
        } else if (key == "name" && !have_name) {
            if (!valid_field_name(rest)) return descriptor_corrupted(file, "name \"" + rest + "\" no index may have");
            d.name = rest;
            have_name = true;
        } else if (key == "fields" && !have_fields) {
            std::istringstream fs(rest);
            std::string tok;
            while (fs >> tok) {
                int f;
                if (!number(tok, 1, kMaxFields, f) || d.fields.size() >= static_cast<size_t>(kMaxKeyFields))
                    return descriptor_corrupted(file, "field list \"" + rest + "\"");
                d.fields.push_back(f);
            }
            if (d.fields.empty()) return descriptor_corrupted(file, "no fields");
            have_fields = true;
        } else {
            // A second id, name or fields line also ends up here, because its have_ flag is
            // already set.
            return descriptor_corrupted(file, "line \"" + key + "\" unknown or repeated");
        }
    }
    if (!have_id || !have_name || !have_fields) return descriptor_corrupted(file, "id, name or fields missing");
    // A single-field index carries the number of its field: id 3 goes only with "fields 3".
    if (d.id < kCompositeBase && (d.fields.size() != 1 || d.fields[0] != d.id))
        return descriptor_corrupted(file, "index " + std::to_string(d.id) + " not over its own field");
    // add_index writes a descriptor only after the index is built, so one that reads well stands
    // for a built index.
    d.built = true;
    out = std::move(d);
    return kOk;
}

}  // namespace engine::detail
