// Many recorders at once: separate processes that start at the same instant
// record jobs with two variables each into one log (missing at the start,
// so they also race to create it); every job and every variable must be
// there, no Id twice, no -1. A recorder killed in the middle leaves a log
// that opens with every job whose Id it was given, and a reader walking the
// log while recorders append sees whole records in order.
#include "fixture.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

using namespace runlog_test;

namespace {

// Forks `count` recorders that wait on a pipe until all are there, then each
// runs job(n, out) and exits with its result; out is its file of lines.
class Recorders {
public:
    template <class Job>
    Recorders(const fs::path& dir, int count, Job job) {
        int gate[2];
        if (::pipe(gate) != 0) return;
        for (int n = 0; n < count; ++n) {
            const std::string file = (dir / ("recorder-" + std::to_string(n))).string();
            files_.push_back(file);
            pid_t pid = ::fork();
            if (pid == 0) {
                ::close(gate[1]);
                char c;
                (void)!::read(gate[0], &c, 1);  // returns when the parent closes the gate
                engine::start("recorder", 2);
                std::ofstream out(file);
                ::_exit(job(n, out));
            }
            pids_.push_back(pid);
        }
        reaped_.assign(pids_.size(), false);
        ::close(gate[0]);
        ::close(gate[1]);  // all start now
    }
    // Waits for every recorder; true when each exited with 0.
    bool wait() {
        reap(0);
        return ok_;
    }
    // True when every recorder has ended (none is waited for).
    bool ended() { return reap(WNOHANG); }
    const std::vector<pid_t>& pids() const { return pids_; }
    // Every line written by the recorders.
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (const std::string& f : files_) {
            std::ifstream in(f);
            for (std::string line; std::getline(in, line);)
                all.push_back(line);
        }
        return all;
    }

private:
    bool reap(int options) {
        bool all = true;
        for (std::size_t i = 0; i < pids_.size(); ++i) {
            if (reaped_[i]) continue;
            int status = 0;
            if (::waitpid(pids_[i], &status, options) == pids_[i]) {
                reaped_[i] = true;
                ok_ = ok_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            } else {
                all = false;
            }
        }
        return all;
    }

    std::vector<pid_t> pids_;
    std::vector<bool> reaped_;
    bool ok_ = true;
    std::vector<std::string> files_;
};

class ConcurrencyTest : public LogTest {
protected:
    // jobs per recorder, each with two variables; returns the Ids handed out.
    void record_at_once(int recorders, int jobs) {
        const std::string log_name = log_, var_name = vars_;
        Recorders r(dir_, recorders, [&](int n, std::ofstream& out) {
            int failures = 0;
            for (int j = 0; j < jobs; ++j) {
                long id = _Add_log_file(log_name.c_str(), ("rec" + std::to_string(n)).c_str(), "Shelf", j + 1, 1);
                if (id == -1) {
                    ++failures;
                    continue;
                }
                out << id << std::endl;
                _Open_Extended_log_file(var_name.c_str());
                for (int k = 0; k < 2; ++k)
                    if (add_variable(variable(id, k ? "PRICE" : "NAME"), k) != 0) ++failures;
                _Close_Extended_log_file();
            }
            return failures;
        });
        EXPECT_TRUE(r.wait()) << "a recorder got -1 or failed to record a variable";

        std::set<long> given;
        for (const std::string& line : r.lines())
            EXPECT_TRUE(given.insert(std::stol(line)).second) << "Id twice: " << line;
        EXPECT_EQ(given.size(), static_cast<std::size_t>(recorders * jobs));
        std::set<long> in_log;
        for (Row& row : read(log_))
            EXPECT_TRUE(in_log.insert(std::stol(row["Id"])).second) << "Id twice in the log";
        EXPECT_EQ(in_log, given);
        std::map<long, std::set<long>> subids;
        for (Row& row : read(vars_))
            subids[std::stol(row["Id"])].insert(std::stol(row["Subid"]));
        EXPECT_EQ(subids.size(), given.size());
        for (auto& [id, s] : subids)
            EXPECT_EQ(s, (std::set<long>{0, 1})) << "job " << id;
    }
};

