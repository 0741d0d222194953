// Index maintenance killed with SIGKILL: at random moments (20 runs per
// format), and exactly before each write, truncate, sync or rename it
// makes. The child process reports every unlock that answered 0; after the
// kill the file, opened again, holds the entries of the last reported batch
// (or of the next one, when the kill came between its unlock and the
// report), the checker passes it, and no journal is left.
#include "maintenance_script.h"

#include <tarvello/test_support/fault_inject.h>
#include <tarvello/test_support/temp_dir.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace faults;

namespace {

constexpr int kInitial = 400;
constexpr int kBatches = 400;

bool file_bytes_differ(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(fa), {}) != std::string(std::istreambuf_iterator<char>(fb), {});
}

class Killed : public ::testing::TestWithParam<const Format*> {
protected:
    void SetUp() override {
        const Format& f = *GetParam();
        base_ = dir_.file(std::string("base-") + f.file_name());
        ASSERT_EQ(make_initial(f, base_, kInitial), "");
        steps_ = maintenance(kInitial, kBatches, 20, 12, false);
        // The entries after each batch, had every call worked.
        Entries e;
        for (const Entry& x : initial_entries(kInitial))
            e.insert(x);
        after_.push_back(e);
        for (const Step& s : steps_) {
            if (s.kind == Step::add) e.insert(s.entry);
            if (s.kind == Step::remove) e.erase(s.entry);
            if (s.kind == Step::unlock) after_.push_back(e);
        }
    }

    std::string fresh_copy() {
        const fs::path d = dir_.path() / "run";
        fs::remove_all(d);
        fs::create_directories(d);
        const std::string path = (d / GetParam()->file_name()).string();
        fs::copy_file(base_, path);
        return path;
    }

    // Starts the maintenance in a child (killing itself at its kill_at-th
    // write-side call when kill_at > 0); answers its pid, the read end of
    // its reports in *reports.
    pid_t start(const std::string& path, long kill_at, int* reports) {
        int p[2];
        EXPECT_EQ(::pipe(p), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(p[0]);
            auto index = GetParam()->open(path, true);
            if (!index->opened()) ::_exit(3);
            if (kill_at > 0) tarvello_fault_arm(kill_at, TARVELLO_FAULT_KILL, fs::path(path).parent_path().c_str());
            int batch = 0;
            for (const Step& s : steps_) {
                int r = 0;
                if (s.kind == Step::add) r = index->add(s.entry);
                if (s.kind == Step::remove) r = index->remove(s.entry);
                if (s.kind == Step::unlock) {
                    r = index->unlock();
                    ++batch;
                    if (r == 0 && ::write(p[1], &batch, sizeof batch) != sizeof batch) ::_exit(4);
                }
                if (r != 0) ::_exit(5);
            }
            ::_exit(0);
        }
        ::close(p[1]);
        *reports = p[0];
        return pid;
    }

    // Waits for the child; answers the last batch it reported and whether
    // it was killed.
    int finish(pid_t pid, int reports, bool* killed) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        int last = 0, batch;
        while (::read(reports, &batch, sizeof batch) == sizeof batch)
            last = batch;
        ::close(reports);
        return last;
    }

    // The file after the kill: the entries of batch `last` or `last` + 1.
    void verify(const std::string& path, int last) {
        const Format& f = *GetParam();
        bool ok = false;
        const Entries held = f.entries(path, ok);
        ASSERT_TRUE(ok);
        EXPECT_FALSE(fs::exists(path + "-idxjournal"));
        const bool at_last = held == after_[static_cast<std::size_t>(last)];
        const bool at_next =
            static_cast<std::size_t>(last) + 1 < after_.size() && held == after_[static_cast<std::size_t>(last) + 1];
        EXPECT_TRUE(at_last || at_next) << "entries match neither batch " << last << " nor the next";
        EXPECT_EQ(f.check(path), "");
    }

    // Kills the maintenance of `path` in its first unlock once the file is
    // being written: at the first call that leaves a journal with old images
    // beside a file that differs from what it was. False when none did.
    bool leave_half_written(const std::string& path) {
        for (long at = 2; at < 40; ++at) {
            fs::remove(path);
            fs::copy_file(base_, path);
            int reports = -1;
            bool killed = false;
            finish(start(path, at, &reports), reports, &killed);
            std::error_code ec;
            if (killed && fs::file_size(path + "-idxjournal", ec) > 64 && fs::file_size(path) == fs::file_size(base_) &&
                file_bytes_differ(path, base_))
                return true;
        }
        return false;
    }

    test_support::TempDir dir_{"idxkit-killed"};
    std::string base_;
    std::vector<Step> steps_;
    std::vector<Entries> after_;
};

