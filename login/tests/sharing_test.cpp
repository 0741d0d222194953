// Several processes on one directory at the same instant: logins that
// replace a password kept in the clear by its hash, users saved through the
// users dialog, and readers logging in beside them.
#include "fixture.h"

#include <tarvello/login/setup.h>

#include <sys/wait.h>

namespace login_test {
namespace {

using Sharing = LoginTest;

struct Process {
    pid_t pid;
    int out;  // read end of its standard output
};

// Starts the probe with args; it waits until the write end of go is
// closed (which it does not hold itself).
Process start(const int go[2], const std::vector<std::string>& args) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(go[0], 0);
        ::dup2(out[1], 1);
        ::close(go[1]);
        ::close(out[0]);
        std::vector<char*> argv{const_cast<char*>(LOGIN_PROBE)};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(LOGIN_PROBE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    return {pid, out[0]};
}

// Waits for the probe and returns what it printed.
std::string finish(const Process& p) {
    std::string text;
    char buf[64];
    for (ssize_t n; (n = ::read(p.out, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<std::size_t>(n));
    ::close(p.out);
    int status = 0;
    ::waitpid(p.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

// Runs the probes with the given arguments, all starting at once; their
// outputs in the same order.
std::vector<std::string> run_together(const std::vector<std::vector<std::string>>& runs) {
    int go[2];
    EXPECT_EQ(::pipe(go), 0);
    std::vector<Process> processes;
    for (const auto& args : runs)
        processes.push_back(start(go, args));
    ::close(go[0]);
    ::close(go[1]);
    std::vector<std::string> outputs;
    for (const auto& p : processes)
        outputs.push_back(finish(p));
    return outputs;
}

TEST_F(Sharing, LoginsReplacingAPasswordInTheClear) {
    make_table("PWORD", {{"ANNA", "rose", "30"}, {"BEN", hash("OAK"), "20"}});
    const std::string dir = dir_.string();
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back({"login", dir, "anna", "rose"});
    runs.push_back({"login", dir, "ben", "oak"});
    runs.push_back({"login", dir, "anna", "tulip"});
    auto outputs = run_together(runs);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(outputs[i], "30\n") << i;
    EXPECT_EQ(outputs[5], "20\n");
    EXPECT_EQ(outputs[6], "0\n");
    EXPECT_TRUE(is_hash_of(record("PWORD", "ANNA").password, "ROSE"));
    EXPECT_EQ(records("PWORD").size(), 2u);
    EXPECT_EQ(login("anna", "rose"), 30);
}

TEST_F(Sharing, UsersSavedByEveryProcessAreAllKept) {
    ASSERT_EQ(login::create_system_tables(dir_.string(), "boss"), 0);
    const std::string dir = dir_.string();
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 5; ++i)
        runs.push_back({"save", dir, "user" + std::to_string(i), "pw" + std::to_string(i), "2"});
    runs.push_back({"login", dir, "supervisor", "boss"});
    auto outputs = run_together(runs);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(outputs[i], "1\n") << i;
    EXPECT_EQ(outputs[5], "100\n");
    EXPECT_EQ(records("PWORD").size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login("user" + std::to_string(i), "pw" + std::to_string(i)), 20) << i;
}

}  // namespace
}  // namespace login_test
