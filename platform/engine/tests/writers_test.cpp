// Many writers on one table at once: processes that start at the same
// instant append, update and delete, each change flushed to the disk, and
// every change succeeds; an open waits for a short structural change and
// gives up on a long one after its limit.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

constexpr int kWriters = 6;
constexpr int kRecordsEach = 150;

// Forks `count` children that wait until all exist, then run body(n); each
// exits 0 when body returns true. Returns how many failed.
template <class F>
int at_once(int count, F body) {
    int gate[2];
    if (pipe(gate) != 0) return count;
    std::vector<pid_t> pids;
    for (int n = 0; n < count; ++n) {
        pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);
            _exit(engine::start("writer", 2) == 0 && body(n) ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    int failed = 0;
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return failed;
}

// Runs body in a child process with its own engine; returns its pid. The
// child exits 0 when body returns true.
template <class F>
pid_t child_process(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(engine::start("writer", 2) == 0 && body() ? 0 : 1);
    return pid;
}

TEST_F(EngineTest, WritersInManyProcessesAtOnceAllSucceed) {
    make("w", {"Proc:N", "Seq:N", "Note:A20"}, 2);  // clustered: each insert gives out its own row id
    add_secondary_index("w", 1);
    const std::string name = path("w");
    const int failed = at_once(kWriters, [&](int n) {
        TableHandle t = 0;
        RecordHandle r = 0;
        if (open_table(name.c_str(), &t, 1, 1) != kOk || new_record(t, &r) != kOk) return false;
        for (int i = 0; i < kRecordsEach; ++i) {
            blank_record(r);
            put_double(r, 1, n);
            put_double(r, 2, i);
            put_text(r, 3, "new");
            if (int rc = insert_record(t, r)) {
                std::fprintf(stderr, "writer %d: insert %d: %d\n", n, i, rc);
                return false;
            }
        }
        // Walks its own records (index on Proc): every even one is updated,
        // every odd one deleted, while the others write.
        put_double(r, 1, n);
        int rc = find_field(t, r, 1, kFindFirst);
        for (int i = 0; rc == kOk; ++i) {
            if (read_record(t, r) != kOk) return false;
            double proc = 0, seq = 0;
            get_double(r, 1, &proc);
            get_double(r, 2, &seq);
            if (proc != n) break;
            if (static_cast<int>(seq) % 2 == 0) {
                put_text(r, 3, "updated");
                if (int u = update_record(t, r)) {
                    std::fprintf(stderr, "writer %d: update: %d\n", n, u);
                    return false;
                }
                rc = next_record(t);
            } else {
                if (int d = delete_record(t)) {
                    std::fprintf(stderr, "writer %d: delete: %d\n", n, d);
                    return false;
                }
                rc = kOk;
            }
        }
        return close_table(t) == kOk;
    });
    EXPECT_EQ(failed, 0);

    TableHandle t = open("w");
    RecordHandle r = buffer(t);
    std::map<int, int> kept;
    for (int rc = first_record(t); rc == kOk; rc = next_record(t)) {
        ASSERT_EQ(read_record(t, r), kOk);
        double proc = 0, seq = 0;
        get_double(r, 1, &proc);
        get_double(r, 2, &seq);
        EXPECT_EQ(static_cast<int>(seq) % 2, 0);
        EXPECT_EQ(text(r, 3), "updated");
        ++kept[static_cast<int>(proc)];
    }
    close_table(t);
    ASSERT_EQ(kept.size(), static_cast<size_t>(kWriters));
    for (auto [proc, count] : kept)
        EXPECT_EQ(count, kRecordsEach / 2) << "writer " << proc;
}

// A writer that comes while others append without pause gets its turns: a
// writer that merely polled for the database's lock could miss every one
// of them until SQLite's busy timeout and fail at its first record.
TEST_F(EngineTest, AWriterComingWhileOthersAppendGetsItsTurns) {
    make("a", {"Proc:N", "Seq:N", "Note:A20"});
    const std::string name = path("a");
    const std::string stop_file = path("stop");
    auto append_until = [&](int n, int count) {
        TableHandle t = 0;
        RecordHandle r = 0;
        if (open_table(name.c_str(), &t, 0, 1) != kOk || new_record(t, &r) != kOk) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; count < 0 || i < count; ++i) {
            if (count < 0 && i % 20 == 0 && (fs::exists(stop_file) || std::chrono::steady_clock::now() > end)) break;
            put_double(r, 1, n);
            put_double(r, 2, i);
            put_text(r, 3, "x");
            if (int rc = insert_record(t, r)) {
                std::fprintf(stderr, "writer %d: record %d: %d\n", n, i, rc);
                return false;
            }
        }
        return close_table(t) == kOk;
    };
    // Five writers that append until told to stop, then one more.
    std::vector<pid_t> steady;
    for (int n = 0; n < kWriters - 1; ++n)
        steady.push_back(child_process([&] { return append_until(n, -1); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto begin = std::chrono::steady_clock::now();
    pid_t late = child_process([&] { return append_until(kWriters, 100); });
    int status = 0;
    waitpid(late, &status, 0);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::ofstream(stop_file).put('x');
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the late writer failed after " << took << " s";
    for (pid_t pid : steady) {
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TableHandle t = open("a");
    RecordHandle r = buffer(t);
    put_double(r, 1, kWriters);
    int found = 0;
    for (int rc = find_field(t, r, 1, kFindFirst); rc == kOk; rc = find_field(t, r, 1, kFindNext))
        ++found;
    EXPECT_EQ(found, 100);
    close_table(t);
}

TEST_F(EngineTest, AnOpenWaitsForAShortStructuralChangeAndGivesUpOnALongOne) {
    if (server()) GTEST_SKIP() << "lock files: the server keeps its locks itself";
    make("s", {"Id:N"});
    close_table(open("s"));  // makes the lock file
    // Another's structural change: the exclusive table lock byte held by a
    // lock of its own.
    auto hold = [&] {
        int fd = ::open(path("s.lck").c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1024;
        fl.l_len = 1;
        EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
        return fd;
    };
    using Clock = std::chrono::steady_clock;
    int fd = hold();
    std::thread release([fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(fd);
    });
    auto begin = Clock::now();
    TableHandle t = 0;
    EXPECT_EQ(open_table(path("s").c_str(), &t, 0, 0), kOk);
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(250));
    release.join();
    close_table(t);

    fd = hold();
    begin = Clock::now();
    EXPECT_EQ(open_table(path("s").c_str(), &t, 0, 0), kErrTableLocked);
    const auto waited = Clock::now() - begin;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    ::close(fd);
}

}  // namespace
}  // namespace enginetest
