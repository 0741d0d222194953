// Every commit of a table file reaches the disk before the call answers,
// also for a table opened without save_every_change: counted through the
// fault injection library, each insert of its own makes one sync more than
// the old synchronous=NORMAL did (TARVELLO_ENGINE_SYNCHRONOUS=normal), which
// synced only when the log was checkpointed.
#include <tarvello/platform/engine/engine.h>
#include <tarvello/test_support/fault_inject.h>
#include <tarvello/test_support/temp_dir.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kInserts = 20;

// The write-side calls (writes and syncs) of kInserts inserts, each its own
// commit, into a fresh table of `dir`.
long calls_of_inserts(const std::string& dir, const std::string& name) {
    const std::string table = dir + "/" + name;
    const char* names[] = {"Code", "Count"};
    const char* types[] = {"A8", "N"};
    EXPECT_EQ(engine::create_table(table.c_str(), 2, names, types), 0);
    engine::FieldHandle key[] = {1};
    EXPECT_EQ(engine::add_index(table.c_str(), 1, key, engine::kIndexPrimary), 0);
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    EXPECT_EQ(engine::open_table(table.c_str(), &t, 0, 0), 0);
    EXPECT_EQ(engine::new_record(t, &r), 0);
    // Counted from the first insert on: the table is open, its log made.
    tarvello_fault_arm(0, TARVELLO_FAULT_EIO, table.c_str());
    for (int i = 0; i < kInserts; ++i) {
        engine::put_text(r, 1, ("C" + std::to_string(i)).c_str());
        engine::put_double(r, 2, i);
        EXPECT_EQ(engine::insert_record(t, r), 0);
    }
    const long calls = tarvello_fault_calls();
    tarvello_fault_disarm();
    engine::free_record(r);
    engine::close_table(t);
    return calls;
}

TEST(SyncedCommits, EveryCommitIsSyncedUnlessTheOldSettingIsAsked) {
    test_support::TempDir dir("engine-durability");
    ASSERT_EQ(engine::start("durability-test", 2), 0);
    ::unsetenv("TARVELLO_ENGINE_SYNCHRONOUS");
    const long full = calls_of_inserts(dir.path().string(), "FULL");
    ::setenv("TARVELLO_ENGINE_SYNCHRONOUS", "normal", 1);
    const long normal = calls_of_inserts(dir.path().string(), "NORMAL");
    ::unsetenv("TARVELLO_ENGINE_SYNCHRONOUS");
    engine::stop();
    std::printf("%d inserts: %ld write-side calls with every commit synced, %ld the old way\n", kInserts, full, normal);
    EXPECT_GE(full - normal, kInserts);
}

}  // namespace
