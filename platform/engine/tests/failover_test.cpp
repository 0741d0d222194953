// A standby that takes over: a primary and a synchronous standby streaming
// from it (scripts/pg-test-server start-pair), a connection string naming
// both with target_session_attrs=read-write, and 8 recorders appending jobs
// as the print log does (the lock by name, open, the highest Id + 1,
// close). The primary is killed with SIGKILL in the middle and the standby
// promoted: no job that a recorder saw acknowledged is missing, no Id is
// there twice, the recorders caught mid-call get codes, and every recorder
// goes on recording on the new primary within a few seconds.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "test_util.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace enginetest {
namespace {

constexpr int kRecorders = 8;

// One acknowledged job, as a recorder reports it.
struct Ack {
    std::int32_t recorder;
    std::int32_t id;
};

class FailoverTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (server()) GTEST_SKIP() << "starts servers of its own (the test without the server. prefix)";
        pair_ = test_support::make_temp_dir("tarvello-pg-pair").string();
        ASSERT_FALSE(pair_.empty());
        if (std::system((pg_test_server() + " start-pair '" + pair_ + "' >/dev/null").c_str()) != 0) {
            std::system((pg_test_server() + " stop-pair '" + pair_ + "' >/dev/null 2>&1").c_str());
            pair_.clear();
            GTEST_SKIP() << "no PostgreSQL server programs, or no pair of servers could be started";
        }
        std::string conninfo;
        std::getline(std::ifstream(pair_ + "/conninfo"), conninfo);
        windir_ = dir_ + ".win";
        fs::create_directory(windir_);
        setenv("TARVELLO_WINDIR", windir_.c_str(), 1);
        engine::stop();
        std::ofstream(windir_ + "/KORVANE.INI") << "[Database]\nServer=" << conninfo << "\n";
        ASSERT_EQ(engine::start("tests", 2), 0);
    }
    void TearDown() override {
        EngineTest::TearDown();
        if (!pair_.empty()) std::system((pg_test_server() + " stop-pair '" + pair_ + "' >/dev/null 2>&1").c_str());
        unsetenv("TARVELLO_WINDIR");
    }
    bool pair(const char* verb) {
        return std::system((pg_test_server() + " " + verb + " '" + pair_ + "' >/dev/null").c_str()) == 0;
    }

    std::string pair_;
};

