// The steps of the open, seek and build commands that the formats share:
// the open check, the seek report, and the add loop and report of a build.
#pragma once

#include "dbf_reader.h"
#include "format.h"
#include "walk.h"

#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/results.h>
#include <tarvello/idxkit/str.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Where a build writes: the target's name inside a fresh directory beside
// the target (same file system, so that the finished file can be renamed
// over the target, and the same base name, which MDX headers record). The
// target is replaced only by a complete file; a build that fails leaves the
// previous index as it was and nothing new.
class BuildFile {
public:
    BuildFile() = default;
    BuildFile(const BuildFile&) = delete;
    BuildFile& operator=(const BuildFile&) = delete;
    ~BuildFile() { discard(); }

    // Makes the directory: false with a message on err.
    bool make(const std::string& target, std::ostream& err) {
        namespace fs = std::filesystem;
        target_ = target;
        const fs::path t(target);
        const fs::path parent = t.parent_path().empty() ? fs::path(".") : t.parent_path();
        std::string pattern = (parent / ".idxtool-build-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            err << "idxtool: " << target << ": cannot make a working directory beside it (" << std::strerror(errno)
                << ")\n";
            return false;
        }
        dir_ = pattern;
        path_ = (fs::path(dir_) / t.filename()).string();
        return true;
    }
    // The file the build writes.
    const std::string& path() const { return path_; }
    // Puts the finished file on the disk and renames it over the target.
    // Exit code: 0, or 2 with "writing failed" on err.
    int commit(std::ostream& err) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        bool ok = fd >= 0 && ::fsync(fd) == 0;
        if (fd >= 0) ::close(fd);
        if (ok && std::rename(path_.c_str(), target_.c_str()) != 0) ok = false;
        // The new name stays after a power loss only once the directory is on
        // the disk.
        if (ok && sync_directory_of(target_.c_str()) != 0) ok = false;
        if (!ok) {
            err << "idxtool: " << target_ << ": writing failed\n";
            return 2;
        }
        path_.clear();
        discard();
        return 0;
    }

private:
    void discard() {
        if (dir_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }

    std::string target_;
    std::string dir_;
    std::string path_;
};

// True when index opened; otherwise false with "cannot open as WHAT" on err.
template <class Index>
bool opened(const Index& index, const std::string& path, const char* what, std::ostream& err) {
    if (index.open_ok) return true;
    err << "idxtool: " << path << ": cannot open as " << what << "\n";
    return false;
}

// The key bytes of the cursor's current entry (key_length() bytes at key()
// + key_offset).
template <class Cursor>
std::string current_key(const Cursor& cursor, std::size_t key_offset) {
    return std::string(cursor.key() + key_offset, static_cast<std::size_t>(cursor.key_length()));
}

// The text stored at offset `at` of an index file (a key expression or a
// condition: up to 256 bytes, ended by a zero byte), as printable_key
// shows it.
inline std::string stored_text(File& file, long at) {
    char text[257] = {};
    file.read_at(at, text, 256);
    return printable_key(text, std::char_traits<char>::length(text));
}

// The first steps of the check command over a checker of one-key indexes,
// check(name, fault, stats) (ndx_check, ntx_check): exit code 2 when the
// file cannot be read, 1 with the fault on out; -1 when the file is sound,
// and the caller reports what stats saw.
template <class Stats>
int check_one_key(int (*check)(const char*, std::string&, Stats*), const std::string& path, Stats& stats,
                  std::ostream& out, std::ostream& err) {
    std::string fault;
    const int r = check(path.c_str(), fault, &stats);
    if (r == idxkit::result::kCheckFault) {
        out << path << ": " << fault << "\n";
        return 1;
    }
    if (r != idxkit::result::kOk) {
        err << "idxtool: " << path << ": cannot read the file\n";
        return 2;
    }
    return -1;
}

// The second part of check --dbf: the walk of the format in compare_only
// mode, every record expected when the index leaves none out. Exit code of
// the walk (0, 1 with the differences on err, 2).
template <class Walk>
int compare_with_records(Walk walk, const std::string& path, const ToolOptions& o, bool leaves_records_out,
                         std::ostream& out, std::ostream& err) {
    ToolOptions compare = o;
    compare.compare_only = true;
    compare.every_record = !leaves_records_out;
    const int r = walk(path, compare, out, err);
    if (r == 1) out << path << ": the entries differ from the records of " << o.dbf << "\n";
    return r;
}

// Seeks key with cursor.seek(StrSpan) and reports where it leads: "found" or
// "not found, next" with the record and current_key() there. Exit code: 0
// found, 1 not found, 2 the tree could not be read.
// With printable (the default), current_key() is bytes shown as
// printable_key does; otherwise text shown as it is.
template <class Cursor, class CurrentKey>
int seek_report(Cursor& cursor, const std::string& path, const std::string& key, CurrentKey current_key,
                std::ostream& out, std::ostream& err, bool printable = true) {
    const int r = cursor.seek(StrSpan(key.data(), static_cast<unsigned>(key.size())));
    if (r < 0) {
        err << "idxtool: " << path << ": cannot read the tree\n";
        report_fault(cursor, path, err);
        return 2;
    }
    if (cursor.eof()) {
        out << "not found (behind the last key)\n";
        return 1;
    }
    const std::string here = current_key();
    const bool found = r == idxkit::result::kFound;
    out << (found ? "found" : "not found, next") << "\t" << cursor.recno() << "\t"
        << (printable ? printable_key(here.data(), here.size()) : here) << "\n";
    return found ? 0 : 1;
}

// True when a new index's key length lies in 1 to max; otherwise false with
// a message on err.
inline bool key_length_fits(unsigned key_len, unsigned max, std::ostream& err) {
    if (key_len >= 1 && key_len <= max) return true;
    err << "idxtool: key length " << key_len << " outside 1 to " << max << "\n";
    return false;
}

// The message of a failed create: answers exit code 2.
inline int create_failed(const std::string& path, int code, std::ostream& err) {
    err << "idxtool: " << path << ": cannot create (" << code << ")\n";
    return 2;
}

// Adds record_key of every record of dbf to target through add(StrSpan,
// recno). With o.unique, a record whose key the index holds already is
// left out and counts in skipped; a success counts in added. Exit code: 0,
// or 2 with a message when a record cannot be read or an add fails.
template <class Target>
int add_records(Target& target, DbfReader& dbf, const std::vector<int>& fields, const ToolOptions& o,
                const RecordKey& record_key, long& added, long& skipped, std::ostream& err) {
    const auto left_out = [&o](int r) { return o.unique && r == idxkit::result::unique_key_present(Target::format); };
    std::string key;
    for (long recno = 1; recno <= dbf.records(); ++recno) {
        if (!record_key(dbf, recno, fields, key)) {
            err << "idxtool: " << o.dbf << ": cannot read record " << recno << "\n";
            return 2;
        }
        const int r = target.add(StrSpan(key.data(), static_cast<unsigned>(key.size())), recno);
        if (left_out(r)) {
            ++skipped;
        } else if (r) {
            err << "idxtool: adding record " << recno << " failed (" << r << ")\n";
            return 2;
        } else {
            ++added;
        }
    }
    return 0;
}

// Closes the built index, renames it over the target and reports "PATH:
// WHAT N entries" with the records left out. Exit code: 0, or 2 when writing
// failed.
template <class Index>
int close_built(Index& index, BuildFile& built, const std::string& path, const std::string& what, long added,
                long skipped, std::ostream& out, std::ostream& err) {
    if (index.close()) {
        err << "idxtool: " << path << ": writing failed\n";
        return 2;
    }
    if (int r = built.commit(err)) return r;
    out << path << ": " << what << added << " entries";
    if (skipped) out << ", " << skipped << " records with a key already present left out (unique)";
    out << "\n";
    return 0;
}

// The build of an index of one key (NDX, NTX) over the fields of dbf, in a
// BuildFile: create(file) makes the empty index (Index::create with the key
// length and kind the format needs; its result), then every record's
// record_key is added, a key already present in a unique index left out. opens_as names the format when the new file does not open.
// Exit code: 0, or 2 with a message.
template <class Index, class Create>
int build_one_key_with(const std::string& path, DbfReader& dbf, const std::vector<int>& fields, const ToolOptions& o,
                       Create create, const RecordKey& record_key, const char* opens_as, std::ostream& out,
                       std::ostream& err) {
    BuildFile built;
    if (!built.make(path, err)) return 2;
    if (int r = create(built.path())) return create_failed(path, r, err);
    Index index(built.path().c_str());
    if (!opened(index, path, opens_as, err)) return 2;
    // The new file replaces the target only whole: it needs no journal.
    index.set_journal(false);
    long added = 0, skipped = 0;
    if (add_records(index, dbf, fields, o, record_key, added, skipped, err)) return 2;
    return close_built(index, built, path, "", added, skipped, out, err);
}

// The same for a key of character fields of key length 1 to max_len.
template <class Index>
int build_one_key(const std::string& path, DbfReader& dbf, const std::vector<int>& fields, const ToolOptions& o,
                  unsigned max_len, const RecordKey& record_key, const char* opens_as, std::ostream& out,
                  std::ostream& err) {
    const unsigned key_len = dbf.key_length(fields);
    if (!key_length_fits(key_len, max_len, err)) return 2;
    const auto create = [&](const std::string& file) {
        return Index::create(file.c_str(), static_cast<int>(key_len), o.unique, o.field.c_str());
    };
    return build_one_key_with<Index>(path, dbf, fields, o, create, record_key, opens_as, out, err);
}
