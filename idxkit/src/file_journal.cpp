// The rollback journal of an index file (see file_journal.h).
//
// Journal layout (little-endian): a header of 40 bytes ("TVIXJRN1", the
// file's old length, its new length, the record count, the unit size, the
// file's inode number), then per record its position (8 bytes), the
// length of the old image (4), 4 bytes zero and the old image itself; last
// a checksum (8) of all that precedes.
#include "file_journal.h"

#include <tarvello/idxkit/file.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace idxkit_detail {

namespace {

constexpr char kMagic[8] = {'T', 'V', 'I', 'X', 'J', 'R', 'N', '1'};
constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kRecordHead = 16;

std::uint64_t hash_bytes(const unsigned char* p, std::size_t n, std::uint64_t h = 14695981039346656037ull) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

void put_u64(std::vector<unsigned char>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

void put_u32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

std::uint64_t get_u64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Moves count bytes at position through pread or pwrite, going on after a
// short or interrupted call: true when all of them moved.
template <class Call, class Byte>
bool all_bytes(Call call, int fd, long position, Byte* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t moved = call(fd, bytes + done, count - done, position + static_cast<long>(done));
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) return false;
        done += static_cast<std::size_t>(moved);
    }
    return true;
}

bool read_full(int fd, long position, unsigned char* out, std::size_t count) {
    return all_bytes(::pread, fd, position, out, count);
}

bool write_full(int fd, long position, const unsigned char* in, std::size_t count) {
    return all_bytes(::pwrite, fd, position, in, count);
}

long file_size(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// The file's inode number: a journal names the file it belongs to.
std::uint64_t file_identity(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
}

// Syncs the directory that holds name, so that a file made or removed in
// it stays made or removed after a power loss.
bool sync_directory(const std::string& name) {
    return ::sync_directory_of(name.c_str()) == 0;
}

// One record of a journal read back.
struct Record {
    long position;
    std::uint32_t old_len;
    const unsigned char* old_image;
};

// Parses a whole journal: false when it is incomplete or damaged.
bool parse(const std::vector<unsigned char>& j, long& old_size, std::vector<Record>& records) {
    if (j.size() < kHeaderBytes + 8 || std::memcmp(j.data(), kMagic, 8) != 0) return false;
    const std::size_t body = j.size() - 8;
    if (hash_bytes(j.data(), body) != get_u64(j.data() + body)) return false;
    old_size = static_cast<long>(get_u64(j.data() + 8));
    const std::uint32_t count = get_u32(j.data() + 24);
    if (old_size < 0) return false;
    std::size_t at = kHeaderBytes;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (body - at < kRecordHead) return false;
        Record r;
        r.position = static_cast<long>(get_u64(j.data() + at));
        r.old_len = get_u32(j.data() + at + 8);
        at += kRecordHead;
        if (r.position < 0 || r.old_len > FileJournal::kUnit || body - at < r.old_len) return false;
        r.old_image = j.data() + at;
        at += r.old_len;
        records.push_back(r);
    }
    return at == body;
}

// Puts the old images of records back into fd and gives it old_size bytes;
// synced. True when all of it worked.
bool roll_back(int fd, long old_size, const std::vector<Record>& records) {
    bool ok = true;
    for (const Record& r : records)
        if (r.old_len && !write_full(fd, r.position, r.old_image, r.old_len)) ok = false;
    if (ok && file_size(fd) != old_size && ::ftruncate(fd, old_size) != 0) ok = false;
    return ok && ::fdatasync(fd) == 0;
}

// Settles the journal jfd (locked, still linked as jname) of the file fd.
int settle(int fd, int jfd, const std::string& jname) {
    const long size = file_size(jfd);
    if (size < 0) return -1;
    std::vector<unsigned char> j(static_cast<std::size_t>(size));
    if (size > 0 && !read_full(jfd, 0, j.data(), j.size())) return -1;
    long old_size = 0;
    std::vector<Record> records;
    // A whole journal belongs to a change that did not finish: its old
    // images go back. Without a whole journal the file was never written
    // after it.
    // A journal of another file of this name (one renamed over it since) is
    // only removed.
    if (parse(j, old_size, records) && get_u64(j.data() + 32) == file_identity(fd) && !roll_back(fd, old_size, records))
        return -1;
    if (::unlink(jname.c_str()) != 0 && errno != ENOENT) return -1;
    sync_directory(jname);
    return 0;
}

