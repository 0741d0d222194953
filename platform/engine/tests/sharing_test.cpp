// Several processes on one table: the lock by name as a mutex, a reader
// walking beside a writer, a writer killed in mid-run, and the table lock
// against structural changes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

// Runs body in a child process with its own engine; returns its pid. The
// child exits 0 when body returns true.
template <class F>
pid_t child(F body) {
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = engine::start("child", 2) == 0 && body();
        _exit(ok ? 0 : 1);
    }
    return pid;
}

int exit_code(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends one record with the next Id: the highest Id present plus one.
bool append_next(TableHandle t, RecordHandle r) {
    double id = 0;
    if (last_record(t) == kOk) {
        if (read_record(t, r) != kOk || get_double(r, 1, &id) != kOk) return false;
    }
    blank_record(r);
    put_double(r, 1, id + 1);
    put_short(r, 2, static_cast<std::int16_t>(getpid() & 0x3fff));
    return insert_record(t, r) == kOk;
}

TEST_F(EngineTest, EightProcessesAppendUnderTheNameLock) {
    make("log", {"Id:N", "Pid:S"}, 1);
    const std::string lock_name = path("log") + ".DB";
    constexpr int kProcs = 8, kEach = 1000;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; ++p)
        pids.push_back(child([&] {
            TableHandle t = 0;
            RecordHandle r = 0;
            if (open_table(path("log").c_str(), &t, 0, 0) || new_record(t, &r)) return false;
            for (int i = 0; i < kEach; ++i) {
                int rc;
                while ((rc = lock_by_name(lock_name.c_str(), kLockByName)) == kErrLockTimeout) {}
                if (rc != kOk) return false;
                bool ok = append_next(t, r);
                if (unlock_by_name(lock_name.c_str(), kLockByName) != kOk || !ok) return false;
            }
            return close_table(t) == kOk;
        }));
    for (pid_t pid : pids)
        EXPECT_EQ(exit_code(pid), 0);

    // Every Id from 1 to 8000 is there once: no two processes read the same
    // highest Id.
    TableHandle t = open("log");
    RecordHandle r = buffer(t);
    int expected = 1, rc = first_record(t);
    while (rc == kOk) {
        ASSERT_EQ(read_record(t, r), 0);
        ASSERT_EQ(number(r, 1), expected);
        ++expected;
        rc = next_record(t);
    }
    EXPECT_EQ(rc, kErrEndOfTable);
    EXPECT_EQ(expected - 1, kProcs * kEach);
    EXPECT_EQ(recno(t), kProcs * kEach);
}

// A child process that holds the lock by name `name` from the constructor
// (which returns once the child holds it, or tried and failed) until
// release(), which answers the child's exit code.
class ChildNameLock {
public:
    explicit ChildNameLock(const std::string& name) {
        if (pipe(to_child_) != 0 || pipe(to_parent_) != 0) return;
        pid_ = child([&] {
            char c = 0;
            bool ok = lock_by_name(name.c_str(), kLockByName) == kOk;
            ok = write(to_parent_[1], "L", 1) == 1 && ok;
            ok = read(to_child_[0], &c, 1) == 1 && ok;  // hold it until told
            return ok;
        });
        char c = 0;
        if (read(to_parent_[0], &c, 1) != 1) pid_ = -1;
    }
    ~ChildNameLock() {
        for (int fd : {to_child_[0], to_child_[1], to_parent_[0], to_parent_[1]})
            if (fd >= 0) close(fd);
    }
    int release() { return write(to_child_[1], "go", 1) == 1 && pid_ > 0 ? exit_code(pid_) : -1; }

private:
    int to_child_[2] = {-1, -1}, to_parent_[2] = {-1, -1};
    pid_t pid_ = -1;
};

