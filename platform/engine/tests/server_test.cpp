// Tables on the database server: which tables the setting puts there, where
// tabletool-like callers see them, passwords as the server stores them, a
// lock held by another workstation, and the server stopped and started
// again while tables are open and a writer runs.
#include <libpq-fe.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

bool server_script(const std::string& verb, const std::string& dir) {
    return std::system((pg_test_server() + " " + verb + " '" + dir + "' >/dev/null").c_str()) == 0;
}

class ServerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!server()) GTEST_SKIP() << "runs against the database server (the server.* tests)";
    }

    // Points this process at conninfo (with dirs on the server) and starts
    // the engine again.
    void configure(const std::string& conninfo, const std::string& dirs) {
        engine::stop();
        std::ofstream(windir_ + "/KORVANE.INI")
            << "[Database]\nServer=" << conninfo << "\nServerDirectories=" << dirs << "\n";
        ASSERT_EQ(engine::start("tests", 2), 0);
    }

    std::string location(const std::string& name) {
        char where[512] = "";
        int rc = table_location(name.c_str(), sizeof where, where);
        return rc == 0 ? where : "code " + std::to_string(rc);
    }

    // Every text in every table of the server's schema, one line per row.
    std::string everything(const std::string& conninfo) {
        PGconn* c = PQconnectdb(conninfo.c_str());
        std::string all;
        PGresult* tables =
            PQexec(c, "SELECT quote_ident(table_name) FROM information_schema.tables WHERE table_schema = 'tarvello'");
        for (int i = 0; i < PQntuples(tables); ++i) {
            std::string q = "SELECT t::text FROM tarvello." + std::string(PQgetvalue(tables, i, 0)) + " t";
            PGresult* rows = PQexec(c, q.c_str());
            for (int j = 0; j < PQntuples(rows); ++j)
                all += std::string(PQgetvalue(rows, j, 0)) + "\n";
            PQclear(rows);
        }
        PQclear(tables);
        PQfinish(c);
        return all;
    }
};

TEST_F(ServerTest, TheSettingChoosesWhereTablesLive) {
    fs::create_directories(path("shared/log"));
    fs::create_directories(path("local"));
    configure(server_, path("shared"));
    make("shared/log/RUNLOG", {"Id:N"}, 1);
    make("local/LABELS", {"Name:A20"});
    EXPECT_EQ(location(path("shared/log/RUNLOG")).rfind("server table tarvello.t", 0), 0u)
        << location(path("shared/log/RUNLOG"));
    EXPECT_FALSE(fs::exists(path("shared/log/RUNLOG.db")));
    EXPECT_EQ(location(path("local/LABELS")), "file " + path("local/LABELS") + ".db");
    // Names that say where: the file and the server's table of one path are
    // two tables.
    EXPECT_EQ(location("sqlite:" + path("shared/log/RUNLOG")), "code " + std::to_string(kErrTableNotFound));
    const char* names[] = {"Name"};
    const char* types[] = {"A20"};
    ASSERT_EQ(create_table(("server:" + path("local/LABELS")).c_str(), 1, names, types), 0);
    EXPECT_EQ(location("server:" + path("local/LABELS")).rfind("server table", 0), 0u);
    // Another spelling of the same path, and another case of the name, meet
    // the same server table.
    TableHandle t = 0;
    ASSERT_EQ(open_table((path("shared") + "/./log/../log/runlog").c_str(), &t, 0, 1), 0);
    RecordHandle r = buffer(t);
    put_double(r, 1, 7);
    ASSERT_EQ(insert_record(t, r), 0);
    close_table(t);
    t = open("shared/log/RUNLOG");
    EXPECT_EQ(first_record(t), 0);
    close_table(t);
    // Secondary indexes keep their descriptor files beside the path.
    make("shared/log/VARLOG", {"Id:N", "Name:A10"}, 1);
    add_secondary_index("shared/log/VARLOG", 2);
    EXPECT_TRUE(fs::exists(path("shared/log/VARLOG.x02")));
    fs::remove(path("shared/log/VARLOG.x02"));
    TableHandle v = 0;
    EXPECT_EQ(open_table(path("shared/log/VARLOG").c_str(), &v, 0, 1), kErrIndexNotFound);
}

