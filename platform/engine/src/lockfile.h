// Lock files beside the tables: DIR/NAME.lck holds the table lock (byte 0,
// shared for every open, exclusive for a structural change), the lock by
// name (byte 1), the repair of a file cut short (byte 2), the writers' turn
// (byte 3, held by each change while it writes) and, in its first 8 bytes mapped into memory, the change
// stamp that every writer raises after it committed a change. Locks are
// open-file-description locks: each holder opens the file itself, locks
// conflict between holders of one process as between processes, and the
// system drops them when a process dies.
//
// Another program may cut the file short while it is mapped. Reading or
// raising the stamp never faults for that: the process's bus-error handler
// puts a private page where the lost one was, and the next use of the stamp
// gives the file back its size and a fresh stamp (one that differs from all
// it held before) and maps it again; every process then sees a change.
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
  // Locks byte `offset` exclusively, waiting in the kernel until it is free
  // (waiters are woken when it is released, so none is starved by others
  // that poll). False when the system refuses the lock.
  bool waitLock(int offset);
  void unlock(int offset);

  // The change stamp (mapped lazily); when the file cannot be mapped, a
  // number that differs at every call.
  std::uint64_t stamp();
  void bump();

 private:
  bool map();
  void unmap();
  bool ensureSize();
  int fd_ = -1;
  int slot_ = -1;  // the mapping's entry for the bus-error handler
  std::atomic<std::uint64_t>* stamp_ = nullptr;
  std::uint64_t unmapped_ = 0;
};

}  // namespace engine::detail
