// The command line and admtool init with --password-stdin.
#include "fixture.h"

#include "commandline.h"

#include <cstdio>

namespace admtool_test {
namespace {

using admtool::CommandLine;
using admtool::parse_command_line;

TEST(CommandLineTest, Parse) {
    struct Case {
        std::vector<std::string> args;
        CommandLine::Action action;
        std::string dir;
        bool password_stdin;
    };
    const Case cases[] = {
        {{}, CommandLine::Action::kRun, "", false},
        {{"--help"}, CommandLine::Action::kHelp, "", false},
        {{"-h"}, CommandLine::Action::kHelp, "", false},
        {{"init", "/srv/k"}, CommandLine::Action::kInit, "/srv/k", false},
        {{"init", "--password-stdin", "d"}, CommandLine::Action::kInit, "d", true},
        {{"init", "d", "--password-stdin"}, CommandLine::Action::kInit, "d", true},
        {{"init"}, CommandLine::Action::kBad, "", false},
        {{"init", "a", "b"}, CommandLine::Action::kBad, "", false},
        {{"init", "d", "--password"}, CommandLine::Action::kBad, "", false},
        {{"init", ""}, CommandLine::Action::kBad, "", false},
        {{"--help", "x"}, CommandLine::Action::kBad, "", false},
        {{"run"}, CommandLine::Action::kBad, "", false},
        {{"--password-stdin"}, CommandLine::Action::kBad, "", false},
        {{"export", "/srv/log"}, CommandLine::Action::kExport, "/srv/log", false},
        {{"export", "--from", "2027-01-01", "d", "--to", "31.01.27", "--password-stdin"},
         CommandLine::Action::kExport,
         "d",
         true},
        {{"export", "d", "--from"}, CommandLine::Action::kBad, "", false},
        {{"export", "d", "--to", ""}, CommandLine::Action::kBad, "", false},
        {{"export"}, CommandLine::Action::kBad, "", false},
        {{"init", "d", "--from", "x"}, CommandLine::Action::kBad, "", false},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += "[" + a + "]";
        CommandLine cl = parse_command_line(c.args);
        EXPECT_EQ(cl.action, c.action) << joined;
        if (c.action == CommandLine::Action::kBad) {
            EXPECT_FALSE(cl.error.empty()) << joined;
            EXPECT_EQ(cl.error.find('\n'), std::string::npos) << joined;
        } else {
            EXPECT_EQ(cl.dir, c.dir) << joined;
            EXPECT_EQ(cl.password_stdin, c.password_stdin) << joined;
        }
    }
    const CommandLine range = parse_command_line({"export", "d", "--from", "2027-01-01", "--to", "31.01.27"});
    EXPECT_EQ(range.from, "2027-01-01");
    EXPECT_EQ(range.to, "31.01.27");
}

class InitTest : public AdmTest {
protected:
    // Runs init on dir with input as standard input; returns the exit code
    // and fills out_ and err_.
    int init(const std::string& dir, const std::string& input) {
        CommandLine cl = parse_command_line({"init", dir, "--password-stdin"});
        std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
        // fmemopen may refuse a size of zero, so empty input comes from /dev/null, which gives end
        // of file at once.
        if (input.empty()) in = std::fopen("/dev/null", "r");
        char* out_buf = nullptr;
        char* err_buf = nullptr;
        std::size_t out_len = 0, err_len = 0;
        std::FILE* out = open_memstream(&out_buf, &out_len);
        std::FILE* err = open_memstream(&err_buf, &err_len);
        int code = admtool::run_init(cl, fake(100), in, out, err);
        std::fclose(in);
        // The memory streams set their buffer and length reliably only after a flush or close, so
        // they are closed before the buffers are copied. The buffers then belong to the caller and
        // must be freed.
        std::fclose(out);
        std::fclose(err);
        out_ = out_buf;
        err_ = err_buf;
        std::free(out_buf);
        std::free(err_buf);
        return code;
    }
    std::string out_, err_;
};

TEST_F(InitTest, ReadsOneLineAndReportsTheOutcome) {
    // The line ending is cut off with its carriage return, and the second line is not used:
    // "secret\r\nignored\n" gives "secret".
    EXPECT_EQ(init("/srv/new", "secret\r\nignored\n"), 0);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].a, "/srv/new");
    EXPECT_EQ(calls_[0].b, "secret");
    EXPECT_NE(out_.find("/srv/new"), std::string::npos);
    EXPECT_TRUE(err_.empty());

    calls_.clear();
    EXPECT_EQ(init("/srv/new", "last line without end"), 0);
    EXPECT_EQ(calls_.at(0).b, "last line without end");

    calls_.clear();
    EXPECT_EQ(init("/srv/new", "\n"), 0);  // an empty password is allowed
    EXPECT_EQ(calls_.at(0).b, "");

    calls_.clear();
    // No input at all differs from an empty line: it fails before the tables are asked for, so
    // calls_ stays empty.
    EXPECT_EQ(init("/srv/new", ""), admtool::kExitFailed);
    EXPECT_TRUE(calls_.empty());
    EXPECT_NE(err_.find("no password"), std::string::npos);

    created_result_ = 1100;  // the tables exist
    EXPECT_EQ(init("/srv/old", "x\n"), admtool::kExitFailed);
    EXPECT_EQ(err_, "admtool: /srv/old: text of 1100 (code 1100)\n");
    EXPECT_TRUE(out_.empty());
}

}  // namespace
}  // namespace admtool_test
