#include "lockfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <tarvello/platform/engine/engine.h>

namespace engine::detail {

namespace {
constexpr off_t kFileSize = 4096;
constexpr off_t kLockBase = 1024;  // lock bytes lie behind the mapped stamp
}  // namespace

LockFile::~LockFile() {
  if (stamp_) munmap(stamp_, kFileSize);
  if (fd_ >= 0) ::close(fd_);
}

int LockFile::open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd_ < 0) {
    switch (errno) {
      case ENOENT: case ENOTDIR: return kErrDirectoryNotFound;
      case EACCES: case EPERM: case EROFS: return kErrNoAccessToDirectory;
      case EMFILE: case ENFILE: return kErrNoFileHandles;
      default: return kErrInvalidFileName;
    }
  }
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return kErrInvalidFileName;
  return kOk;
}

LockFile::Result LockFile::tryLock(int offset, bool exclusive) {
  struct flock fl {};
  fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + offset;
  fl.l_len = 1;
  if (fcntl(fd_, F_OFD_SETLK, &fl) == 0) return Result::Taken;
  if (errno != EAGAIN && errno != EACCES) return Result::Failed;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = kLockBase + offset;
  probe.l_len = 1;
  if (fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_WRLCK) return Result::HeldExclusive;
  return Result::HeldShared;
}

void LockFile::unlock(int offset) {
  struct flock fl {};
  fl.l_type = F_UNLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kLockBase + offset;
  fl.l_len = 1;
  fcntl(fd_, F_OFD_SETLK, &fl);
}

bool LockFile::map() {
  if (stamp_) return true;
  if (fd_ < 0) return false;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return false;
  // Growing the file is harmless when two processes race: both write zeros
  // beyond the old end only.
  if (st.st_size < kFileSize && ftruncate(fd_, kFileSize) != 0) return false;
  void* p = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) return false;
  stamp_ = static_cast<std::atomic<std::uint64_t>*>(p);
  return true;
}

std::uint64_t LockFile::stamp() {
  if (!map()) return ++unmapped_;  // never the same twice: every read goes to the table
  return stamp_->load(std::memory_order_acquire);
}

void LockFile::bump() {
  if (map()) stamp_->fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace engine::detail
