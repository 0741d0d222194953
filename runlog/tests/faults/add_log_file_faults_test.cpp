// Recording a job while the N-th write, truncate, sync, rename or open for
// writing fails, for every N the job reaches: into a new log (created on
// the way) and into an existing one, with a transient EIO and with a full
// disk from then on. Afterwards every job that was answered with an Id is
// in the log, and the next job works (creating the log again when the
// failed creation left none), whatever the failure left behind.
#include "../fixture.h"

#include <tarvello/test_support/fault_inject.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace runlog_test;

namespace {

class AddLogFileFaults : public LogTest {
protected:
    // The log directory starts anew from the template (no tables, or the
    // log with the jobs made by make_template), the engine restarted.
    void fresh() {
        engine::stop();
        fs::remove_all(dir_ / "log");
        fs::create_directories(dir_ / "log");
        if (fs::exists(dir_ / "template")) fs::copy(dir_ / "template", dir_ / "log", fs::copy_options::recursive);
        ASSERT_EQ(engine::start("runlog-faults", 2), 0);
        log_ = (dir_ / "log" / "RUNLOG").string();
        boxes_.clear();
    }
    // A log with `jobs` jobs, copied into the log directory by every fresh().
    std::set<long> make_template(int jobs) {
        fresh();
        std::set<long> made;
        for (int i = 0; i < jobs; ++i)
            made.insert(job());
        engine::stop();
        fs::rename(dir_ / "log", dir_ / "template");
        EXPECT_EQ(engine::start("runlog-faults", 2), 0);
        return made;
    }
    long job() { return _Add_log_file(log_.c_str(), "ann", "Shelf", 3, 1); }

    // The Ids of the jobs in the log.
    std::set<long> ids() {
        std::set<long> out;
        for (const Row& r : read(log_))
            out.insert(std::stol(r.at("Id")));
        return out;
    }

    // Sweeps every N of one job into the template's log (none: a new log is
    // made on the way); answers the number of points tried.
    long sweep(const std::set<long>& before, int mode) {
        const char* how = mode == TARVELLO_FAULT_EIO ? " (EIO once)" : " (disk full)";
        long total = 0;
        {
            fresh();
            tarvello_fault_arm(0, mode, (dir_ / "log").c_str());
            EXPECT_GT(job(), 0);
            total = tarvello_fault_calls();
            tarvello_fault_disarm();
        }
        EXPECT_GT(total, 3);
        for (long at = 1; at <= total; ++at) {
            SCOPED_TRACE("failing call " + std::to_string(at) + " of " + std::to_string(total) + how);
            fresh();
            std::set<long> acknowledged = before;
            tarvello_fault_arm(at, mode, (dir_ / "log").c_str());
            const long failing = job();
            const bool fired = tarvello_fault_fired();
            tarvello_fault_disarm();
            EXPECT_TRUE(fired);
            if (failing > 0) acknowledged.insert(failing);
            // The next job works: the log opens, or is offered anew and made.
            const long next = job();
            EXPECT_GT(next, 0) << "boxes: " << (boxes_.empty() ? "" : boxes_.back());
            if (next > 0) acknowledged.insert(next);
            const std::set<long> held = ids();
            for (long id : acknowledged)
                EXPECT_TRUE(held.count(id)) << "job " << id << " was answered but is not in the log";
            if (::testing::Test::HasFailure()) return total;
        }
        return total;
    }
};

// Both deliverables make the log with the same code; the full disk is swept
// in the administration variant, whose jobs in one second never wait for
// the next one (its key holds the Id).
#ifdef RUNLOGX
constexpr int kNewLogModes[] = {TARVELLO_FAULT_EIO, TARVELLO_FAULT_ENOSPC};
#else
constexpr int kNewLogModes[] = {TARVELLO_FAULT_EIO};
#endif

TEST_F(AddLogFileFaults, ANewLogSurvivesEveryFailingCall) {
    if (on_server_) GTEST_SKIP() << "the tables live on the database server";
    for (int mode : kNewLogModes) {
        const long points = sweep({}, mode);
        std::printf("new log, %s: %ld injection points\n", mode == TARVELLO_FAULT_EIO ? "EIO once" : "disk full",
                    points);
        if (HasFailure()) return;
    }
}

TEST_F(AddLogFileFaults, AnExistingLogSurvivesEveryFailingCall) {
    if (on_server_) GTEST_SKIP() << "the tables live on the database server";
    const std::set<long> before = make_template(2);
    ASSERT_EQ(before.size(), 2u);
    for (int mode : {TARVELLO_FAULT_EIO, TARVELLO_FAULT_ENOSPC}) {
        const long points = sweep(before, mode);
        std::printf("existing log, %s: %ld injection points\n", mode == TARVELLO_FAULT_EIO ? "EIO once" : "disk full",
                    points);
        if (HasFailure()) return;
    }
}

}  // namespace
