// Files and file names on POSIX calls.
#include <tarvello/idxkit/file.h>

#include "file_journal.h"
#include "str_fit.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Start of the last component: one past the last "/", 0 without one.
unsigned last_component(const char* name, unsigned n) {
    // Scans from the end, so "a/b" gives 2; a name ending in "/" gives n, meaning an empty last
    // component.
    for (unsigned i = n; i > 0; --i) {
        if (name[i - 1] == '/') return i;
    }
    return 0;
}

// Position of the extension's dot: the first dot of the last component;
// n when it has none.
unsigned extension_dot(const char* name, unsigned n) {
    // Starting at the last component keeps dots in directory names out: in "x.d/a.b.c" the dot
    // after "a" is found.
    for (unsigned i = last_component(name, n); i < n; ++i) {
        if (name[i] == '.') return i;
    }
    return n;
}

// Any stat failure counts as absence, including a link whose target is gone or a directory that
// may not be searched.
bool exists(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0;
}

// Folds ASCII letters only; all other bytes must match exactly, whatever the locale.
bool same_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (!ca) return true;
    }
}

}  // namespace

// ---------------------------------------------------------------- FileName

int FileName::assign(const char* text) {
    if (Str::assign(text) != 0) return -1;
    return null_ensure();
}

// Without replace, a name that already has a dot in its last component stays as it is. With it,
// everything from the first dot goes, so "a.b.c" with "idx" or ".idx" becomes "a.idx". A null ext
// leaves just the dot at the end.
int FileName::extension(const char* ext, int replace) {
    unsigned n = len();
    unsigned dot = extension_dot(ptr(), n);
    if (dot < n && !replace) return 0;
    if (set_len(dot) != 0) return -1;
    if (!ext) ext = "";
    if (*ext == '.') ++ext;
    if (add(StrOneChar('.')) != 0 || add(StrText(ext)) != 0) return -1;
    return null_ensure();
}

int FileName::path(const char* dir) {
    if (!dir || !*dir) return 0;
    unsigned dn = static_cast<unsigned>(strnlen(dir, max_length));
    // Counts the slashes meeting at the joint, so that exactly one remains: "a" and "b" gain one,
    // "a/" and "/b" lose one by shortening dir, and a count of one needs no change. The missing
    // slash goes in first because dir is then inserted in front of it.
    int seams = (dir[dn - 1] == '/') + (len() > 0 && ptr()[0] == '/');
    if (seams == 0 && insert(StrOneChar('/'), 0) != 0) return -1;
    if (seams == 2) --dn;
    int result = insert(StrSpan(dir, dn), 0);
    if (null_ensure() != 0) return -1;
    return result;
}

int FileName::piece(Str& result, int with_path, int with_extension) const {
    unsigned n = len();
    if (n == 0) {
        result.set_len(0);
        return 0;
    }
    const char* p = ptr();
    // The two flags pick the ends of the span independently: for "d/a.b", neither flag gives "a",
    // with_path alone "d/a" and with_extension alone "a.b".
    unsigned start = with_path ? 0 : last_component(p, n);
    unsigned end = with_extension ? n : extension_dot(p, n);
    int r = result.assign(StrSpan(p + start, end - start));
    result.trim();
    return r;
}

// Cuts at the last dot, unlike extension() and piece(), which split at the first: "a.b.c" becomes
// "a.b". Reaching a "/" first means the last component has no dot and the name is left alone.
void FileName::remove_extension() {
    unsigned n = len();
    char* p = ptr();
    for (unsigned i = n; i > 0; --i) {
        if (p[i - 1] == '/') return;
        if (p[i - 1] == '.') {
            p[i - 1] = 0;
            set_len(i - 1);
            null_ensure();
            return;
        }
    }
}