// Opens and locks the journal jname (creating it with create): the handle,
// or -1 (errno ENOENT when there is none and create is false). Waits while
// another program holds it; a journal removed meanwhile is opened anew.
int open_locked(const std::string& jname, bool create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int jfd = ::open(jname.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
        if (jfd < 0) return -1;
        int r;
        do
            r = ::flock(jfd, LOCK_EX);
        while (r != 0 && errno == EINTR);
        struct stat st;
        if (r == 0 && ::fstat(jfd, &st) == 0 && st.st_nlink > 0) return jfd;
        ::close(jfd);
        if (r != 0) return -1;
    }
    errno = EBUSY;
    return -1;
}

}  // namespace

std::string FileJournal::journal_name(const char* name) {
    return std::string(name ? name : "") + "-idxjournal";
}

int FileJournal::recover(int fd, const char* name) {
    const std::string jname = journal_name(name);
    const int jfd = open_locked(jname, false);
    if (jfd < 0) return errno == ENOENT ? 0 : -1;
    const int r = settle(fd, jfd, jname);
    ::close(jfd);
    return r;
}

int FileJournal::begin() {
    if (active_) return 0;
    const long size = file_size(file_.handle());
    if (size < 0) return -1;
    old_size_ = size_ = low_size_ = size;
    active_ = true;
    return 0;
}

int FileJournal::old_bytes(long position, unsigned char* out, unsigned count) const {
    const long limit = std::min(low_size_, old_size_);
    const long real = std::clamp(limit - position, 0L, static_cast<long>(count));
    if (real > 0 && !read_full(file_.handle(), position, out, static_cast<std::size_t>(real))) return -1;
    std::memset(out + real, 0, count - static_cast<unsigned>(real));
    return 0;
}

FileJournal::Unit* FileJournal::unit_for_write(long unit) {
    auto it = units_.find(unit);
    if (it != units_.end()) return it->second.get();
    std::unique_ptr<Unit> u(new (std::nothrow) Unit);
    if (!u) return nullptr;
    // The file's old bytes, then the unit as it reads now: zero from where a
    // shortening cut it.
    const long position = unit * static_cast<long>(kUnit);
    const long real = std::clamp(old_size_ - position, 0L, static_cast<long>(kUnit));
    if (real > 0 && !read_full(file_.handle(), position, u->old, static_cast<std::size_t>(real))) return nullptr;
    std::memcpy(u->bytes, u->old, static_cast<std::size_t>(real));
    const long kept = std::clamp(std::min(low_size_, old_size_) - position, 0L, static_cast<long>(kUnit));
    std::memset(u->bytes + kept, 0, kUnit - static_cast<std::size_t>(kept));
    Unit* raw = u.get();
    units_.emplace(unit, std::move(u));
    return raw;
}

long FileJournal::write(long position, const char* buffer, unsigned count) {
    if (position < 0 || begin()) return -1;
    unsigned done = 0;
    while (done < count) {
        const long at = position + done;
        Unit* u = unit_for_write(at / kUnit);
        if (!u) return -1;
        const unsigned offset = static_cast<unsigned>(at % kUnit);
        const unsigned n = std::min(kUnit - offset, count - done);
        std::memcpy(u->bytes + offset, buffer + done, n);
        done += n;
    }
    size_ = std::max(size_, position + static_cast<long>(count));
    return count;
}

long FileJournal::read(long position, char* buffer, unsigned count) {
    if (position < 0) return -1;
    const unsigned avail = static_cast<unsigned>(std::clamp(size_ - position, 0L, static_cast<long>(count)));
    unsigned char* out = reinterpret_cast<unsigned char*>(buffer);
    if (old_bytes(position, out, avail)) return -1;
    if (avail == 0) return 0;
    for (long unit = position / kUnit; unit <= (position + avail - 1) / kUnit; ++unit) {
        auto it = units_.find(unit);
        if (it == units_.end()) continue;
        const long from = std::max(position, unit * static_cast<long>(kUnit));
        const long to = std::min(position + static_cast<long>(avail), (unit + 1) * static_cast<long>(kUnit));
        std::memcpy(out + (from - position), it->second->bytes + (from - unit * kUnit),
                    static_cast<std::size_t>(to - from));
    }
    return avail;
}

int FileJournal::set_length(long length) {
    if (length < 0 || begin()) return -1;
    if (length < size_) {
        for (auto it = units_.begin(); it != units_.end();) {
            const long start = it->first * static_cast<long>(kUnit);
            if (start >= length) {
                it = units_.erase(it);
                continue;
            }
            if (start + static_cast<long>(kUnit) > length)
                std::memset(it->second->bytes + (length - start), 0, static_cast<std::size_t>(start + kUnit - length));
            ++it;
        }
        low_size_ = std::min(low_size_, length);
    }
    size_ = length;
    return 0;
}