TEST_F(EngineTest, NameLockIsAMutexBetweenProcesses) {
    const std::string name = path("held.DB");
    ChildNameLock held(name);
    EXPECT_EQ(lock_by_name(name.c_str(), kLockByName), kErrLockTimeout);
    EXPECT_EQ(unlock_by_name(name.c_str(), kLockByName), kErrInvalidUnlock);
    EXPECT_EQ(lock_by_name(name.c_str(), 2), kErrInvalidLockCode);
    EXPECT_EQ(held.release(), 0);  // its exit releases the lock
    EXPECT_EQ(lock_by_name(name.c_str(), kLockByName), kOk);
    EXPECT_EQ(lock_by_name(name.c_str(), kLockByName), kOk);  // nested in one process
    EXPECT_EQ(unlock_by_name(name.c_str(), kLockByName), kOk);
    EXPECT_EQ(unlock_by_name(name.c_str(), kLockByName), kOk);
    EXPECT_EQ(unlock_by_name(name.c_str(), kLockByName), kErrInvalidUnlock);
}

// A process keeps the lock file of a released lock open for its next lock.
// What it keeps never takes the place of a lock file of its own in a child
// process, nor of a lock file that was replaced: in both cases the other
// holder's lock still shuts this process out.
TEST_F(EngineTest, KeptLockFilesNeverCrossAProcessOrAReplacedFile) {
    const std::string name = path("kept.DB");
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "lock file replaced" : "inherited by a child");
        ASSERT_EQ(lock_by_name(name.c_str(), kLockByName), kOk);
        ASSERT_EQ(unlock_by_name(name.c_str(), kLockByName), kOk);
        if (replace) {
            for (const char* file : {"kept.lck", "kept.DB.lck"})
                fs::remove(path(file));
        }
        ChildNameLock held(name);
        EXPECT_EQ(lock_by_name(name.c_str(), kLockByName), kErrLockTimeout);
        EXPECT_EQ(held.release(), 0);
    }
}

