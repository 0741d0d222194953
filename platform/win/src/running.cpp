// The running-application lock: a shared flock on KORVANE.lock held by
// every running label application; a test for it takes an exclusive lock
// without waiting, which fails exactly while a holder exists.
#include <tarvello/platform/win/running.h>
#include <tarvello/platform/win/windir.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace win {

namespace {
std::filesystem::path lock_path() {
    return windows_directory() / "KORVANE.lock";
}
}  // namespace

RunningLock::RunningLock(int fd) : fd_(fd) {}

RunningLock::~RunningLock() {
    flock(fd_, LOCK_UN);
    close(fd_);
}

std::unique_ptr<RunningLock> RunningLock::acquire() {
    std::error_code ec;
    std::filesystem::create_directories(windows_directory(), ec);
    int fd = open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return nullptr;
    int r;
    do
        r = flock(fd, LOCK_SH);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<RunningLock>(new RunningLock(fd));
}

bool label_application_running() {
    // without waiting on something that is no file (a FIFO in its place)
    int fd = open(lock_path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    bool running = false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
        running = (errno == EWOULDBLOCK);
    else
        flock(fd, LOCK_UN);
    close(fd);
    return running;
}

}  // namespace win
