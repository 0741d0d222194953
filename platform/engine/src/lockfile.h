// Lock files beside the tables: DIR/NAME.lck holds the table lock (byte 0,
// shared for every open, exclusive for a structural change), the lock by
// name (byte 1) and, in its first 8 bytes mapped into memory, the change
// stamp that every writer raises after it committed a change. Locks are
// open-file-description locks: each holder opens the file itself, locks
// conflict between holders of one process as between processes, and the
// system drops them when a process dies.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace engine::detail {

class LockFile {
 public:
  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens (creating) the lock file; an engine code on failure.
  int open(const std::string& path);

  enum class Result { Taken, HeldShared, HeldExclusive, Failed };
  // Tries once to lock byte `offset` shared or exclusive.
  Result tryLock(int offset, bool exclusive);
  void unlock(int offset);

  // The change stamp (mapped lazily); when the file cannot be mapped, a
  // number that differs at every call.
  std::uint64_t stamp();
  void bump();

 private:
  bool map();
  int fd_ = -1;
  std::atomic<std::uint64_t>* stamp_ = nullptr;
  std::uint64_t unmapped_ = 0;
};

}  // namespace engine::detail