// Finds a file whose name differs only in letter case and takes over the spelling on disk. Only
// the last component is matched this way; the directory part must already be right. On -1 from the
// search the name is unchanged.
int FileName::resolve_existing() {
    if (len() == 0) return -1;
    if (exists(ptr())) return 0;
    unsigned n = len();
    unsigned base = last_component(ptr(), n);
    if (base == n) return -1;
    std::string dir(ptr(), base);
    std::string wanted(ptr() + base, n - base);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return -1;
    std::string best;
    while (struct dirent* e = ::readdir(d)) {
        // Of several matches the smallest in byte order wins, so the choice does not depend on the
        // order readdir delivers: "Data.idx" is taken before "data.idx".
        if (same_ignoring_case(e->d_name, wanted.c_str()) && (best.empty() || best > e->d_name)) best = e->d_name;
    }
    ::closedir(d);
    if (best.empty()) return -1;
    std::string full = dir + best;
    if (!exists(full.c_str())) return -1;
    return assign(full.c_str()) == 0 ? 0 : -1;
}

// ----------------------------------------------------- the journal setting

namespace {

std::atomic<int> journal_setting{-1};  // -1: not yet read from the environment

}  // namespace

// Journaling is on unless the variable is exactly "off" or "0". The environment is read only while
// the setting is still -1, so a value stored earlier by set_journal_default() takes precedence.
bool idxkit::journal_default() {
    int v = journal_setting.load(std::memory_order_relaxed);
    if (v < 0) {
        const char* env = std::getenv("IDXKIT_JOURNAL");
        v = env && (std::strcmp(env, "off") == 0 || std::strcmp(env, "0") == 0) ? 0 : 1;
        journal_setting.store(v, std::memory_order_relaxed);
    }
    return v != 0;
}

void idxkit::set_journal_default(bool on) {
    journal_setting.store(on ? 1 : 0, std::memory_order_relaxed);
}

int sync_directory_of(const char* name) {
    std::string n(name ? name : "");
    const std::size_t slash = n.rfind('/');
    // "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current directory.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : n.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    const int rc = ::fsync(fd);
    ::close(fd);
    return rc == 0 ? 0 : -1;
}

// -------------------------------------------------------------------- File

File::~File() {
    // Must come before the delete, since close() commits held changes through journal_. A failure
    // is lost here; callers that need to know of it must call close() themselves.
    close();
    delete journal_;
}

void File::drop_journal() {
    if (journal_) journal_->discard();
}

int File::set_journal(bool on) {
    int r = 0;
    // Held changes must reach the file before direct writes begin, because read_at() keeps
    // answering from an active journal while write_at() would go past it.
    if (!on && journal_on_) r = commit();
    journal_on_ = on;
    return r;
}

int File::commit() {
    // A failure sticks: nothing more is committed or written until open(), create() or close()
    // clears the flag, so a change missing one of its writes cannot reach the file as if it were
    // whole.
    if (failed_) return -1;
    if (!journal_ || !journal_->active()) return 0;
    if (journal_->commit() != 0) {
        failed_ = true;
        return -1;
    }
    return 0;
}

int File::sync() {
    if (handle_ < 0) return -1;
    if (commit() != 0) return -1;
    // Needed even when commit() had nothing to do, since writes made with journaling off went
    // straight to the file.
    return ::fsync(handle_) == 0 ? 0 : -1;
}

int File::open() {
    remove_on_close_ = 0;
    // A handle still open would be lost: it is closed (its file is kept).
    if (handle_ >= 0) {
        ::close(handle_);
        handle_ = -1;
    }
    if (len() == 0 || null_ensure() != 0) return open_failed;
    // The result can be ignored: when nothing matches, the name stays as given and the open below
    // reports the failure.
    resolve_existing();
    read_only_ = false;
    failed_ = false;
    // Changes still held for the earlier handle are dropped, not committed; otherwise they would
    // be laid over the newly opened file.
    drop_journal();
    handle_ = ::open(ptr(), O_RDWR | O_CLOEXEC);
    // Only a refusal of write access leads to the read-only attempt; a missing file fails at once.
    // write_at() and set_file_len() then refuse changes.
    if (handle_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        handle_ = ::open(ptr(), O_RDONLY | O_CLOEXEC);
        read_only_ = handle_ >= 0;
    }
    if (handle_ < 0) return handle_ = -1, open_failed;
    // A change that a program left half made is taken back before the
    // first read; a file that cannot be put back is not opened.
    if (idxkit_detail::FileJournal::recover(handle_, ptr()) != 0) {
        ::close(handle_);
        handle_ = -1;
        return open_failed;
    }
    return 0;
}

