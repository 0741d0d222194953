// The schema a workstation keeps of the server's tables: an open of a table
// whose schema is unchanged is one exchange with the server (counted from
// outside, under strace), and a structural change on another workstation
// (an index, a password, the table made anew) is seen at the next open.
#include <sys/wait.h>
#include <unistd.h>

#include <tarvello/test_support/command_output.h>

#include <fstream>
#include <sstream>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

class SchemaCacheTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!server()) GTEST_SKIP() << "runs against the database server (the server.* tests)";
    }

    // Runs body in another process with its own engine, as another
    // workstation would; true when body returned true there.
    template <class F>
    bool elsewhere(F body) {
        pid_t pid = fork();
        if (pid == 0) _exit(engine::start("other", 2) == 0 && body() ? 0 : 1);
        int status = 0;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // The messages open_loop sends to the server for count opens and closes.
    int sends(const std::string& table, int count) {
        const std::string trace = path("trace.txt");
        std::string out = test_support::command_output("strace -f -qq -e trace=sendto,sendmsg,write -o '" + trace +
                                                       "' " + TARVELLO_OPEN_LOOP + " '" + table + "' " +
                                                       std::to_string(count) + " && echo OK");
        EXPECT_EQ(out, "OK\n");
        std::ifstream in(trace);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find("sendto(") != std::string::npos;
        return n;
    }
};

TEST_F(SchemaCacheTest, AnUnchangedOpenIsOneExchange) {
    if (test_support::command_output("command -v strace").empty()) GTEST_SKIP() << "strace is not installed";
    make("rt", {"Id:N", "Name:A10"}, 1);
    add_secondary_index("rt", 2);
    const int once = sends(path("rt"), 1);
    const int many = sends(path("rt"), 41);
    // Each further cycle: the open (its shared lock and the schema's stamp)
    // and the close (the lock given back).
    EXPECT_EQ(many - once, 40 * 2) << once << " then " << many;
}

TEST_F(SchemaCacheTest, AStructuralChangeElsewhereIsSeenAtTheNextOpen) {
    make("c", {"Id:N", "Name:A10"}, 1);
    const std::string name = path("c");
    TableHandle t = open("c");
    close_table(t);
    // A new index.
    ASSERT_TRUE(elsewhere([&] {
        FieldHandle f = 2;
        return add_index(name.c_str(), 1, &f, kIndexSecondaryMaintained) == kOk;
    }));
    t = open("c", 2);
    EXPECT_NE(t, 0);
    close_table(t);
    // A password: the schema kept would let this workstation in.
    ASSERT_TRUE(elsewhere([&] { return protect_table(name.c_str(), "s3cret") == kOk; }));
    t = 9;
    EXPECT_EQ(open_table(name.c_str(), &t, 0, 1), kErrInsufficientRights);
    ASSERT_EQ(submit_password("s3cret"), 0);
    t = open("c");
    close_table(t);
    // The table made anew, with other fields.
    ASSERT_TRUE(elsewhere([&] {
        const char* names[] = {"Other"};
        const char* types[] = {"A5"};
        return submit_password("s3cret") == kOk && create_table(name.c_str(), 1, names, types) == kOk;
    }));
    t = open("c");
    RecordHandle r = buffer(t);
    put_text(r, 1, "abcde");
    EXPECT_EQ(insert_record(t, r), 0);
    EXPECT_EQ(put_text(r, 2, "x"), kErrInvalidFieldHandle);
    close_table(t);
}

}  // namespace
}  // namespace enginetest
