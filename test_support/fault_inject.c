// The write-side calls of the C library with a counter in front of them
// that can make one of them fail (see fault_inject.h).
#define _GNU_SOURCE
#include "fault_inject.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

// ------------------------------------------------------------ the real calls

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef int (*ftruncate_fn)(int, off_t);
typedef int (*fallocate_fn)(int, int, off_t, off_t);
typedef int (*posix_fallocate_fn)(int, off_t, off_t);
typedef int (*fsync_fn)(int);
typedef int (*rename_fn)(const char*, const char*);
typedef int (*renameat_fn)(int, const char*, int, const char*);
typedef int (*renameat2_fn)(int, const char*, int, const char*, unsigned);
typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);
typedef int (*creat_fn)(const char*, mode_t);

// RTLD_NEXT looks past this library, so the lookup yields the next definition instead of the
// wrapper of the same name.
static void* real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        static const char msg[] = "fault_inject: a C library call was not found\n";
        // A plain write here would enter the wrapper below, which comes back to real() for its own
        // lookup.
        ssize_t ignored = ((write_fn)dlsym(RTLD_NEXT, "write"))(2, msg, sizeof msg - 1);
        (void)ignored;
        abort();
    }
    return f;
}

// Declares a static pointer in the calling function and fills it on first use, for instance
// real_fsync from REAL(fsync_fn, fsync). It expands to several statements, so it must not be the
// body of an if without braces.
#define REAL(type, name)     \
    static type real_##name; \
    if (!real_##name) real_##name = (type)real(#name)

// ------------------------------------------------------------ the counter

static int configured;  // the environment has been read
static long fail_at;    // 0: count only
static int mode = TARVELLO_FAULT_EIO;
static int armed;             // counting at all
static char path_part[4096];  // empty: every file
static long calls;            // counted calls since the arm
static int fired;             // the fault has been applied
static int report_fd = -1;    // TARVELLO_FAULT_REPORT, -1 without
static char report_path[4096];

// Reads the environment at the first use that gets here, be it a wrapped call, an arm or a disarm.
// Either TARVELLO_FAULT_AT or TARVELLO_FAULT_REPORT starts the counting; a path or a mode by
// itself does not. An unknown mode text leaves EIO in force.
static void configure(void) {
    if (__atomic_load_n(&configured, __ATOMIC_ACQUIRE)) return;
    const char* at = getenv("TARVELLO_FAULT_AT");
    const char* m = getenv("TARVELLO_FAULT_MODE");
    const char* p = getenv("TARVELLO_FAULT_PATH");
    const char* r = getenv("TARVELLO_FAULT_REPORT");
    if (at || r) {
        armed = 1;
        fail_at = at ? atol(at) : 0;
        if (m && strcmp(m, "enospc") == 0) mode = TARVELLO_FAULT_ENOSPC;
        if (m && strcmp(m, "short") == 0) mode = TARVELLO_FAULT_SHORT;
        if (m && strcmp(m, "kill") == 0) mode = TARVELLO_FAULT_KILL;
        if (p) snprintf(path_part, sizeof path_part, "%s", p);
        if (r) {
            snprintf(report_path, sizeof report_path, "%s", r);
            // The wrapper open() would call configure() again while configured is still 0, and so
            // on without end.
            REAL(open_fn, open);
            report_fd = real_open(r, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
    }
    // Stored last, with release order, so that a thread that sees 1 also sees the settings written
    // above.
    __atomic_store_n(&configured, 1, __ATOMIC_RELEASE);
}

static void report(void) {
    if (report_fd < 0) return;
    char line[64];
    int n = snprintf(line, sizeof line, "%ld %d\n", calls, fired);
    REAL(pwrite_fn, pwrite);
    REAL(ftruncate_fn, ftruncate);
    // Writing at offset 0 replaces the former line, and the truncation removes the rest of a
    // longer one: after a new arm, "10 0" gives way to the shorter "1 0". Using the real calls
    // keeps the report from counting itself.
    if (real_pwrite(report_fd, line, (size_t)n, 0) == n) real_ftruncate(report_fd, n);
}

static int fd_path(int fd, char* out, size_t size) {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, out, size - 1);
    if (n < 0) return -1;
    out[n] = 0;
    return 0;
}

static int matches(const char* path) {
    if (!path_part[0]) return 1;
    if (!path) return 0;
    if (report_path[0] && strcmp(path, report_path) == 0) return 0;
    // A plain substring test. For open handles the text is the absolute path from /proc, for names
    // it is what the caller passed, so a part with directories in it can match one and not the
    // other.
    return strstr(path, path_part) != NULL;
}

// Whether a call on the open handle fd is counted: regular files only,
// never the report file, and those on the path when one is set.
static int counts_fd(int fd) {
    struct stat st;
    if (fd == report_fd) return 0;
    // A bad handle is not counted, which leaves the error to the real call.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (!path_part[0]) return 1;
    char path[4096];
    return fd_path(fd, path, sizeof path) == 0 && matches(path);
}

enum action { PASS, FAIL, HALF };

// Counts one call and says what to do with it; FAIL sets errno.
static enum action next_call(int is_write) {
    // The atomic add gives calls from several threads different numbers, so no two of them meet
    // fail_at under one arm.
    long n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    enum action a = PASS;
    if (fail_at > 0 && n == fail_at) {
        fired = 1;
        if (mode == TARVELLO_FAULT_KILL) {
            // Nothing runs after SIGKILL, so the report has to be written first; with fail_at 3 it
            // reads "3 1".
            report();
            raise(SIGKILL);
        }
        if (mode == TARVELLO_FAULT_EIO) errno = EIO;
        if (mode != TARVELLO_FAULT_EIO) errno = ENOSPC;
        // Only data writes can be cut in half; an fsync, rename or open that is the N-th call in
        // this mode fails outright with ENOSPC.
        a = (mode == TARVELLO_FAULT_SHORT && is_write) ? HALF : FAIL;
    } else if (fail_at > 0 && n > fail_at && (mode == TARVELLO_FAULT_ENOSPC || mode == TARVELLO_FAULT_SHORT)) {
        // The disk stays full: with fail_at 3, calls 4, 5 and so on fail too. In EIO mode call 4
        // passes again.
        errno = ENOSPC;
        a = FAIL;
    }
    report();
    return a;
}

static enum action on_fd(int fd, int is_write) {
    configure();
    if (!armed || !counts_fd(fd)) return PASS;
    return next_call(is_write);
}

// A name counts when it names a regular file or nothing yet (a file about
// to be made): devices such as /dev/tty pass uncounted.
static int regular_or_absent(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

static enum action on_path(const char* a, const char* b) {
    configure();
    if (!armed || !(matches(a) || (b && matches(b)))) return PASS;
    // For a rename this looks at the source alone, so moving a directory is not counted.
    if (!regular_or_absent(a)) return PASS;
    return next_call(0);
}

static int for_writing(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0;
}

// ------------------------------------------------------------ control

EXPORT void tarvello_fault_arm(long at, int how, const char* part) {
    // Done first so that a later wrapped call cannot read the environment and overwrite this
    // arming.
    configure();
    // Off while the settings change, so that a call starting in another thread is not counted
    // under half of them.
    __atomic_store_n(&armed, 0, __ATOMIC_SEQ_CST);
    fail_at = at;
    mode = how;
    snprintf(path_part, sizeof path_part, "%s", part ? part : "");
    calls = 0;
    fired = 0;
    __atomic_store_n(&armed, 1, __ATOMIC_SEQ_CST);
}

EXPORT void tarvello_fault_disarm(void) {
    // Without this, the next wrapped call could still arm itself from the environment after the
    // disarm.
    configure();
    __atomic_store_n(&armed, 0, __ATOMIC_SEQ_CST);
    // calls and fired keep their values, so a test can ask for them after the disarm.
    fail_at = 0;
}

EXPORT long tarvello_fault_calls(void) {
    return __atomic_load_n(&calls, __ATOMIC_SEQ_CST);
}

EXPORT int tarvello_fault_fired(void) {
    return fired;
}

// ------------------------------------------------------------ the calls

EXPORT ssize_t write(int fd, const void* buf, size_t count) {
    REAL(write_fn, write);
    switch (on_fd(fd, 1)) {
        case FAIL:
            return -1;
        case HALF:
            // Of 9 bytes, 4 are written and 4 is the answer. With 0 or 1 byte the half would be
            // nothing, so the call fails with ENOSPC instead of answering 0.
            return count < 2 ? (errno = ENOSPC, -1) : real_write(fd, buf, count / 2);
        default:
            return real_write(fd, buf, count);
    }
}

static ssize_t do_pwrite(pwrite_fn f, int fd, const void* buf, size_t count, off_t offset) {
    switch (on_fd(fd, 1)) {
        case FAIL:
            return -1;
        case HALF:
            return count < 2 ? (errno = ENOSPC, -1) : f(fd, buf, count / 2, offset);
        default:
            return f(fd, buf, count, offset);
    }
}

EXPORT ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    REAL(pwrite_fn, pwrite);
    return do_pwrite(real_pwrite, fd, buf, count, offset);
}

EXPORT ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) {
    REAL(pwrite_fn, pwrite64);
    return do_pwrite(real_pwrite64, fd, buf, count, offset);
}

EXPORT int ftruncate(int fd, off_t length) {
    REAL(ftruncate_fn, ftruncate);
    // next_call has already set errno for the -1. HALF cannot come back here, because is_write is
    // 0.
    return on_fd(fd, 0) == PASS ? real_ftruncate(fd, length) : -1;
}

EXPORT int ftruncate64(int fd, off_t length) {
    REAL(ftruncate_fn, ftruncate64);
    return on_fd(fd, 0) == PASS ? real_ftruncate64(fd, length) : -1;
}

EXPORT int fallocate(int fd, int how, off_t offset, off_t length) {
    REAL(fallocate_fn, fallocate);
    return on_fd(fd, 0) == PASS ? real_fallocate(fd, how, offset, length) : -1;
}

EXPORT int posix_fallocate(int fd, off_t offset, off_t length) {
    REAL(posix_fallocate_fn, posix_fallocate);
    // This call answers its error instead of setting errno.
    return on_fd(fd, 0) == PASS ? real_posix_fallocate(fd, offset, length) : errno;
}

EXPORT int fsync(int fd) {
    REAL(fsync_fn, fsync);
    return on_fd(fd, 0) == PASS ? real_fsync(fd) : -1;
}

EXPORT int fdatasync(int fd) {
    REAL(fsync_fn, fdatasync);
    return on_fd(fd, 0) == PASS ? real_fdatasync(fd) : -1;
}

EXPORT int rename(const char* from, const char* to) {
    REAL(rename_fn, rename);
    return on_path(from, to) == PASS ? real_rename(from, to) : -1;
}

EXPORT int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    REAL(renameat_fn, renameat);
    return on_path(from, to) == PASS ? real_renameat(from_dir, from, to_dir, to) : -1;
}

