// A SQLite file layer for tests that makes the N-th write or sync of the
// process fail, as a full disk or a failing device would: it wraps the
// default layer, and registered as the new default it serves every database
// that the engine opens in this process.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstring>

namespace enginetest {

class FaultVfs {
public:
    enum class Op { Write, Sync };

    // Puts the layer in front of SQLite's default (once per process).
    static void install() {
        static bool done = [] {
            real_ = sqlite3_vfs_find(nullptr);
            vfs_ = *real_;
            vfs_.zName = "tarvello-fault";
            vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
            vfs_.xOpen = open;
            return sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
        }();
        (void)done;
    }
    // From now on, the n-th operation op (1: the next) fails, and every
    // later one of that kind until disarm(); writes fail with SQLITE_FULL.
    static void arm(Op op, int n) {
        op_ = op;
        left_ = n;
        hit_ = false;
    }
    static void disarm() { left_ = -1; }
    // Whether an armed fault was met.
    static bool hit() { return hit_; }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static File* of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }

    static bool fails(Op op) {
        if (left_ < 0 || op != op_) return false;
        if (left_ > 1) {
            --left_;
            return false;
        }
        left_ = 1;  // stays failing: a full disk stays full
        hit_ = true;
        return true;
    }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
        File* file = of(f);
        std::memset(file, 0, sizeof(File));
        int rc = real_->xOpen(real_, name, file->real(), flags, out_flags);
        file->base.pMethods = file->real()->pMethods ? &methods() : nullptr;
        return rc;
    }

    static const sqlite3_io_methods& methods() {
        static sqlite3_io_methods m = [] {
            sqlite3_io_methods x{};
            x.iVersion = 3;
            x.xClose = [](sqlite3_file* f) { return of(f)->real()->pMethods->xClose(of(f)->real()); };
            x.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
                return of(f)->real()->pMethods->xRead(of(f)->real(), b, n, o);
            };
            x.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
                if (fails(Op::Write)) return SQLITE_FULL;
                return of(f)->real()->pMethods->xWrite(of(f)->real(), b, n, o);
            };
            x.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
                return of(f)->real()->pMethods->xTruncate(of(f)->real(), s);
            };
            x.xSync = [](sqlite3_file* f, int flags) {
                if (fails(Op::Sync)) return SQLITE_IOERR_FSYNC;
                return of(f)->real()->pMethods->xSync(of(f)->real(), flags);
            };
            x.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
                return of(f)->real()->pMethods->xFileSize(of(f)->real(), s);
            };
            x.xLock = [](sqlite3_file* f, int l) { return of(f)->real()->pMethods->xLock(of(f)->real(), l); };
            x.xUnlock = [](sqlite3_file* f, int l) { return of(f)->real()->pMethods->xUnlock(of(f)->real(), l); };
            x.xCheckReservedLock = [](sqlite3_file* f, int* r) {
                return of(f)->real()->pMethods->xCheckReservedLock(of(f)->real(), r);
            };
            x.xFileControl = [](sqlite3_file* f, int op, void* a) {
                return of(f)->real()->pMethods->xFileControl(of(f)->real(), op, a);
            };
            x.xSectorSize = [](sqlite3_file* f) { return of(f)->real()->pMethods->xSectorSize(of(f)->real()); };
            x.xDeviceCharacteristics = [](sqlite3_file* f) {
                return of(f)->real()->pMethods->xDeviceCharacteristics(of(f)->real());
            };
            x.xShmMap = [](sqlite3_file* f, int p, int s, int e, void volatile** m) {
                return of(f)->real()->pMethods->xShmMap(of(f)->real(), p, s, e, m);
            };
            x.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
                return of(f)->real()->pMethods->xShmLock(of(f)->real(), o, n, fl);
            };
            x.xShmBarrier = [](sqlite3_file* f) { of(f)->real()->pMethods->xShmBarrier(of(f)->real()); };
            x.xShmUnmap = [](sqlite3_file* f, int d) { return of(f)->real()->pMethods->xShmUnmap(of(f)->real(), d); };
            x.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                return of(f)->real()->pMethods->xFetch(of(f)->real(), o, n, p);
            };
            x.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return of(f)->real()->pMethods->xUnfetch(of(f)->real(), o, p);
            };
            return x;
        }();
        return m;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
    static inline std::atomic<int> left_{-1};
    static inline Op op_ = Op::Write;
    static inline std::atomic<bool> hit_{false};
};

}  // namespace enginetest
