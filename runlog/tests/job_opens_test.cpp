// What recording one job costs in files: every open of the process is
// counted by name (open, open64, openat and openat64 are wrapped here and
// passed on to the C library), and so is every removal. After a first job
// has made the tables, each further job of the same process opens the log
// and its lock file once, and its write-ahead log and shared-memory index
// at most once.
#include "fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <map>
#include <mutex>

namespace {

std::atomic<bool> g_counting{false};
std::mutex g_mutex;
std::map<std::string, int> g_opens;  // by the last component of the name
std::map<std::string, int> g_removals;

void count(std::map<std::string, int>& table, const char* path) {
    if (!g_counting.load() || !path) return;
    const char* slash = std::strrchr(path, '/');
    std::lock_guard<std::mutex> hold(g_mutex);
    ++table[slash ? slash + 1 : path];
}

template <typename Fn>
Fn next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

mode_t mode_of(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    count(g_opens, path);
    static auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    count(g_opens, path);
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    count(g_opens, path);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}

__attribute__((visibility("default"))) int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_of(flags, args);
    va_end(args);
    count(g_opens, path);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    return real(dir, path, flags, mode);
}

__attribute__((visibility("default"))) int unlink(const char* path) {
    count(g_removals, path);
    static auto real = next<int (*)(const char*)>("unlink");
    return real(path);
}

}  // extern "C"

using namespace runlog_test;

namespace {

class JobOpensTest : public LogTest {
protected:
    // The opens and removals by name while job() runs.
    template <typename Job>
    void measure(Job job) {
        {
            std::lock_guard<std::mutex> hold(g_mutex);
            g_opens.clear();
            g_removals.clear();
        }
        g_counting = true;
        job();
        g_counting = false;
    }
    static int opens(const std::string& name) {
        auto it = g_opens.find(name);
        return it == g_opens.end() ? 0 : it->second;
    }
    static std::string all_opens() {
        std::string text;
        for (const auto& [name, n] : g_opens)
            text += name + " " + std::to_string(n) + "; ";
        for (const auto& [name, n] : g_removals)
            text += "removed " + name + " " + std::to_string(n) + "; ";
        return text;
    }
};

TEST_F(JobOpensTest, AJobOpensEachTableAndLockFileOnce) {
    if (on_server_) GTEST_SKIP() << "the tables live on the server";
    // The first job creates the log; the count is for the jobs after it.
    ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 1);
    for (long id = 2; id <= 4; ++id) {
        SCOPED_TRACE("job " + std::to_string(id));
        long got = 0;
        measure([&] { got = _Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1); });
        EXPECT_EQ(got, id);
        // Exactly once: none would mean that the wrappers saw nothing.
        EXPECT_EQ(opens("RUNLOG.db"), 1) << all_opens();
        EXPECT_EQ(opens("RUNLOG.lck"), 1) << all_opens();
        EXPECT_LE(opens("RUNLOG.db-wal"), 1) << all_opens();
        EXPECT_LE(opens("RUNLOG.db-shm"), 1) << all_opens();
    }
}

}  // namespace