EXPORT int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    REAL(renameat2_fn, renameat2);
    return on_path(from, to) == PASS ? real_renameat2(from_dir, from, to_dir, to, flags) : -1;
}

// The mode argument is there only when the flags create a file.
#define OPEN_MODE(flags, last)                 \
    mode_t file_mode = 0;                      \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {   \
        va_list args;                          \
        va_start(args, last);                  \
        file_mode = (mode_t)va_arg(args, int); \
        va_end(args);                          \
    }

static int open_allowed(const char* path, int flags) {
    // Read-only opens leave before on_path, so they are neither counted nor failed.
    if (!for_writing(flags)) return 1;
    return on_path(path, NULL) == PASS;
}

EXPORT int open(const char* path, int flags, ...) {
    // file_mode stays 0 when the flags make no file, and open ignores it then. The macro tests the
    // __O_TMPFILE bit because O_TMPFILE also contains O_DIRECTORY, and a plain directory open
    // passes no mode to read.
    OPEN_MODE(flags, flags);
    REAL(open_fn, open);
    return open_allowed(path, flags) ? real_open(path, flags, file_mode) : -1;
}

EXPORT int open64(const char* path, int flags, ...) {
    OPEN_MODE(flags, flags);
    REAL(open_fn, open64);
    return open_allowed(path, flags) ? real_open64(path, flags, file_mode) : -1;
}