int File::create() {
    // Unlike open(), this commits what the earlier handle still holds, and gives up before
    // truncating anything if that fails.
    if (close() != 0) return -1;
    if (len() == 0 || null_ensure() != 0) return create_failed;
    read_only_ = false;
    failed_ = false;
    drop_journal();
    handle_ = ::open(ptr(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return handle_ < 0 ? (handle_ = -1, create_failed) : 0;
}

int File::close() {
    if (handle_ < 0) return 0;
    // What a failed call left unwritten is never written later.
    bool failed = failed_ || commit() != 0;
    drop_journal();
    failed_ = false;
    int rc = ::close(handle_);
    // The handle is given up even if the system's close failed, so it is never closed twice.
    handle_ = -1;
    if (rc != 0 || failed) return -1;
    if (remove_on_close_) {
        remove_on_close_ = 0;
        if (::unlink(ptr()) != 0) return -1;
    }
    return 0;
}

// Returns the bytes read, fewer than count at the end of the file, or -1 on an error even if some
// bytes had already arrived. While a change is held the journal answers, so callers see their own
// uncommitted writes.
long File::read_at(long position, char* buffer, unsigned count) {
    long done = 0;
    if (journal_ && journal_->active()) {
        done = journal_->read(position, buffer, count);
        if (trace_) trace_->reached(false, position, count, done);
        return done;
    }
    while (done < static_cast<long>(count)) {
        ssize_t got = ::pread(handle_, buffer + done, count - done, position + done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            done = -1;
            break;
        }
        if (got == 0) break;
        done += got;
    }
    if (trace_) trace_->reached(false, position, count, done);
    return done;
}

long File::write_at(long position, const char* buffer, unsigned count) {
    long done = 0;
    if (handle_ < 0 || read_only_) {
        // Refused as the system would refuse it; nothing was changed.
        if (trace_) trace_->reached(true, position, count, -1);
        return -1;
    }
    if (failed_) {
        done = -1;
    } else if (journal_on_) {
        if (!journal_) journal_ = new (std::nothrow) idxkit_detail::FileJournal(*this);
        done = journal_ ? journal_->write(position, buffer, count) : -1;
        // A write of nothing is not a change: it only proves the handle.
    } else if (count == 0 && ::pwrite(handle_, buffer, 0, position) < 0) {
        // A write of nothing still asks the system, so that a bad handle fails.
        done = -1;
    }
    // Runs only for direct writes; a journaled write is already complete or failed. A short pwrite
    // is continued: 300 of 512 bytes written leaves 212 to go at position + 300.
    while (!journal_on_ && done >= 0 && done < static_cast<long>(count)) {
        ssize_t put = ::pwrite(handle_, buffer + done, count - done, position + done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            done = done ? done : -1;
            break;
        }
        done += put;
    }
    // A partial write counts as a failure too, which makes a later commit() refuse. The refusal at
    // the top does not set the flag, as nothing was attempted.
    if (done != static_cast<long>(count)) failed_ = true;
    if (trace_) trace_->reached(true, position, count, done);
    return done;
}

// The buffer's current length says how much to read, and a short read is an error. A negative
// position succeeds without touching the buffer.
int File::read(long position, Str& buffer) {
    if (position < 0) return 0;
    unsigned n = buffer.len();
    return read_at(position, buffer.ptr(), n) == static_cast<long>(n) ? 0 : -1;
}

// Here a short read succeeds: *count comes back as the number of bytes obtained, 0 at the end of
// the file. It is also lowered first if the buffer cannot take the length asked for.
int File::read(long position, Str& buffer, unsigned* count) {
    if (position < 0) return 0;
    if (handle_ < 0) return -1;
    idxkit_detail::set_len_fit(buffer, *count);
    if (buffer.len() < *count) *count = buffer.len();
    long got = read_at(position, buffer.ptr(), *count);
    if (got == static_cast<long>(*count)) return 0;
    if (got < 0) return -1;
    *count = static_cast<unsigned>(got);
    buffer.set_len(*count);
    // When the buffer stays longer than the data, a zero byte marks where the data ends.
    if (buffer.len() > *count) buffer.ptr()[*count] = 0;
    return 0;
}

int File::write(long position, const Str& buffer) {
    if (position < 0) return 0;
    unsigned n = buffer.len();
    return write_at(position, buffer.ptr(), n) == static_cast<long>(n) ? 0 : -1;
}

int File::read_error() {
    return -1;
}

long File::file_len() {
    struct stat st;
    if (handle_ < 0) return -1;
    // While a change is held, fstat would still report the length from before it.
    if (journal_ && journal_->active()) return journal_->length();
    if (::fstat(handle_, &st) != 0) return -1;
    return static_cast<long>(st.st_size);
}

int File::set_file_len(long length) {
    if (handle_ < 0 || length < 0 || read_only_) return -1;
    if (failed_) return -1;
    int rc;
    if (journal_on_) {
        if (!journal_) journal_ = new (std::nothrow) idxkit_detail::FileJournal(*this);
        rc = journal_ ? journal_->set_length(length) : -1;
    } else {
        rc = ::ftruncate(handle_, length) == 0 ? 0 : -1;
    }
    if (rc != 0) failed_ = true;
    return rc;
}

int File::lock(long, long) {
    return 0;
}

int File::unlock(long, long) {
    return 0;
}

int File::remove() {
    if (close() != 0) return -1;
    if (len() == 0 || ::unlink(ptr()) != 0) return 1;
    return 0;
}

int File::rename(const FileName& new_name) {
    // The contents go to disk before the name changes, so the new name cannot outlast a crash
    // without its data.
    if (handle_ >= 0 && sync() != 0) {
        close();
        return -1;
    }
    if (close() != 0) return -1;
    FileName target;
    if (target.assign(new_name) != 0 || target.null_ensure() != 0) return -1;
    if (len() == 0 || target.len() == 0) return create_failed;
    // As on the file systems the index files come from, a rename never
    // replaces an existing file.
    int rc = ::renameat2(AT_FDCWD, ptr(), AT_FDCWD, target.ptr(), RENAME_NOREPLACE);
    // The kernel or file system does not know the no-replace flag, so the target is checked by
    // hand before a plain rename.
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        if (exists(target.ptr())) return create_failed;
        rc = ::rename(ptr(), target.ptr());
    }
    if (rc != 0) return create_failed;
    // Moves only the name text through the base class; the other members of File stay as they are.
    static_cast<DBString&>(*this) = static_cast<DBString&&>(target);
    return sync_directory_of(ptr()) == 0 ? 0 : -1;
}

int File::temp(int remove_on_close) {
    if (remove_on_close) remove_on_close_ = 1;
    unsigned base = static_cast<unsigned>(std::time(nullptr) % 10000);
    // Successive numbers are tried, wrapping within four digits: from 9999 the next name is
    // TEMP0000.TMP.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "TEMP%04u", (base + attempt) % 10000);
        if (assign(name) != 0 || extension("TMP", 1) != 0) return -1;
        if (close() != 0) return -1;
        // Exclusive creation: an existing file of this name is never touched.
        read_only_ = false;
        handle_ = ::open(ptr(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle_ >= 0) return 0;
        handle_ = -1;
    }
    return create_failed;
}