TEST_F(ServerTest, PasswordsAreStoredAsHashesOnly) {
    make("p", {"A:A10"});
    ASSERT_EQ(protect_table(path("p").c_str(), "(k)Wxdicpqb"), 0);
    ASSERT_EQ(submit_password("(k)Wxdicpqb"), 0);
    TableHandle t = open("p");
    RecordHandle r = buffer(t);
    put_text(r, 1, "row");
    ASSERT_EQ(insert_record(t, r), 0);
    std::string all = everything(server_);
    EXPECT_EQ(all.find("(k)Wxdicpqb"), std::string::npos);
    EXPECT_NE(all.find("$argon2id$"), std::string::npos);
    // A fresh process without the password cannot open it.
    engine::stop();
    ASSERT_EQ(engine::start("again", 2), 0);
    TableHandle u = 0;
    EXPECT_EQ(open_table(path("p").c_str(), &u, 0, 1), kErrInsufficientRights);
}

TEST_F(ServerTest, AServerThatCannotBeReachedAnswersACode) {
    configure("host=" + path("nowhere") + " dbname=tarvello user=tarvello connect_timeout=2", "");
    auto start = std::chrono::steady_clock::now();
    TableHandle t = 9;
    EXPECT_EQ(open_table(path("x").c_str(), &t, 0, 1), kErrNetLogin);
    EXPECT_EQ(t, 0);
    const char* names[] = {"F"};
    const char* types[] = {"A5"};
    EXPECT_EQ(create_table(path("x").c_str(), 1, names, types), kErrNetLogin);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The server stopped while tables are open and a writer in another process
// appends: operations answer a code at once, the next open after the
// restart works, and no change that was reported done is lost.
TEST_F(ServerTest, ServerStoppedAndStartedAgainMidRun) {
    // Not inside this test's directory: the server's user must reach it.
    const std::string dir = test_support::make_temp_dir("tarvello-pg").string();
    ASSERT_FALSE(dir.empty());
    if (!server_script("start", dir)) {
        server_script("stop", dir);
        GTEST_SKIP() << "no private server could be started";
    }
    struct Stop {
        std::string dir;
        ~Stop() { server_script("stop", dir); }
    } stop_at_end{dir};
    std::string conninfo;
    std::getline(std::ifstream(dir + "/conninfo"), conninfo);
    configure(conninfo, "");
    make("jobs", {"Id:N", "Pid:S"}, 1);

    int progress[2];
    ASSERT_EQ(pipe(progress), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // Appends Ids 1, 2, ...; reports each Id that was committed. Failed
        // appends are retried after reopening, until the table is back.
        close(progress[0]);
        if (engine::start("writer", 2)) _exit(1);
        TableHandle t = 0;
        RecordHandle r = 0;
        int failures = 0;
        for (int id = 1; id <= 400;) {
            if (!t) {
                if (open_table(path("jobs").c_str(), &t, 0, 1) || new_record(t, &r)) {
                    t = 0;
                    usleep(20000);
                    if (++failures > 500) _exit(2);
                    continue;
                }
            }
            put_double(r, 1, id);
            int rc = insert_record(t, r);
            if (rc == kOk || rc == kErrKeyViolation) {  // 97: committed before the loss was seen
                if (write(progress[1], &id, sizeof id) != sizeof id) _exit(3);
                ++id;
                usleep(500);
            } else {
                if (rc != kErrDriveNotReady && rc != kErrNetLogin) _exit(4);
                close_table(t);
                t = 0;
            }
        }
        _exit(0);
    }
    close(progress[1]);
    auto wait_for = [&](int n) {
        int id = 0;
        while (id < n)
            if (read(progress[0], &id, sizeof id) != sizeof id) return -1;
        return id;
    };
    ASSERT_GE(wait_for(50), 50);

    TableHandle t = open("jobs");
    RecordHandle r = buffer(t);
    ASSERT_EQ(first_record(t), 0);
    ASSERT_TRUE(server_script("pause", dir));
    auto before = std::chrono::steady_clock::now();
    int rc = last_record(t);
    EXPECT_EQ(rc, kErrDriveNotReady);
    EXPECT_EQ(insert_record(t, r), kErrDriveNotReady);
    TableHandle u = 5;
    EXPECT_EQ(open_table(path("jobs").c_str(), &u, 0, 1), kErrNetLogin);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    ASSERT_TRUE(server_script("resume", dir));
    // The handle opened before stays cut off; a new open works.
    EXPECT_EQ(next_record(t), kErrDriveNotReady);
    EXPECT_EQ(close_table(t), 0);
    int last = wait_for(400);
    EXPECT_EQ(last, 400);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    t = open("jobs");
    ASSERT_NE(t, 0);
    r = buffer(t);
    int expected = 1;
    for (rc = first_record(t); rc == kOk; rc = next_record(t), ++expected) {
        ASSERT_EQ(read_record(t, r), 0);
        ASSERT_EQ(number(r, 1), expected) << "every reported Id once";
    }
    EXPECT_EQ(expected - 1, 400);
}

// While one workstation has a table open, structural changes of another
// answer "Table is busy"; once it is gone they work.
TEST_F(ServerTest, LocksHoldBetweenWorkstations) {
    make("busy", {"Id:N"}, 1);
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    pid_t pid = fork();
    if (pid == 0) {
        bool ok = engine::start("other", 2) == 0;
        TableHandle t = 0;
        ok = ok && open_table(path("busy").c_str(), &t, 0, 1) == kOk;
        char c = 0;
        ok = write(to_parent[1], "o", 1) == 1 && ok;
        ok = read(to_child[0], &c, 1) == 1 && ok;
        ok = close_table(t) == kOk && ok;  // before the parent is told: no wait on the server's cleanup
        ok = write(to_parent[1], "c", 1) == 1 && ok;
        _exit(ok ? 0 : 1);
    }
    char c = 0;
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    EXPECT_EQ(empty_table(path("busy").c_str()), kErrTableBusy);
    FieldHandle f = 1;
    EXPECT_EQ(add_index(path("busy").c_str(), 1, &f, kIndexSecondaryMaintained), kErrTableBusy);
    ASSERT_EQ(write(to_child[1], "g", 1), 1);
    ASSERT_EQ(read(to_parent[0], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(empty_table(path("busy").c_str()), kOk);  // its close released the lock
}

// A structural change in progress on another workstation (its exclusive
// table lock held on the server) makes opens and structural changes answer
// "Table is locked". The lock is taken here through a connection of our
// own, under the key the engine derives from the table's path.
TEST_F(ServerTest, AStructuralChangeElsewhereLocksTheTable) {
    make("locked", {"Id:N"}, 1);
    std::string resolved = fs::canonical(dir_).string() + "/locked";
    std::uint64_t key = 1469598103934665603ull;
    for (unsigned char c : std::string("table") + '\0' + resolved)
        key = (key ^ c) * 1099511628211ull;
    PGconn* other = PQconnectdb(server_.c_str());
    ASSERT_EQ(PQstatus(other), CONNECTION_OK);
    std::string take = "SELECT pg_advisory_lock(" + std::to_string(static_cast<std::int64_t>(key)) + ")";
    PQclear(PQexec(other, take.c_str()));
    TableHandle t = 7;
    EXPECT_EQ(open_table(path("locked").c_str(), &t, 0, 1), kErrTableLocked);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(empty_table(path("locked").c_str()), kErrTableLocked);
    // The other workstation's change ends (its connection's end would free
    // the lock too, but a moment later).
    std::string give = "SELECT pg_advisory_unlock(" + std::to_string(static_cast<std::int64_t>(key)) + ")";
    PQclear(PQexec(other, give.c_str()));
    PQfinish(other);
    EXPECT_EQ(open_table(path("locked").c_str(), &t, 0, 1), kOk);
}

}  // namespace
}  // namespace enginetest
