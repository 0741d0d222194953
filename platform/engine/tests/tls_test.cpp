// Workstations over TCP: a private server on 127.0.0.1 that takes only TLS
// connections with a SCRAM password (scripts/pg-test-server with
// PGTEST_TLS=1). The engine connects with sslmode=verify-full and the
// password from libpq's password file; a wrong password, no password, a
// certificate of another CA, plain TCP and a password in the setting itself
// are each refused with "Could not login on network" and a line on stderr
// that says why.
#include <tarvello/test_support/command_output.h>

#include <algorithm>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

class TlsTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // One private server of its own: the run's shared one is not needed.
        if (server()) GTEST_SKIP() << "starts a server of its own (the test without the server. prefix)";
        // Not inside this test's directory: the server's user must reach it.
        pg_ = test_support::make_temp_dir("tarvello-pg-tls").string();
        ASSERT_FALSE(pg_.empty());
        int rc = std::system(("PGTEST_TLS=1 " + pg_test_server() + " start '" + pg_ + "' >/dev/null").c_str());
        if (rc != 0) {
            std::system((pg_test_server() + " stop '" + pg_ + "' >/dev/null 2>&1").c_str());
            pg_.clear();
            GTEST_SKIP() << "no PostgreSQL server programs, or no server could be started";
        }
        std::getline(std::ifstream(pg_ + "/conninfo"), conninfo_);
        std::getline(std::ifstream(pg_ + "/password"), password_);
        windir_ = dir_ + ".win";
        fs::create_directory(windir_);
        setenv("TARVELLO_WINDIR", windir_.c_str(), 1);
    }
    void TearDown() override {
        EngineTest::TearDown();
        if (!pg_.empty()) std::system((pg_test_server() + " stop '" + pg_ + "' >/dev/null 2>&1").c_str());
        unsetenv("TARVELLO_WINDIR");
        unsetenv("PGPASSFILE");
    }

    // Points the engine at the server with this connection string and
    // password file; this test's directory lives there.
    void configure(const std::string& conninfo, const std::string& passfile) {
        engine::stop();
        setenv("PGPASSFILE", passfile.c_str(), 1);
        std::ofstream(windir_ + "/KORVANE.INI")
            << "[Database]\nServer=" << conninfo << "\nServerDirectories=" << dir_ << "\n";
        ASSERT_EQ(engine::start("tests", 2), 0);
    }
    std::string location(const std::string& name) {
        char where[1024] = "";
        int rc = table_location(path(name).c_str(), sizeof where, where);
        return rc == 0 ? where : "code " + std::to_string(rc);
    }

    std::string pg_, conninfo_, password_;
};

TEST_F(TlsTest, TlsWithScramWorksAndEveryOtherWayIsRefused) {
    configure(conninfo_, pg_ + "/pgpass");
    make("LOG", {"Id:N", "Who:A20"}, 1);
    TableHandle t = open("LOG");
    RecordHandle r = buffer(t);
    put_double(r, 1, 1);
    put_text(r, 2, "Jörg");
    ASSERT_EQ(insert_record(t, r), 0);
    EXPECT_NE(location("LOG").find("on 127.0.0.1"), std::string::npos) << location("LOG");
    // The server sees the engine's session encrypted.
    EXPECT_EQ(test_support::command_output("PGPASSFILE='" + pg_ + "/pgpass' psql '" + conninfo_ +
                                           "' -XAtc \"SELECT bool_and(ssl), count(*) > 0 FROM pg_stat_ssl JOIN "
                                           "pg_stat_activity USING (pid) WHERE application_name = 'tarvello'\""),
              "t|t\n");
    close_table(t);

    // Another CA that signed nothing of this server's.
    ASSERT_EQ(test_support::command_output("cd '" + dir_ +
                                           "' && openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=other "
                                           "-keyout other.key -out other.crt >/dev/null 2>&1 && echo OK"),
              "OK\n");
    std::ofstream(path("wrong.pgpass")) << "127.0.0.1:*:*:tarvello:not-" << password_ << "\n";
    fs::permissions(path("wrong.pgpass"), fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        const char* what;
        std::string conninfo;
        std::string passfile;
        const char* reason;  // in the location's text
    } cases[] = {
        {"a wrong password", conninfo_, path("wrong.pgpass"), "password authentication failed"},
        {"no password", conninfo_, path("none.pgpass"), "no password supplied"},
        {"another CA", conninfo_ + " sslrootcert=" + path("other.crt"), pg_ + "/pgpass", "certificate verify failed"},
        {"plain TCP", conninfo_ + " sslmode=disable", pg_ + "/pgpass", "no encryption"},
        {"a password in the setting", conninfo_ + " password=" + password_, pg_ + "/pgpass", "password file"},
        {"a password in a URI", "postgresql://tarvello:" + password_ + "@127.0.0.1/tarvello", pg_ + "/pgpass",
         "password file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::internal::CaptureStderr();
        configure(c.conninfo, c.passfile);
        TableHandle u = 7;
        EXPECT_EQ(open_table(path("LOG").c_str(), &u, 0, 1), kErrNetLogin);
        EXPECT_EQ(u, 0);
        const char* names[] = {"F"};
        const char* types[] = {"A5"};
        EXPECT_EQ(create_table(path("NEW").c_str(), 1, names, types), kErrNetLogin);
        EXPECT_EQ(location("LOG"), "code " + std::to_string(kErrNetLogin));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.reason), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
        EXPECT_EQ(said.find(password_), std::string::npos) << "the password is never shown";
    }
    // The right way still works, and nothing of the refused ones was made.
    configure(conninfo_, pg_ + "/pgpass");
    t = open("LOG");
    EXPECT_EQ(first_record(t), 0);
    close_table(t);
    int there = 1;
    EXPECT_EQ(table_exists(path("NEW").c_str(), &there), 0);
    EXPECT_EQ(there, 0);
}

}  // namespace
}  // namespace enginetest
