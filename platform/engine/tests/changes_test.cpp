// Changes as one transaction (begin_changes / end_changes), and opens that
// leave nothing behind.
#include "test_util.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

using namespace engine;

namespace enginetest {
namespace {

// The number of records the handle sees now.
std::int32_t count_of(TableHandle t) {
    if (last_record(t) != kOk) return 0;
    std::int32_t n = -1;
    current_record_number(t, &n);
    return n;
}

bool insert_code(TableHandle t, RecordHandle r, const std::string& code) {
    blank_record(r);
    return put_text(r, 1, code.c_str()) == kOk && insert_record(t, r) == kOk;
}

TEST_F(EngineTest, ChangesAreKeptAllOrNone) {
    make("items", {"Code:A10", "Qty:S"}, 1);
    TableHandle t = open("items");
    TableHandle other = open("items");
    RecordHandle r = buffer(t);
    ASSERT_TRUE(insert_code(t, r, "A0"));

    // Committed: every record at once, for the other handle too.
    ASSERT_EQ(begin_changes(t), 0);
    EXPECT_EQ(begin_changes(t), kErrInvalidArgument);
    for (int i = 1; i <= 100; ++i)
        ASSERT_TRUE(insert_code(t, r, "B" + std::to_string(i)));
    EXPECT_EQ(count_of(t), 101);    // its own changes
    EXPECT_EQ(count_of(other), 1);  // none of them yet
    EXPECT_EQ(end_changes(t, 1), 0);
    EXPECT_EQ(count_of(other), 101);
    EXPECT_EQ(end_changes(t, 1), kErrInvalidArgument);

    // Dropped: a key violation in the middle, then end_changes(0); updates
    // and deletes are dropped as well.
    ASSERT_EQ(begin_changes(t), 0);
    ASSERT_TRUE(insert_code(t, r, "C1"));
    blank_record(r);
    put_text(r, 1, "A0");
    EXPECT_EQ(insert_record(t, r), kErrKeyViolation);
    ASSERT_EQ(first_record(t), 0);
    ASSERT_EQ(delete_record(t), 0);
    EXPECT_EQ(end_changes(t, 0), 0);
    EXPECT_EQ(count_of(t), 101);
    ASSERT_EQ(first_record(t), 0);
    ASSERT_EQ(read_record(t, r), 0);
    EXPECT_EQ(text(r, 1), "A0");  // the cursor finds the records that stay

    // Closing the handle first drops them too.
    ASSERT_EQ(begin_changes(t), 0);
    ASSERT_TRUE(insert_code(t, r, "D1"));
    ASSERT_EQ(close_table(t), 0);
    EXPECT_EQ(count_of(other), 101);
    EXPECT_EQ(begin_changes(t), kErrInvalidTableHandle);
    close_table(other);
}

// Writers in several processes at the same instant, each importing its
// batch as one transaction, and a reader beside them that only ever sees
// whole batches.
TEST_F(EngineTest, ConcurrentBatchesAreWholeForAReader) {
    make("items", {"Code:A10", "Qty:S"}, 1);
    constexpr int kProcs = 6, kEach = 200;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> pids;
    for (int p = 0; p <= kProcs; ++p) {
        pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            bool ok = read(go[0], &c, 1) == 0 && engine::start("child", 2) == 0;
            TableHandle t = 0;
            RecordHandle r = 0;
            ok = ok && open_table(path("items").c_str(), &t, 0, 0) == kOk && new_record(t, &r) == kOk;
            if (ok && p == kProcs) {  // the reader
                for (int i = 0; i < 400 && ok; ++i) {
                    std::int32_t n = count_of(t);
                    ok = n % kEach == 0 && n <= kProcs * kEach;
                }
            } else if (ok) {
                int rc;
                while ((rc = begin_changes(t)) == kErrTableBusy) {}
                ok = rc == kOk;
                for (int i = 0; ok && i < kEach; ++i)
                    ok = insert_code(t, r, std::to_string(p) + "-" + std::to_string(i));
                ok = ok && end_changes(t, 1) == kOk;
            }
            _exit(ok ? 0 : 1);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(go[1]);  // all start now
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TableHandle t = open("items");
    EXPECT_EQ(count_of(t), kProcs * kEach);
    close_table(t);
}

TEST_F(EngineTest, OpeningAMissingTableLeavesNoFile) {
    TableHandle t = 0;
    EXPECT_EQ(open_table(path("nothing").c_str(), &t, 0, 1), kErrTableNotFound);
    EXPECT_EQ(t, 0);
    int has_password = 0;
    is_protected(path("nothing").c_str(), &has_password);
    int exists = 1;
    EXPECT_EQ(table_exists(path("nothing").c_str(), &exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
}  // namespace enginetest