TEST_F(EngineTest, ReaderWalksWhileAWriterAppends) {
    make("walk", {"Id:N", "Pid:S"}, 1);
    constexpr int kRecords = 3000;
    pid_t pid = child([&] {
        TableHandle t = 0;
        RecordHandle r = 0;
        if (open_table(path("walk").c_str(), &t, 0, 0) || new_record(t, &r)) return false;
        for (int i = 1; i <= kRecords; ++i) {
            put_double(r, 1, i);
            if (insert_record(t, r) != kOk) return false;
        }
        return true;
    });
    TableHandle t = open("walk");
    RecordHandle r = buffer(t);
    int seen = 0;
    bool writer_done = false;
    while (seen < kRecords) {
        int rc = seen == 0 ? first_record(t) : next_record(t);
        if (rc == kOk) {
            ASSERT_EQ(read_record(t, r), 0);
            ASSERT_EQ(number(r, 1), seen + 1) << "records in order, none twice, none skipped";
            ++seen;
            if (seen % 500 == 0) {
                EXPECT_EQ(recno(t), seen);
            }
            continue;
        }
        ASSERT_TRUE(rc == kErrEndOfTable || rc == kErrEmptyTable) << rc;
        if (writer_done) break;
        int status = 0;
        writer_done = waitpid(pid, &status, WNOHANG) == pid;
        if (writer_done) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
    EXPECT_EQ(seen, kRecords);
    if (!writer_done) {
        EXPECT_EQ(exit_code(pid), 0);
    }
}

TEST_F(EngineTest, KilledWriterLosesNoCompletedChange) {
    make("crash", {"Id:N", "Pid:S", "Text:A40"}, 1);
    add_secondary_index("crash", 3);
    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    pid_t pid = child([&] {
        TableHandle t = 0;
        RecordHandle r = 0;
        if (open_table(path("crash").c_str(), &t, 0, 0) || new_record(t, &r)) return false;
        for (int i = 1;; ++i) {
            put_double(r, 1, i);
            put_text(r, 3, ("text " + std::to_string(i * 7919 % 10007)).c_str());
            if (insert_record(t, r) != kOk) return false;
            if (i % 50 == 0 && write(progress[1], &i, sizeof i) != sizeof i) return false;
            if (i % 3 == 0) {  // some updates and deletes as well
                if (first_record(t) != kOk || update_record(t, r) != kErrKeyViolation) return false;
            }
        }
    });
    close(progress[1]);
    int done = 0;
    while (done < 1500)
        ASSERT_EQ(read(progress[0], &done, sizeof done), sizeof done);
    kill(pid, SIGKILL);
    EXPECT_EQ(exit_code(pid), 128 + SIGKILL);
    close(progress[0]);

    // The table opens on both indexes; every reported record is there.
    for (int index : {0, 3}) {
        TableHandle t = open("crash", index);
        ASSERT_NE(t, 0);
        RecordHandle r = buffer(t);
        int count = 0, rc = first_record(t);
        while (rc == kOk) {
            ++count;
            rc = next_record(t);
        }
        EXPECT_EQ(rc, kErrEndOfTable);
        EXPECT_GE(count, done);
        if (index == 0) {
            ASSERT_EQ(goto_record(t, done), 0);
            ASSERT_EQ(read_record(t, r), 0);
            EXPECT_EQ(number(r, 1), done);
        }
        close_table(t);
    }
    if (server()) return;  // the server checks its own storage
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path("crash.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(EngineTest, OpensMeetStructuralChangesAndTheReverse) {
    make("busy", {"Id:N"}, 1);
    // An open table keeps structural changes out, in this process and others.
    TableHandle t = open("busy");
    FieldHandle f = 1;
    EXPECT_EQ(add_index(path("busy").c_str(), 1, &f, kIndexSecondaryMaintained), kErrTableBusy);
    pid_t pid = child([&] {
        return empty_table(path("busy").c_str()) == kErrTableBusy &&
               protect_table(path("busy").c_str(), "pw") == kErrTableBusy;
    });
    EXPECT_EQ(exit_code(pid), 0);
    EXPECT_EQ(lock_table(t, kLockShared), 0);
    EXPECT_EQ(lock_table(t, 1), kErrInvalidLockCode);
    EXPECT_EQ(unlock_table(t, kLockShared), 0);
    EXPECT_EQ(unlock_table(t, kLockShared), kErrInvalidUnlock);
    close_table(t);

    // A structural change in progress (the exclusive table lock held by
    // another) makes opens answer "Table is locked" (on the server: its own
    // test holds the lock through another connection).
    if (server()) return;
    int fd = ::open(path("busy.lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1024;  // the table lock byte
    fl.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
    TableHandle t2 = 5;
    EXPECT_EQ(open_table(path("busy").c_str(), &t2, 0, 1), kErrTableLocked);
    EXPECT_EQ(t2, 0);
    EXPECT_EQ(empty_table(path("busy").c_str()), kErrTableLocked);
    ::close(fd);
    EXPECT_EQ(open_table(path("busy").c_str(), &t2, 0, 1), kOk);
}

// Changes by one process are seen by another at its next read.
TEST_F(EngineTest, ChangesOfOthersAreSeenAtTheNextRead) {
    make("seen", {"Id:N", "Name:A10"}, 1);
    TableHandle t = open("seen");
    RecordHandle r = buffer(t);
    for (int i = 1; i <= 3; ++i) {
        put_double(r, 1, i * 10);
        ASSERT_EQ(insert_record(t, r), 0);
    }
    ASSERT_EQ(goto_record(t, 2), 0);  // on 20
    TableHandle on_last = open("seen");
    RecordHandle lr = buffer(on_last);
    ASSERT_EQ(last_record(on_last), 0);  // on 30, which the other process deletes
    pid_t pid = child([&] {
        TableHandle c = 0;
        RecordHandle cr = 0;
        if (open_table(path("seen").c_str(), &c, 0, 0) || new_record(c, &cr)) return false;
        put_double(cr, 1, 5);
        if (insert_record(c, cr)) return false;                     // before the reader's record
        if (goto_record(c, 3) || read_record(c, cr)) return false;  // 20
        put_text(cr, 2, "changed");
        return update_record(c, cr) == kOk && goto_record(c, 4) == kOk && delete_record(c) == kOk;  // 30 goes
    });
    ASSERT_EQ(exit_code(pid), 0);
    EXPECT_EQ(read_record(t, r), 0);
    EXPECT_EQ(text(r, 2), "changed");
    EXPECT_EQ(recno(t), 3);
    EXPECT_EQ(next_record(t), kErrEndOfTable);
    ASSERT_EQ(first_record(t), 0);
    ASSERT_EQ(read_record(t, r), 0);
    EXPECT_EQ(number(r, 1), 5);
    EXPECT_EQ(read_record(on_last, lr), kErrRecordDeleted);
    EXPECT_EQ(next_record(on_last), kErrEndOfTable);
    ASSERT_EQ(previous_record(on_last), 0);
    ASSERT_EQ(read_record(on_last, lr), 0);
    EXPECT_EQ(number(lr, 1), 20);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Another program cutting the lock file short while tables are open costs
// no crash, and changes stay visible between processes afterwards: whether
// this process touches the cut file first or another process does.
TEST_F(EngineTest, LockFileCutShortWhileOpen) {
    if (server()) GTEST_SKIP() << "lock files: the server keeps its locks itself";
    make("cut", {"Id:N"}, 1);
    TableHandle t = open("cut");
    RecordHandle r = buffer(t);
    int next = 1;
    auto insert_in_child = [&](int id) {
        pid_t pid = child([&] {
            TableHandle c = 0;
            RecordHandle cr = 0;
            if (open_table(path("cut").c_str(), &c, 0, 0) || new_record(c, &cr)) return false;
            put_double(cr, 1, id);
            return insert_record(c, cr) == kOk && close_table(c) == kOk;
        });
        return exit_code(pid);
    };
    struct Case {
        off_t size;
        bool child_first;  // another process meets the cut file before this one
    } cases[] = {{0, false}, {0, true}, {4, false}, {100, true}, {0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cut to " + std::to_string(c.size) + (c.child_first ? ", child first" : ""));
        put_double(r, 1, next);
        ASSERT_EQ(insert_record(t, r), 0);
        ASSERT_EQ(last_record(t), 0);  // the cursor has read the stamp and cached its place
        ASSERT_EQ(::truncate(path("cut.lck").c_str(), c.size), 0);
        if (c.child_first) {
            ASSERT_EQ(insert_in_child(next + 1), 0);
        }
        ASSERT_EQ(read_record(t, r), 0);
        EXPECT_EQ(number(r, 1), next);
        if (!c.child_first) {
            ASSERT_EQ(insert_in_child(next + 1), 0);
        }
        ASSERT_EQ(next_record(t), 0) << "the other process's record is seen";
        ASSERT_EQ(read_record(t, r), 0);
        EXPECT_EQ(number(r, 1), next + 1);
        EXPECT_EQ(recno(t), next + 1);
        next += 2;
    }
    // This process's own changes after a cut are seen by others too.
    ASSERT_EQ(::truncate(path("cut.lck").c_str(), 0), 0);
    put_double(r, 1, next);
    ASSERT_EQ(insert_record(t, r), 0);
    pid_t pid = child([&] {
        TableHandle c = 0;
        RecordHandle cr = 0;
        double id = 0;
        if (open_table(path("cut").c_str(), &c, 0, 0) || new_record(c, &cr)) return false;
        return last_record(c) == kOk && read_record(c, cr) == kOk && get_double(cr, 1, &id) == kOk && id == next;
    });
    EXPECT_EQ(exit_code(pid), 0);
    EXPECT_EQ(close_table(t), 0);
}

}  // namespace
}  // namespace enginetest
