// Index maintenance while the N-th write, truncate, sync, rename or open
// for writing fails, for every N the run reaches: once with a transient
// EIO, once with a full disk from then on, once with a write that stores
// half and then meets a full disk. Afterwards the file holds exactly the
// entries of every batch that was acknowledged, the call that met the fault
// said so, every later call failed too, the checker and Perl's XBase agree
// with the model, and a later program maintains the file soundly. With the
// journal turned off the file may be damaged, but then the checker says so.
#include "maintenance_script.h"

#include <tarvello/test_support/fault_inject.h>
#include <tarvello/test_support/temp_dir.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace faults;

namespace {

constexpr int kInitial = 400;
constexpr int kBatches = 6;

struct Mode {
    int mode;
    const char* name;
};
constexpr Mode kModes[] = {
    {TARVELLO_FAULT_EIO, "EIO once"},
    {TARVELLO_FAULT_ENOSPC, "disk full"},
    {TARVELLO_FAULT_SHORT, "half a write, then disk full"},
};

class FailedWrites : public ::testing::TestWithParam<const Format*> {
protected:
    void SetUp() override {
        const Format& f = *GetParam();
        base_ = dir_.file(std::string("base-") + f.file_name());
        ASSERT_EQ(make_initial(f, base_, kInitial), "");
        for (const Entry& e : initial_entries(kInitial))
            start_.insert(e);
        steps_ = maintenance(kInitial, kBatches, 60, 45);
    }

    // A fresh copy of the initial file in its own directory.
    std::string fresh_copy(const std::string& sub) {
        const fs::path d = dir_.path() / sub;
        fs::remove_all(d);
        fs::create_directories(d);
        const std::string path = (d / GetParam()->file_name()).string();
        fs::copy_file(base_, path);
        return path;
    }

    // Runs the steps with the fault armed at `at` (0: count only); the
    // counted calls in *calls.
    RunResult run(const std::string& path, bool journal, long at, int mode, long* calls = nullptr) {
        auto index = GetParam()->open(path, journal);
        EXPECT_TRUE(index->opened());
        tarvello_fault_arm(at, mode, fs::path(path).parent_path().c_str());
        RunResult r = run_steps(*index, steps_, start_);
        index.reset();
        if (calls) *calls = tarvello_fault_calls();
        tarvello_fault_disarm();
        return r;
    }

    test_support::TempDir dir_{"idxkit-faults"};
    std::string base_;
    Entries start_;
    std::vector<Step> steps_;
};

TEST_P(FailedWrites, NothingAcknowledgedIsLostAtAnyFailingCall) {
    const Format& f = *GetParam();
    long total = 0;
    {
        const std::string path = fresh_copy("count");
        const RunResult clean = run(path, true, 0, TARVELLO_FAULT_EIO, &total);
        ASSERT_EQ(clean.batches_acknowledged, kBatches);
        bool ok = false;
        ASSERT_EQ(f.entries(path, ok), clean.acknowledged);
    }
    ASSERT_GT(total, 10);
    int xbase_checked = 0;
    for (const Mode& m : kModes) {
        for (long at = 1; at <= total; ++at) {
            SCOPED_TRACE(std::string(f.name()) + ", " + m.name + ", failing call " + std::to_string(at) + " of " +
                         std::to_string(total));
            const std::string path = fresh_copy("run");
            const RunResult r = run(path, true, at, m.mode);
            EXPECT_EQ(r.wrong, std::vector<std::string>());
            EXPECT_LT(r.batches_acknowledged, kBatches);
            bool ok = false;
            const Entries held = f.entries(path, ok);
            ASSERT_TRUE(ok);
            EXPECT_EQ(held, r.acknowledged);
            EXPECT_FALSE(fs::exists(path + "-idxjournal"));
            EXPECT_EQ(f.check(path), "");
            // Perl's XBase reads the same entries (at every 8th point: it
            // starts a program each time).
            if (at % 8 == 1) {
                const Entries other = xbase_entries(f, path, ok);
                EXPECT_TRUE(ok);
                EXPECT_EQ(other, held);
                ++xbase_checked;
            }
            // A later program goes on maintaining the file soundly.
            auto later = f.open(path, true);
            ASSERT_TRUE(later->opened());
            Entries expect = held;
            for (long i = 0; i < 30; ++i) {
                const Entry e(key_text(i * 131 % 3999 + 40000), 9000 + i);
                EXPECT_EQ(later->add(e), 0);
                expect.insert(e);
            }
            EXPECT_EQ(later->close(), 0);
            EXPECT_EQ(f.entries(path, ok), expect);
            EXPECT_EQ(f.check(path), "");
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(xbase_checked, 0);
    std::printf("%s: %ld injection points x %zu modes\n", f.name(), total, std::size(kModes));
}

// Without the journal a failure may leave the file damaged. The failure was
// answered all the same (by the call that met it and every one after), and
// the damage is found: by the checker when the tree is broken, else by
// comparing the entries with the records (as `idxtool check --dbf` does),
// since the pieces of a change that did reach the file can make a sound
// tree that lacks entries.
TEST_P(FailedWrites, WithoutTheJournalFailuresAreAnsweredAndDamageIsFound) {
    const Format& f = *GetParam();
    long total = 0;
    run(fresh_copy("count"), false, 0, TARVELLO_FAULT_EIO, &total);
    ASSERT_GT(total, 5);
    int broken = 0, lacking = 0, intact = 0;
    for (const Mode& m : kModes) {
        for (long at = 1; at <= total; ++at) {
            SCOPED_TRACE(std::string(f.name()) + " without journal, " + m.name + ", failing call " +
                         std::to_string(at));
            const std::string path = fresh_copy("run");
            const RunResult r = run(path, false, at, m.mode);
            EXPECT_EQ(r.wrong, std::vector<std::string>());
            if (!f.check(path).empty()) {
                ++broken;
                continue;
            }
            bool ok = false;
            const Entries held = f.entries(path, ok);
            ASSERT_TRUE(ok);
            bool all = true;
            for (const Entry& e : r.acknowledged)
                all = all && held.count(e);
            ++(all ? intact : lacking);
            if (::testing::Test::HasFailure()) return;
        }
    }
    std::printf(
        "%s without journal: %ld injection points x %zu modes: %d trees broken (checker), %d sound trees lacking "
        "acknowledged entries (comparison with the records), %d intact\n",
        f.name(), total, std::size(kModes), broken, lacking, intact);
}

const NdxFormat ndx;
const NtxFormat ntx;
const MdxFormat mdx;

INSTANTIATE_TEST_SUITE_P(Formats, FailedWrites, ::testing::Values(&ndx, &ntx, &mdx),
                         [](const auto& info) { return std::string(info.param->name()); });

}  // namespace