#ifdef RUNLOGX
TEST_F(ConcurrencyTest, EightRecordersOfFiveHundredJobs) {
    record_at_once(8, 500);
}
#else
// Each job of the RUNLOG layout needs a second of its own.
TEST_F(ConcurrencyTest, FourRecordersOfFiveJobs) {
    record_at_once(4, 5);
}
#endif

TEST_F(ConcurrencyTest, ARecorderKilledInTheMiddleLosesNoJobItWasGiven) {
    // A log of the RUNLOGX layout, so that jobs follow each other quickly in
    // either deliverable.
    engine::submit_password("(k)Wxdicpqb");
    create_layout(log_, true);
    engine::withdraw_password("(k)Wxdicpqb");
    const std::string log_name = log_;
    const fs::path ids = dir_ / "ids";
    Recorders r(dir_, 1, [&](int, std::ofstream&) {
        int fd = ::open(ids.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        for (;;) {
            long id = _Add_log_file(log_name.c_str(), "victim", "Shelf", 1, 1);
            const std::string line = std::to_string(id) + "\n";
            (void)!::write(fd, line.data(), line.size());
        }
        return 0;
    });
    for (int i = 0; i < 500; ++i) {
        std::ifstream in(ids);
        int lines = 0;
        for (std::string l; std::getline(in, l);)
            ++lines;
        if (lines >= 40) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(r.pids()[0], SIGKILL);
    r.wait();

    std::set<long> given;
    std::ifstream in(ids);
    for (std::string l; std::getline(in, l);)
        given.insert(std::stol(l));
    ASSERT_GE(given.size(), 40u);
    EXPECT_EQ(given.count(-1), 0u);
    std::set<long> in_log;
    for (Row& row : read(log_))
        in_log.insert(std::stol(row["Id"]));
    for (long id : given)
        EXPECT_EQ(in_log.count(id), 1u) << id;
    // The log opens and goes on: the lock of the killed recorder is gone.
    const long next = _Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1);
    EXPECT_EQ(next, *in_log.rbegin() + 1);
}

TEST_F(ConcurrencyTest, AReaderWalksTheLogWhileRecordersAppend) {
    engine::submit_password("(k)Wxdicpqb");
    create_layout(log_, true);
    engine::withdraw_password("(k)Wxdicpqb");
    const std::string log_name = log_;
    Recorders r(dir_, 4, [&](int, std::ofstream&) {
        int failures = 0;
        for (int j = 0; j < 150; ++j)
            if (_Add_log_file(log_name.c_str(), "rec", "Shelf", 1, 1) == -1) ++failures;
        return failures;
    });
    // Walks the log in Id order through the record layer, as the browser
    // does, until the recorders are done.
    int walks = 0;
    std::size_t last = 0;
    for (;;) {
        const bool done = r.ended();
        TZajem z(KindParadox, nullptr);
        ASSERT_EQ(z.Open_File(log_.c_str(), "(k)Wxdicpqb", 0, 3, nullptr, 0), 0);
        std::vector<long> seen;
        for (int rc = z.Get_First_Rec(); rc == 0; rc = z.Get_Next_Rec()) {
            char text[30] = {};
            ASSERT_EQ(z.Get_Rec_Field("Id", sizeof text, text, 0), 0);
            seen.push_back(std::stol(text));
            char user[30] = {};
            ASSERT_EQ(z.Get_Rec_Field("User", sizeof user, user, 0), 0);
            ASSERT_STREQ(user, "rec");
        }
        z.Close_File(1);
        for (std::size_t i = 1; i < seen.size(); ++i)
            ASSERT_LT(seen[i - 1], seen[i]);
        EXPECT_GE(seen.size(), last);
        last = seen.size();
        ++walks;
        if (done) break;
    }
    EXPECT_TRUE(r.wait());
    EXPECT_GT(walks, 1);
    EXPECT_EQ(read(log_).size(), 600u);
}

}  // namespace