// Records jobs until stop becomes readable (closed); each job acknowledged
// is written to acks. A call that fails with a code of a lost or refused
// connection (or a lock given up on) is retried from the start, after a
// pause; any other code ends the recorder with status 1.
int recorder(int n, const std::string& table, int acks, int stop) {
    if (engine::start("recorder", 2)) return 1;
    const std::string lock = table + "-id";
    auto stopped = [&] {
        pollfd p{stop, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    auto retryable = [](int rc) {
        return rc == kErrDriveNotReady || rc == kErrNetLogin || rc == kErrLockTimeout || rc == kErrTableBusy;
    };
    while (!stopped()) {
        TableHandle t = 0;
        RecordHandle r = 0;
        double last = 0;
        int rc = lock_by_name(lock.c_str(), kLockByName);
        if (rc == kOk) {
            rc = open_table(table.c_str(), &t, 0, 1);
            if (rc == kOk) rc = new_record(t, &r);
            if (rc == kOk) {
                rc = last_record(t);
                if (rc == kOk) rc = read_record(t, r);
                if (rc == kOk) rc = get_double(r, 1, &last);
                if (rc == kErrEmptyTable) rc = kOk;
            }
            if (rc == kOk) {
                put_double(r, 1, last + 1);
                put_short(r, 2, static_cast<std::int16_t>(n));
                rc = insert_record(t, r);
            }
            if (t) close_table(t);
            unlock_by_name(lock.c_str(), kLockByName);
        }
        if (rc == kOk) {
            Ack a{n, static_cast<std::int32_t>(last + 1)};
            if (write(acks, &a, sizeof a) != sizeof a) return 1;
        } else if (!retryable(rc)) {
            std::fprintf(stderr, "recorder %d: code %d\n", n, rc);
            return 1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return 0;
}

TEST_F(FailoverTest, TheStandbyTakesOverWithNoAcknowledgedJobLost) {
    make("JOBS", {"Id:N", "Recorder:S"}, 1);
    const std::string table = path("JOBS");
    int acks[2], stop[2];
    ASSERT_EQ(pipe(acks), 0);
    ASSERT_EQ(pipe(stop), 0);
    std::vector<pid_t> pids;
    for (int n = 0; n < kRecorders; ++n) {
        pid_t pid = fork();
        if (pid == 0) {
            close(acks[0]);
            close(stop[1]);
            _exit(recorder(n, table, acks[1], stop[0]));
        }
        pids.push_back(pid);
    }
    close(acks[1]);
    close(stop[0]);

    std::map<std::int32_t, std::int32_t> acked;  // Id -> recorder
    std::vector<std::int32_t> doubled;
    std::vector<Clock::time_point> first_after(kRecorders);  // the first job after the promotion
    Clock::time_point promoted{};
    // Reads acknowledgements for the given time.
    auto read_for = [&](std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            pollfd p{acks[0], POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
            if (::poll(&p, 1, std::max(left, 1)) <= 0) continue;
            Ack a{};
            if (read(acks[0], &a, sizeof a) != sizeof a) return;
            if (!acked.emplace(a.id, a.recorder).second) doubled.push_back(a.id);
            if (promoted != Clock::time_point{} && first_after[static_cast<size_t>(a.recorder)] == Clock::time_point{})
                first_after[static_cast<size_t>(a.recorder)] = Clock::now();
        }
    };
    read_for(std::chrono::milliseconds(1500));
    const size_t before = acked.size();
    EXPECT_GT(before, 50u) << "the recorders ran on the primary";
    ASSERT_TRUE(pair("kill-primary"));
    read_for(std::chrono::milliseconds(300));  // every recorder meets the loss
    ASSERT_TRUE(pair("promote"));
    promoted = Clock::now();
    read_for(std::chrono::milliseconds(4000));
    close(stop[1]);
    read_for(std::chrono::milliseconds(200));
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "recorder status " << status;
    }
    read_for(std::chrono::milliseconds(50));
    close(acks[0]);

    EXPECT_TRUE(doubled.empty()) << doubled.size() << " Ids acknowledged twice";
    EXPECT_GT(acked.size(), before) << "jobs recorded on the new primary";
    for (int n = 0; n < kRecorders; ++n) {
        auto at = first_after[static_cast<size_t>(n)];
        ASSERT_NE(at, Clock::time_point{}) << "recorder " << n << " recorded nothing on the new primary";
        EXPECT_LT(at - promoted, std::chrono::seconds(3)) << "recorder " << n;
    }
    // Every acknowledged job is on the new primary, by the recorder that
    // was told so; Ids are unique (the key) and none is missing but
    // those of calls that failed mid-way.
    TableHandle t = 0;
    // This process's own session went with the old primary: its first call
    // meets the loss, the next connects again.
    EXPECT_EQ(open_table(table.c_str(), &t, 0, 1), kErrDriveNotReady);
    ASSERT_EQ(open_table(table.c_str(), &t, 0, 1), kOk);
    RecordHandle r = buffer(t);
    std::map<std::int32_t, std::int32_t> stored;
    for (int rc = first_record(t); rc == kOk; rc = next_record(t)) {
        ASSERT_EQ(read_record(t, r), 0);
        double id = 0;
        std::int16_t who = 0;
        get_double(r, 1, &id);
        get_short(r, 2, &who);
        stored[static_cast<std::int32_t>(id)] = who;
    }
    close_table(t);
    size_t missing = 0, wrong = 0;
    for (auto [id, who] : acked) {
        auto it = stored.find(id);
        if (it == stored.end())
            ++missing;
        else if (it->second != who)
            ++wrong;
    }
    EXPECT_EQ(missing, 0u) << "acknowledged jobs lost";
    EXPECT_EQ(wrong, 0u) << "acknowledged jobs stored for another recorder";
    EXPECT_LE(stored.size(), acked.size() + kRecorders) << "at most one unacknowledged job per recorder";
}

}  // namespace
}  // namespace enginetest
