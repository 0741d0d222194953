// Writes and syncs that fail, the way a full disk or a failing device makes
// them fail: for every N, the N-th write (SQLITE_FULL, and every one after
// it) or the N-th sync of a change fails (FaultVfs). Afterwards the table
// is whole, every change that was reported done is there, and every change
// whose call reported a failure is not: an insert into a table stored in
// key order, a batch of inserts, and the rebuild of a table in key order.
#include <tarvello/test_support/command_output.h>

#include "fault_vfs.h"
#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

class FaultTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (server()) GTEST_SKIP() << "failing writes of table files";
        FaultVfs::install();
    }
    void TearDown() override {
        FaultVfs::disarm();
        EngineTest::TearDown();
    }

    std::string shell(const std::string& name, const std::string& sql) {
        return test_support::command_output("sqlite3 -readonly '" + path(name) + ".db' \"" + sql + "\" 2>&1");
    }

    void fill(const std::string& name, int from, int to) {
        TableHandle t = open(name);
        RecordHandle r = buffer(t);
        for (int id = from; id <= to; ++id) {
            put_double(r, 1, id);
            put_text(r, 2, "n");
            ASSERT_EQ(insert_record(t, r), 0);
        }
        close_table(t);
    }
    // The number of records with an Id in [from, to], read with the fault
    // gone by a fresh open.
    int count(const std::string& name, int from, int to) {
        TableHandle t = open(name);
        RecordHandle r = buffer(t);
        int n = 0;
        for (int rc = first_record(t); rc == kOk; rc = next_record(t)) {
            EXPECT_EQ(read_record(t, r), 0);
            const double id = number(r, 1);
            n += id >= from && id <= to;
        }
        close_table(t);
        return n;
    }

    // Runs change with the N-th operation op failing, for N = 1, 2, ...
    // until change runs without meeting the fault; check(rc, n) then looks
    // at the table with the fault gone: what rc reported done must be there,
    // what it reported failed must not. (A fault met after the change was
    // committed, as in the checkpoint when the table closes, loses nothing
    // and rightly fails no call.)
    template <class Change, class Check>
    void every_fault(FaultVfs::Op op, Change change, Check check) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 2000) << "the change never ran out of operations";
            SCOPED_TRACE((op == FaultVfs::Op::Write ? "write " : "sync ") + std::to_string(n));
            n_ = n;
            FaultVfs::arm(op, n);
            const int rc = change(n);
            const bool hit = FaultVfs::hit();
            FaultVfs::disarm();
            check(rc, n);
            if (HasFailure() || !hit) return;
        }
    }
    int n_ = 0;  // the N of the fault in hand
};

TEST_F(FaultTest, AFailedInsertIsReportedAndLeavesNothing) {
    make("k", {"Id:N", "Name:A10"}, 1);
    add_secondary_index("k", 2);
    fill("k", 1, 20);
    int kept = 20;
    for (FaultVfs::Op op : {FaultVfs::Op::Write, FaultVfs::Op::Sync})
        every_fault(
            op,
            [&](int n) {
                TableHandle t = 0;
                if (int rc = open_table(path("k").c_str(), &t, 0, 1)) return rc;  // every change synced
                RecordHandle r = buffer(t);
                put_double(r, 1, 1000 + n + (op == FaultVfs::Op::Sync ? 500 : 0));
                put_text(r, 2, "new");
                int rc = insert_record(t, r);
                close_table(t);
                return rc;
            },
            [&](int rc, int n) {
                const int id = 1000 + n + (op == FaultVfs::Op::Sync ? 500 : 0);
                EXPECT_EQ(count("k", id, id), rc == kOk ? 1 : 0);
                if (rc == kOk) ++kept;
                EXPECT_EQ(count("k", 0, 1 << 30), kept);
                EXPECT_EQ(shell("k", "PRAGMA integrity_check"), "ok\n");
            });
}

TEST_F(FaultTest, AFailedBatchLeavesNoneOfItsChanges) {
    make("b", {"Id:N", "Name:A10"}, 1);
    fill("b", 1, 10);
    for (FaultVfs::Op op : {FaultVfs::Op::Write, FaultVfs::Op::Sync})
        every_fault(
            op,
            [&](int n) {
                TableHandle t = 0;
                if (int rc = open_table(path("b").c_str(), &t, 0, 1)) return rc;
                RecordHandle r = buffer(t);
                int rc = begin_changes(t);
                for (int i = 0; i < 200 && rc == kOk; ++i) {
                    put_double(r, 1, 100000 * n + i + (op == FaultVfs::Op::Sync ? 50000 : 0));
                    put_text(r, 2, "batch");
                    rc = insert_record(t, r);
                }
                const int end = end_changes(t, rc == kOk ? 1 : 0);
                close_table(t);
                return rc != kOk ? rc : end;
            },
            [&](int rc, int n) {
                const int base = 100000 * n + (op == FaultVfs::Op::Sync ? 50000 : 0);
                EXPECT_EQ(count("b", base, base + 199), rc == kOk ? 200 : 0);
                EXPECT_EQ(shell("b", "PRAGMA integrity_check"), "ok\n");
            });
}

TEST_F(FaultTest, AFailedRebuildLeavesTheTableAsItWas) {
    for (FaultVfs::Op op : {FaultVfs::Op::Write, FaultVfs::Op::Sync})
        every_fault(
            op,
            [&](int) {
                // Each time from a table in record order.
                FaultVfs::disarm();
                make("r", {"Id:N", "Name:A10"});
                fill("r", 1, 400);
                FaultVfs::arm(op, n_);
                FieldHandle key = 1;
                return add_index(path("r").c_str(), 1, &key, kIndexPrimary);
            },
            [&](int rc, int) {
                EXPECT_EQ(shell("r", "SELECT wr FROM pragma_table_list WHERE name = 'tv_data'"),
                          rc == kOk ? "1\n" : "0\n")
                    << "code " << rc;
                EXPECT_EQ(count("r", 1, 400), 400);
                EXPECT_EQ(shell("r", "PRAGMA integrity_check"), "ok\n");
            });
}

}  // namespace
}  // namespace enginetest
