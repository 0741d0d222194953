/* A preload library for the failure tests: the N-th write, sync or rename
 * of a file under FAILWRITE_DIR fails (FAILWRITE_AT=N, errno
 * FAILWRITE_ERRNO, default EIO), and so does every later one when
 * FAILWRITE_STICKY is set (a full disk). When it fails a call it creates
 * FAILWRITE_DIR/.failed, so the test knows that the failure was met. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static long calls;

static int under_dir(const char* path) {
    const char* dir = getenv("FAILWRITE_DIR");
    if (!dir || !*dir || !path) return 0;
    size_t n = strlen(dir);
    return strncmp(path, dir, n) == 0 && (path[n] == '/' || path[n] == 0) && !strstr(path, "/.failed");
}

static int fd_under_dir(int fd) {
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t len = readlink(link, path, sizeof path - 1);
    if (len <= 0) return 0;
    path[len] = 0;
    return under_dir(path);
}

/* True when this call is the one to fail (or one after it, when sticky). */
static int fail_now(void) {
    const char* at = getenv("FAILWRITE_AT");
    if (!at) return 0;
    long n = atol(at);
    ++calls;
    if (calls != n && !(getenv("FAILWRITE_STICKY") && calls > n)) return 0;
    char marker[PATH_MAX];
    snprintf(marker, sizeof marker, "%s/.failed", getenv("FAILWRITE_DIR"));
    int saved = errno;
    int m = open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m >= 0) close(m);
    errno = saved;
    const char* e = getenv("FAILWRITE_ERRNO");
    errno = e ? atoi(e) : EIO;
    return 1;
}

#define NEXT(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

ssize_t write(int fd, const void* buf, size_t count) {
    if (fd_under_dir(fd) && fail_now()) return -1;
    return NEXT(write)(fd, buf, count);
}
ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
    if (fd_under_dir(fd) && fail_now()) return -1;
    return NEXT(pwrite)(fd, buf, count, offset);
}
ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
    if (fd_under_dir(fd) && fail_now()) return -1;
    return NEXT(pwrite64)(fd, buf, count, offset);
}
int fsync(int fd) {
    if (fd_under_dir(fd) && fail_now()) return -1;
    return NEXT(fsync)(fd);
}
int fdatasync(int fd) {
    if (fd_under_dir(fd) && fail_now()) return -1;
    return NEXT(fdatasync)(fd);
}
int rename(const char* from, const char* to) {
    if ((under_dir(from) || under_dir(to)) && fail_now()) return -1;
    return NEXT(rename)(from, to);
}