void FileJournal::discard() {
    units_.clear();
    active_ = false;
}

int FileJournal::commit() {
    if (!active_) return 0;
    const int fd = file_.handle();
    // Bytes between the shortest and the new length read as zero now:
    // they are written like any other change.
    const long kept_old = std::min(old_size_, size_);
    for (long unit = low_size_ / kUnit; unit * static_cast<long>(kUnit) < kept_old; ++unit)
        if (!unit_for_write(unit)) return -1;
    if (units_.empty() && size_ == old_size_) {
        active_ = false;
        return 0;
    }
    std::vector<long> order;
    order.reserve(units_.size());
    for (const auto& entry : units_)
        order.push_back(entry.first);
    std::sort(order.begin(), order.end());

    // The journal: the old image of every unit written or cut off.
    std::vector<unsigned char> j(kMagic, kMagic + 8);
    put_u64(j, static_cast<std::uint64_t>(old_size_));
    put_u64(j, static_cast<std::uint64_t>(size_));
    const std::size_t count_at = j.size();
    put_u32(j, 0);
    put_u32(j, kUnit);
    put_u64(j, file_identity(fd));
    j.resize(kHeaderBytes);
    std::uint32_t count = 0;
    auto add_record = [&](long position) {
        const unsigned old_len = static_cast<unsigned>(std::clamp(old_size_ - position, 0L, static_cast<long>(kUnit)));
        if (old_len == 0) return true;
        put_u64(j, static_cast<std::uint64_t>(position));
        put_u32(j, old_len);
        put_u32(j, 0);
        const std::size_t at = j.size();
        j.resize(at + old_len);
        ++count;
        const auto it = units_.find(position / kUnit);
        if (it == units_.end()) return read_full(fd, position, j.data() + at, old_len);
        std::memcpy(j.data() + at, it->second->old, old_len);
        return true;
    };
    for (long unit : order)
        if (!add_record(unit * static_cast<long>(kUnit))) return -1;
    for (long position = (size_ + kUnit - 1) / kUnit * kUnit; position < old_size_; position += kUnit)
        if (!add_record(position)) return -1;
    for (int i = 0; i < 4; ++i)
        j[count_at + i] = static_cast<unsigned char>(count >> (8 * i));
    put_u64(j, hash_bytes(j.data(), j.size()));

    const std::string jname = journal_name(file_.ptr());
    const int jfd = open_locked(jname, true);
    if (jfd < 0) return -1;
    bool ok = true;
    if (file_size(jfd) > 0) {
        // A journal of a program that stopped while committing: its change
        // is settled first, and the journal made anew.
        ok = settle(fd, jfd, jname) == 0;
        ::close(jfd);
        return ok ? commit() : -1;
    }
    ok = write_full(jfd, 0, j.data(), j.size()) && ::fdatasync(jfd) == 0 && sync_directory(jname);
    if (!ok) {
        ::unlink(jname.c_str());
        ::close(jfd);
        return -1;
    }
    // From here on the file changes: a failure puts the old images back.
    for (std::size_t i = 0; ok && i < order.size();) {
        std::size_t end = i + 1;
        while (end < order.size() && order[end] == order[end - 1] + 1 && end - i < 256)
            ++end;
        const long position = order[i] * static_cast<long>(kUnit);
        const long stop = std::min(size_, (order[end - 1] + 1) * static_cast<long>(kUnit));
        std::vector<unsigned char> run(static_cast<std::size_t>(stop - position));
        for (std::size_t k = i; k < end; ++k) {
            const long from = order[k] * static_cast<long>(kUnit) - position;
            std::memcpy(run.data() + from, units_[order[k]]->bytes,
                        static_cast<std::size_t>(std::min(static_cast<long>(kUnit), stop - position - from)));
        }
        ok = write_full(fd, position, run.data(), run.size());
        i = end;
    }
    if (ok && file_size(fd) != size_ && ::ftruncate(fd, size_) != 0) ok = false;
    if (ok && ::fdatasync(fd) != 0) ok = false;
    if (!ok) {
        long old_size = 0;
        std::vector<Record> records;
        if (parse(j, old_size, records) && roll_back(fd, old_size, records)) ::unlink(jname.c_str());
        ::close(jfd);
        return -1;
    }
    // The change is in the file once the journal's removal is on the disk
    // too (else a power loss could bring the journal back, and the next open
    // would take the change back).
    ok = ::unlink(jname.c_str()) == 0 && sync_directory(jname);
    ::close(jfd);
    if (!ok) return -1;
    units_.clear();
    active_ = false;
    return 0;
}

}  // namespace idxkit_detail
