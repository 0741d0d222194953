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
#include <memory>
#include <string>

#include <tarvello/platform/engine/backend.h>

namespace engine::detail {

// The lock bytes of the file (counted from its lock area).
inline constexpr int kLockOffsetTable = 0;   // shared for every open, exclusive for a structural change
inline constexpr int kLockOffsetName = 1;    // the lock by name
inline constexpr int kLockOffsetRepair = 2;  // giving a file cut short back its size
inline constexpr int kLockOffsetWrite = 3;   // the writers' turn

class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens (creating) the lock file; an engine code on failure.
    int open(const std::string& path);
    // True when the open file is the one that path names now (not removed
    // or replaced since it was opened).
    bool is_file(const std::string& path) const;

    enum class Result { kTaken, kHeldShared, kHeldExclusive, kFailed };
    // Tries once to lock byte `offset` shared or exclusive.
    Result try_lock(int offset, bool exclusive);
    // Locks byte `offset` exclusively, waiting in the kernel until it is free
    // (waiters are woken when it is released, so none is starved by others
    // that poll). False when the system refuses the lock.
    bool wait_lock(int offset);
    void unlock(int offset);

    // The change stamp (mapped lazily); when the file cannot be mapped, a
    // number that differs at every call.
    std::uint64_t stamp();
    void bump();

private:
    bool map();
    void unmap();
    bool ensure_size();
    int fd_ = -1;
    int slot_ = -1;  // the mapping's entry for the bus-error handler
    std::atomic<std::uint64_t>* stamp_ = nullptr;
    std::uint64_t unmapped_ = 0;
};

// The writers' turn of a table, held while the object lives: every change
// takes it, waiting in the kernel's queue, before it writes, so that the
// engine's writers never meet each other at the database's own lock. A
// turn the system refused is not held (the change then meets that lock).
class WriteTurn {
public:
    explicit WriteTurn(LockFile& f) : f_(f), held_(f.wait_lock(kLockOffsetWrite)) {}
    ~WriteTurn() {
        if (held_) f_.unlock(kLockOffsetWrite);
    }
    WriteTurn(const WriteTurn&) = delete;
    WriteTurn& operator=(const WriteTurn&) = delete;

private:
    LockFile& f_;
    bool held_;
};

// Takes lock byte `offset` of the lock file `file` (opened, created when
// missing, for this hold alone: an open description that no other holder
// uses, one kept from an earlier hold of this process on the same file when
// there is one, else a new open), shared or exclusive, trying again for up
// to wait_ms. kOk with the hold in out, released when it is destroyed; an
// engine code of the open; kErrGeneral when the system refuses the lock;
// after wait_ms timeout_code, or when that is 0 kErrTableLocked (a shared
// request, or one kept out by an exclusive holder) or kErrTableBusy.
int take_lock(const std::string& file, int offset, bool exclusive, int wait_ms, int timeout_code,
              std::unique_ptr<LockHold>& out);

}  // namespace engine::detail