EXPORT int openat(int dir, const char* path, int flags, ...) {
    OPEN_MODE(flags, flags);
    REAL(openat_fn, openat);
    return open_allowed(path, flags) ? real_openat(dir, path, flags, file_mode) : -1;
}

EXPORT int openat64(int dir, const char* path, int flags, ...) {
    OPEN_MODE(flags, flags);
    REAL(openat_fn, openat64);
    return open_allowed(path, flags) ? real_openat64(dir, path, flags, file_mode) : -1;
}

EXPORT int creat(const char* path, mode_t file_mode) {
    REAL(creat_fn, creat);
    // creat has no flags to look at and is a writing call by nature, so it goes to on_path without
    // for_writing.
    return on_path(path, NULL) == PASS ? real_creat(path, file_mode) : -1;
}

EXPORT int creat64(const char* path, mode_t file_mode) {
    REAL(creat_fn, creat64);
    return on_path(path, NULL) == PASS ? real_creat64(path, file_mode) : -1;
}

// Programs built with checked opens call these instead of open.
EXPORT int __open_2(const char* path, int flags) {
    REAL(open_fn, open);
    // This entry receives no mode, so the real open gets two arguments; the counting is the same
    // as for open.
    return open_allowed(path, flags) ? real_open(path, flags) : -1;
}

EXPORT int __open64_2(const char* path, int flags) {
    REAL(open_fn, open64);
    return open_allowed(path, flags) ? real_open64(path, flags) : -1;
}

EXPORT int __openat_2(int dir, const char* path, int flags) {
    REAL(openat_fn, openat);
    return open_allowed(path, flags) ? real_openat(dir, path, flags) : -1;
}
