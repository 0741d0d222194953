#include "lockfile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <tarvello/platform/engine/engine.h>

namespace engine::detail {

namespace {
constexpr off_t kFileSize = 4096;
constexpr off_t kLockBase = 1024;  // lock bytes lie behind the mapped stamp

// The mapped stamps of this process, for the bus-error handler. An entry is
// taken (used) before its address is published and freed after the address
// is withdrawn; the handler only reads.
struct Slot {
    std::atomic<bool> used{false};
    std::atomic<void*> addr{nullptr};
    std::atomic<bool> broken{false};
};
constexpr int kSlots = 1024;
Slot g_slots[kSlots];
struct sigaction g_previous {};

// A bus error inside a mapped stamp means its file was cut short: a private
// zero page takes the lost page's place, so the access completes, and the
// owner repairs the file at its next use. Any other bus error goes to the
// handler that was there before, or ends the process as it would have.
void on_bus_error(int sig, siginfo_t* info, void* context) {
    auto* at = static_cast<char*>(info->si_addr);
    for (Slot& s : g_slots) {
        auto* base = static_cast<char*>(s.addr.load(std::memory_order_acquire));
        if (!base || at < base || at >= base + kFileSize) continue;
        if (mmap(base, kFileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == base) {
            s.broken.store(true, std::memory_order_release);
            return;
        }
        break;
    }
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) g_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(SIGBUS, &dfl, nullptr);
    if (info->si_code <= 0) raise(sig);  // sent, not a fault: the fault would not come again
}

void install_handler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction act {};
        act.sa_sigaction = on_bus_error;
        act.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&act.sa_mask);
        sigaction(SIGBUS, &act, &g_previous);
    });
}

int take_slot() {
    for (int i = 0; i < kSlots; ++i) {
        bool no = false;
        if (g_slots[i].used.compare_exchange_strong(no, true)) return i;
    }
    return -1;
}

bool lock_byte(int fd, int offset, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + offset;
    fl.l_len = 1;
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0)
        if (errno != EINTR) return false;
    return true;
}
}  // namespace

LockFile::~LockFile() {
    unmap();
    if (fd_ >= 0) ::close(fd_);
}

int LockFile::open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0) {
        switch (errno) {
            case ENOENT:
            case ENOTDIR:
                return kErrDirectoryNotFound;
            case EACCES:
            case EPERM:
            case EROFS:
                return kErrNoAccessToDirectory;
            case EMFILE:
            case ENFILE:
                return kErrNoFileHandles;
            default:
                return kErrInvalidFileName;
        }
    }
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return kErrInvalidFileName;
    return kOk;
}

bool LockFile::is_file(const std::string& path) const {
    struct stat open {
    }, named{};
    return fd_ >= 0 && fstat(fd_, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

LockFile::Result LockFile::try_lock(int offset, bool exclusive) {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + offset;
    fl.l_len = 1;
    if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Result::kTaken;
    if (errno != EAGAIN && errno != EACCES) return Result::kFailed;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kLockBase + offset;
    probe.l_len = 1;
    if (fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK) return Result::kHeldExclusive;
    return Result::kHeldShared;
}

bool LockFile::wait_lock(int offset) {
    return fd_ >= 0 && lock_byte(fd_, offset, F_WRLCK);
}

void LockFile::unlock(int offset) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLockBase + offset;
    fl.l_len = 1;
    fcntl(fd_, F_OFD_SETLK, &fl);
}

// A file shorter than the stamp page is new or was cut short by another
// program. The first process to notice gives it its size back and a fresh
// stamp, the clock in nanoseconds: it differs from every stamp the file held
// before, so that nobody takes a restarted count for an old one.
bool LockFile::ensure_size() {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return false;
    if (st.st_size >= kFileSize) return true;
    if (!lock_byte(fd_, kLockOffsetRepair, F_WRLCK)) return false;
    bool ok = fstat(fd_, &st) == 0;
    if (ok && st.st_size < kFileSize) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        const std::uint64_t fresh =
            static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
        ok = ftruncate(fd_, kFileSize) == 0 && pwrite(fd_, &fresh, sizeof fresh, 0) == sizeof fresh;
    }
    lock_byte(fd_, kLockOffsetRepair, F_UNLCK);
    return ok;
}

