// How tables lie in their files, read back with the sqlite3 shell: a keyed
// table is clustered by its key (its records stored in key order whatever
// order they came in), an unkeyed one keeps its record order, and a file of
// the older rowid layout opens, takes changes as it is, and is rebuilt
// clustered when its key is set again.
#include <tarvello/test_support/command_output.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

class LayoutTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (server()) GTEST_SKIP() << "the layout of table files";
    }

    // What the sqlite3 shell prints for sql on table name's file.
    std::string shell(const std::string& name, const std::string& sql) {
        return test_support::command_output("sqlite3 -readonly '" + path(name) + ".db' \"" + sql + "\" 2>&1");
    }

    // Inserts ids in the order given, with a name that runs against the id.
    void fill(const std::string& name, const std::vector<int>& ids) {
        TableHandle t = open(name);
        RecordHandle r = buffer(t);
        for (int id : ids) {
            blank_record(r);
            put_double(r, 1, id);
            put_text(r, 2, ("n" + std::to_string(10000 - id)).c_str());
            ASSERT_EQ(insert_record(t, r), 0) << id;
        }
        close_table(t);
    }

    // The ids in the order of index indexId, with record numbers checked.
    std::vector<int> walk(const std::string& name, int indexId) {
        TableHandle t = open(name, indexId);
        RecordHandle r = buffer(t);
        std::vector<int> ids;
        for (int rc = first_record(t); rc == kOk; rc = next_record(t)) {
            EXPECT_EQ(read_record(t, r), 0);
            ids.push_back(static_cast<int>(number(r, 1)));
            EXPECT_EQ(recno(t), static_cast<int>(ids.size()));
        }
        close_table(t);
        return ids;
    }

    static std::vector<int> shuffled(int n) {
        std::vector<int> ids(static_cast<size_t>(n));
        std::iota(ids.begin(), ids.end(), 1);
        std::shuffle(ids.begin(), ids.end(), std::mt19937(27));
        return ids;
    }
    static std::vector<int> upto(int n) {
        std::vector<int> ids(static_cast<size_t>(n));
        std::iota(ids.begin(), ids.end(), 1);
        return ids;
    }
    static std::vector<int> downto(int n) {
        std::vector<int> ids = upto(n);
        std::reverse(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(LayoutTest, AKeyedTableIsStoredInKeyOrder) {
    make("k", {"Id:N", "Name:A10"}, 1);
    add_secondary_index("k", 2);
    const std::vector<int> ids = shuffled(400);
    fill("k", ids);
    EXPECT_EQ(shell("k", "SELECT wr FROM pragma_table_list WHERE name = 'tv_data'"), "1\n");
    // Key order is the table's own B-tree, read from its start.
    EXPECT_EQ(shell("k", "EXPLAIN QUERY PLAN SELECT * FROM tv_data ORDER BY c1"), "QUERY PLAN\n`--SCAN tv_data\n");
    EXPECT_EQ(shell("k", "PRAGMA integrity_check"), "ok\n");
    EXPECT_EQ(walk("k", 0), upto(400));
    EXPECT_EQ(walk("k", 2), downto(400));  // names run against the ids
    // Row ids stay unique through deletes of the largest one and inserts.
    TableHandle t = open("k");
    RecordHandle r = buffer(t);
    ASSERT_EQ(last_record(t), 0);
    ASSERT_EQ(delete_record(t), 0);
    put_double(r, 1, 400);
    put_text(r, 2, "again");
    ASSERT_EQ(insert_record(t, r), 0);
    put_double(r, 1, 0.5);
    ASSERT_EQ(insert_record(t, r), 0);
    put_double(r, 1, 3);
    EXPECT_EQ(insert_record(t, r), kErrKeyViolation);
    put_double(r, 1, 250);
    ASSERT_EQ(find_key(t, r, 1, kFindFirst), 0);
    EXPECT_EQ(recno(t), 251);
    close_table(t);
    EXPECT_EQ(shell("k", "SELECT count(*), count(DISTINCT rid) FROM tv_data"), "401|401\n");
}

TEST_F(LayoutTest, AnUnkeyedTableKeepsItsRecordOrder) {
    make("u", {"Id:N", "Name:A10"});
    const std::vector<int> ids = shuffled(100);
    fill("u", ids);
    EXPECT_EQ(shell("u", "SELECT wr FROM pragma_table_list WHERE name = 'tv_data'"), "0\n");
    EXPECT_EQ(walk("u", 0), ids);
}

// A table of the older layout: a rowid table with its key as a separate
// unique index, made from a fresh unkeyed table the way that layout stored
// a key.
TEST_F(LayoutTest, AnOldLayoutTableOpensTakesChangesAndIsRebuiltByItsKey) {
    make("old", {"Id:N", "Name:A10"});
    add_secondary_index("old", 2);
    const std::vector<int> ids = shuffled(300);
    fill("old", ids);
    const std::string db = path("old") + ".db";
    ASSERT_EQ(test_support::command_output("sqlite3 '" + db +
                                           "' \"CREATE UNIQUE INDEX tv_pk ON tv_data(c1); "
                                           "UPDATE tv_meta SET v = '1' WHERE k = 'keycount'; "
                                           "UPDATE tv_meta SET v = '1' WHERE k = 'version'\" && echo OK"),
              "OK\n");
    EXPECT_EQ(walk("old", 0), upto(300));
    EXPECT_EQ(walk("old", 2), downto(300));
    {
        TableHandle t = open("old");
        RecordHandle r = buffer(t);
        put_double(r, 1, 301);
        put_text(r, 2, "n0");
        EXPECT_EQ(insert_record(t, r), 0);
        put_double(r, 1, 7);
        EXPECT_EQ(insert_record(t, r), kErrKeyViolation);
        put_double(r, 1, 120);
        ASSERT_EQ(find_key(t, r, 1, kFindFirst), 0);
        EXPECT_EQ(recno(t), 120);
        ASSERT_EQ(delete_record(t), 0);
        close_table(t);
    }
    EXPECT_EQ(shell("old", "SELECT v FROM tv_meta WHERE k = 'version'"), "1\n");  // written as it is
    // Setting the key again rebuilds the records clustered, indexes and all.
    FieldHandle key = 1;
    ASSERT_EQ(add_index(path("old").c_str(), 1, &key, kIndexPrimary), 0);
    EXPECT_EQ(shell("old", "SELECT v FROM tv_meta WHERE k = 'version'"), "2\n");
    EXPECT_EQ(shell("old", "SELECT wr FROM pragma_table_list WHERE name = 'tv_data'"), "1\n");
    EXPECT_EQ(shell("old", "PRAGMA integrity_check"), "ok\n");
    std::vector<int> want = upto(301);
    want.erase(want.begin() + 119);
    EXPECT_EQ(walk("old", 0), want);
    std::reverse(want.begin(), want.end());
    EXPECT_EQ(walk("old", 2), want);
    // A key that the records break is refused and changes nothing.
    make("dup", {"Grp:N", "Name:A10"});
    fill("dup", {1, 1, 2});
    ASSERT_EQ(add_index(path("dup").c_str(), 1, &key, kIndexPrimary), kErrKeyViolation);
    EXPECT_EQ(shell("dup", "SELECT wr FROM pragma_table_list WHERE name = 'tv_data'"), "0\n");
    EXPECT_EQ(walk("dup", 0), (std::vector<int>{1, 1, 2}));
}

// Rebuilding a table in key order is one transaction: a process killed at
// any moment of it leaves the table whole, as it was or rebuilt.
TEST_F(LayoutTest, ARebuildKilledMidwayLeavesTheTableWholeInOneLayout) {
    make("big", {"Id:N", "Name:A10"});
    const std::vector<int> ids = shuffled(20000);
    {
        TableHandle t = open("big");
        RecordHandle r = buffer(t);
        ASSERT_EQ(begin_changes(t), 0);
        for (int id : ids) {
            put_double(r, 1, id);
            put_text(r, 2, "n");
            ASSERT_EQ(insert_record(t, r), 0);
        }
        ASSERT_EQ(end_changes(t, 1), 0);
        close_table(t);
    }
    const std::string name = path("big");
    int killed = 0;
    for (int delay_us = 0; delay_us <= 40000; delay_us += 2500) {
        SCOPED_TRACE("killed after " + std::to_string(delay_us) + " us");
        pid_t pid = fork();
        if (pid == 0) {
            FieldHandle key = 1;
            _exit(engine::start("rebuild", 2) == 0 && add_index(name.c_str(), 1, &key, kIndexPrimary) == 0 ? 0 : 1);
        }
        usleep(static_cast<useconds_t>(delay_us));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        killed += WIFSIGNALED(status);
        const std::string key = shell("big", "SELECT v FROM tv_meta WHERE k = 'keycount'");
        EXPECT_EQ(shell("big", "SELECT wr FROM pragma_table_list WHERE name = 'tv_data'"),
                  key == "1\n" ? "1\n" : "0\n");
        EXPECT_EQ(shell("big", "PRAGMA integrity_check"), "ok\n");
        std::vector<int> got = walk("big", 0);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, upto(20000));
    }
    EXPECT_GT(killed, 0) << "every rebuild ended before its kill: the test shows nothing";
}

}  // namespace
}  // namespace enginetest