TEST_P(Killed, AtRandomMomentsNothingAcknowledgedIsLost) {
    std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>()(GetParam()->name())));
    int killed_mid_run = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(std::string(GetParam()->name()) + ", kill " + std::to_string(run));
        const std::string path = fresh_copy();
        int reports = -1;
        const pid_t pid = start(path, 0, &reports);
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 60000));
        ::kill(pid, SIGKILL);
        bool killed = false;
        const int last = finish(pid, reports, &killed);
        killed_mid_run += killed;
        verify(path, last);
        if (::testing::Test::HasFailure()) return;
    }
    // Most kills must have met the maintenance under way, not after it.
    EXPECT_GE(killed_mid_run, 15);
}

TEST_P(Killed, BeforeEveryWriteSideCallNothingAcknowledgedIsLost) {
    // The first batches are enough to reach every kind of call: the run is
    // cut to 3 of them by killing at each call of those.
    long per_batch_calls = 0;
    {
        const std::string path = fresh_copy();
        auto index = GetParam()->open(path, true);
        ASSERT_TRUE(index->opened());
        tarvello_fault_arm(0, TARVELLO_FAULT_EIO, fs::path(path).parent_path().c_str());
        int batches = 0;
        for (const Step& s : steps_) {
            if (s.kind == Step::add) index->add(s.entry);
            if (s.kind == Step::remove) index->remove(s.entry);
            if (s.kind == Step::unlock && (index->unlock(), ++batches == 3)) break;
        }
        per_batch_calls = tarvello_fault_calls();
        tarvello_fault_disarm();
    }
    ASSERT_GT(per_batch_calls, 5);
    int journals_left = 0;
    for (long at = 1; at <= per_batch_calls; ++at) {
        SCOPED_TRACE(std::string(GetParam()->name()) + ", killed at call " + std::to_string(at));
        const std::string path = fresh_copy();
        int reports = -1;
        const pid_t pid = start(path, at, &reports);
        bool killed = false;
        const int last = finish(pid, reports, &killed);
        EXPECT_TRUE(killed);
        journals_left += fs::exists(path + "-idxjournal");
        verify(path, last);
        if (::testing::Test::HasFailure()) return;
    }
    // Kills in the middle of writing the file left journals to settle.
    EXPECT_GT(journals_left, 0);
    std::printf("%s: killed before each of %ld write-side calls, %d journals settled\n", GetParam()->name(),
                per_batch_calls, journals_left);
}

// A journal left by a killed program, met by four programs that open the
// file at the same instant and a fifth that reads it beside them: one puts
// the old images back while the others wait for it, and every one of them
// reads the entries of the last acknowledged batch.
TEST_P(Killed, ProgramsOpeningAtOnceSettleAJournalOnce) {
    const std::string path = fresh_copy();
    ASSERT_TRUE(leave_half_written(path)) << "no kill left the file half written";
    int gate[2], results[2];
    ASSERT_EQ(::pipe(gate), 0);
    ASSERT_EQ(::pipe(results), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < 5; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(gate[1]);
            char c;
            if (::read(gate[0], &c, 1) != 0) ::_exit(2);
            bool ok = false;
            const Entries held = GetParam()->entries(path, ok);
            const char verdict = ok && held == after_[0] ? 'y' : 'n';
            ::_exit(::write(results[1], &verdict, 1) == 1 ? 0 : 3);
        }
        pids.push_back(pid);
    }
    ::close(gate[0]);
    ::close(results[1]);
    ::close(gate[1]);  // all start now
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string verdicts;
    char v;
    while (::read(results[0], &v, 1) == 1)
        verdicts += v;
    ::close(results[0]);
    EXPECT_EQ(verdicts, "yyyyy");
    EXPECT_FALSE(fs::exists(path + "-idxjournal"));
    EXPECT_EQ(GetParam()->check(path), "");
}

// idxtool settles the journal before any command: its check, which reads
// the file on a path of its own, finds the file as it was.
TEST_P(Killed, IdxtoolSettlesTheJournalBeforeItsCheck) {
    const std::string path = fresh_copy();
    ASSERT_TRUE(leave_half_written(path));
    const std::string idxtool = std::string(TARVELLO_BINARY_DIR) + "/tools/idxtool/idxtool";
    ASSERT_TRUE(fs::exists(idxtool));
    EXPECT_EQ(std::system(("'" + idxtool + "' check '" + path + "' >/dev/null").c_str()), 0);
    EXPECT_FALSE(fs::exists(path + "-idxjournal"));
    EXPECT_FALSE(file_bytes_differ(path, base_));
}

const NdxFormat ndx;
const NtxFormat ntx;
const MdxFormat mdx;

INSTANTIATE_TEST_SUITE_P(Formats, Killed, ::testing::Values(&ndx, &ntx, &mdx),
                         [](const auto& info) { return std::string(info.param->name()); });

}  // namespace