bool LockFile::map() {
    if (stamp_) return true;
    if (fd_ < 0 || !ensure_size()) return false;
    install_handler();
    const int slot = take_slot();
    if (slot < 0) return false;
    void* p = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        g_slots[slot].used.store(false);
        return false;
    }
    g_slots[slot].broken.store(false);
    g_slots[slot].addr.store(p, std::memory_order_release);
    slot_ = slot;
    stamp_ = static_cast<std::atomic<std::uint64_t>*>(p);
    return true;
}

void LockFile::unmap() {
    if (!stamp_) return;
    g_slots[slot_].addr.store(nullptr, std::memory_order_release);
    munmap(stamp_, kFileSize);
    g_slots[slot_].broken.store(false);
    g_slots[slot_].used.store(false);
    stamp_ = nullptr;
    slot_ = -1;
}

std::uint64_t LockFile::stamp() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!map()) break;
        const std::uint64_t v = stamp_->load(std::memory_order_acquire);
        if (!g_slots[slot_].broken.load(std::memory_order_acquire)) return v;
        unmap();  // v came from the stand-in page; the file is repaired and mapped again
    }
    return ++unmapped_;  // never the same twice: every read goes to the table
}

void LockFile::bump() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!map()) return;
        stamp_->fetch_add(1, std::memory_order_acq_rel);
        if (!g_slots[slot_].broken.load(std::memory_order_acquire)) return;
        unmap();
    }
}

namespace {

// Lock files that no hold uses any more, kept open for the next hold of this
// process on the same file, so that a program that records job after job
// does not open and close the lock file for each lock. An idle description
// holds no lock and belongs to no holder, so handing it to the next one
// keeps every holder's locks its own. One that the file no longer is (the
// file removed or replaced) is closed instead; so is every one inherited
// from a parent process, whose descriptions the parent still uses.
struct IdleLockFile {
    std::string path;
    pid_t owner;
    std::unique_ptr<LockFile> file;
};
constexpr std::size_t kMaxIdleLockFiles = 8;
std::mutex g_idle_mutex;
std::vector<IdleLockFile> g_idle;  // newest last

std::unique_ptr<LockFile> take_idle(const std::string& path) {
    std::unique_ptr<LockFile> found;
    {
        std::lock_guard<std::mutex> hold(g_idle_mutex);
        for (auto it = g_idle.rbegin(); it != g_idle.rend(); ++it) {
            if (it->path != path || it->owner != ::getpid()) continue;
            found = std::move(it->file);
            g_idle.erase(std::next(it).base());
            break;
        }
    }
    if (found && !found->is_file(path)) found.reset();
    return found;
}

void keep_idle(const std::string& path, std::unique_ptr<LockFile> file) {
    std::lock_guard<std::mutex> hold(g_idle_mutex);
    const pid_t self = ::getpid();
    std::erase_if(g_idle, [&](const IdleLockFile& f) { return f.owner != self; });
    if (g_idle.size() >= kMaxIdleLockFiles) g_idle.erase(g_idle.begin());
    g_idle.push_back({path, self, std::move(file)});
}

class FileLockHold : public LockHold {
public:
    FileLockHold(std::unique_ptr<LockFile> f, std::string path, int offset)
        : f_(std::move(f)), path_(std::move(path)), offset_(offset) {}
    ~FileLockHold() override {
        f_->unlock(offset_);
        keep_idle(path_, std::move(f_));
    }

private:
    std::unique_ptr<LockFile> f_;
    std::string path_;
    int offset_;
};

}  // namespace

int take_lock(const std::string& file, int offset, bool exclusive, int wait_ms, int timeout_code,
              std::unique_ptr<LockHold>& out) {
    auto f = take_idle(file);
    if (!f) {
        f = std::make_unique<LockFile>();
        if (int rc = f->open(file)) return rc;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    auto pause = std::chrono::microseconds(20);  // short at first: holders usually finish fast
    for (;;) {
        LockFile::Result r = f->try_lock(offset, exclusive);
        if (r == LockFile::Result::kTaken) break;
        if (r == LockFile::Result::kFailed) return kErrGeneral;
        if (std::chrono::steady_clock::now() >= until) {
            keep_idle(file, std::move(f));  // it holds nothing
            if (timeout_code) return timeout_code;
            // A shared request is only kept out by a structural change.
            return !exclusive || r == LockFile::Result::kHeldExclusive ? kErrTableLocked : kErrTableBusy;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
    out = std::make_unique<FileLockHold>(std::move(f), file, offset);
    return kOk;
}

}  // namespace engine::detail
