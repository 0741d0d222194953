// The first set-up of the login tables: what it makes, what it refuses,
// and several set-ups of one directory at the same instant.
#include "fixture.h"

#include <tarvello/login/setup.h>
#include <tarvello/platform/win/profile.h>

#include <sys/wait.h>

namespace login_test {
namespace {

using FirstSetUp = LoginTest;

TEST_F(FirstSetUp, MakesProtectedTablesWithTheSupervisorAndTheSettings) {
    ASSERT_EQ(login::create_system_tables(dir_.string(), "Secret"), 0);
    for (const char* name : {"PWORD", "KORVANE"}) {
        int has_password = 0;
        EXPECT_EQ(engine::is_protected(table(name).c_str(), &has_password), 0);
        EXPECT_EQ(has_password, 1) << name;
        engine::TableHandle h = 0;
        EXPECT_EQ(engine::open_table(table(name).c_str(), &h, 0, 0), engine::kErrInsufficientRights) << name;
    }
    EXPECT_TRUE(records("PWORD").empty());
    std::vector<Row> settings = records("KORVANE");
    ASSERT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings[0], (Row{"KORVANE", "0", "1"}));
    EXPECT_EQ(settings[1].user, "SUPERVISOR");
    EXPECT_EQ(settings[1].level, "100");
    EXPECT_TRUE(is_hash_of(settings[1].password, "SECRET"));  // upper-cased as typed into the login

    EXPECT_EQ(_GetLoginFlag(dir_.c_str()), 1);
    EXPECT_EQ(_DLLDefaultLogin(nullptr, dir_.c_str()), 0);
    EXPECT_EQ(login("supervisor", "secret"), 100);
    EXPECT_EQ(login("supervisor", "Secre"), 0);
    EXPECT_EQ(login("anna", "secret"), 0);
    EXPECT_TRUE(boxes_.empty());
}

// A system table password of the shop's own choice, longer than the record
// source submits: the tables still open.
TEST_F(FirstSetUp, LongSystemTablePassword) {
    const std::string ini = (root_ / "windows" / "KORVANE.INI").string();
    ASSERT_TRUE(win::WritePrivateProfileString("System", "TablePassword", "a-rather-long-shop-password", ini.c_str()));
    ASSERT_EQ(login::create_system_tables(dir_.string(), "x"), 0);
    EXPECT_EQ(login("supervisor", "x"), 100);
    EXPECT_EQ(_GetLoginFlag(dir_.c_str()), 1);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(FirstSetUp, EmptyAndLongestPasswords) {
    ASSERT_EQ(login::create_system_tables(dir_.string(), ""), 0);
    EXPECT_EQ(login("supervisor", ""), 100);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string longest(login::kMaxPasswordChars, 'k');
    EXPECT_EQ(login::create_system_tables(dir_.string(), longest + "k"), login::kErrPasswordTooLong);
    EXPECT_TRUE(files_in_dir().empty());
    ASSERT_EQ(login::create_system_tables(dir_.string(), longest), 0);
    EXPECT_EQ(login("supervisor", longest), 100);
}

// Existing tables (or anything with their names) are never overwritten.
TEST_F(FirstSetUp, RefusesToOverwrite) {
    struct {
        const char* file;
        const char* bytes;
    } cases[] = {{"PWORD.db", "not a table"}, {"korvane.DB", ""}, {"Pword.Db", "x"}};
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / c.file) << c.bytes;
        auto before = files_in_dir();
        EXPECT_EQ(login::create_system_tables(dir_.string(), "x"), login::kErrTablesExist) << c.file;
        EXPECT_EQ(files_in_dir(), before) << c.file;
    }
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    ASSERT_EQ(login::create_system_tables(dir_.string(), "first"), 0);
    auto before = records("KORVANE");
    EXPECT_EQ(login::create_system_tables(dir_.string(), "second"), login::kErrTablesExist);
    EXPECT_EQ(records("KORVANE"), before);
    EXPECT_EQ(login("supervisor", "first"), 100);
    EXPECT_STREQ(login::setup_error_text(login::kErrTablesExist), "The login tables already exist in this directory");
}

TEST_F(FirstSetUp, DirectoriesThatAreNotThere) {
    EXPECT_EQ(login::create_system_tables((dir_ / "missing").string(), "x"), engine::kErrDirectoryNotFound);
    std::ofstream(dir_ / "plain") << "file";
    EXPECT_EQ(login::create_system_tables((dir_ / "plain").string(), "x"), engine::kErrDirectoryNotFound);
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_STREQ(login::setup_error_text(engine::kErrDirectoryNotFound), engine::code_text(2));
    // A long path with blanks and quotes is used as given.
    dir_ = root_ / std::string(80, 'p') / "it's \"here\"";
    fs::create_directories(dir_);
    ASSERT_EQ(login::create_system_tables(dir_.string(), "x"), 0);
    EXPECT_EQ(login("supervisor", "x"), 100);
}

// A directory without write access: an engine code and nothing left behind.
TEST_F(FirstSetUp, ReadOnlyDirectory) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    int result = login::create_system_tables(dir_.string(), "x");
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_NE(result, 0);
    EXPECT_NE(result, login::kErrTablesExist);
    EXPECT_TRUE(files_in_dir().empty());
}

// The second table cannot be made: the first is removed again.
TEST_F(FirstSetUp, FailureHalfWayLeavesNothing) {
    fs::create_directories(dir_ / "KORVANE.lck" / "in the way");
    int result = login::create_system_tables(dir_.string(), "x");
    EXPECT_NE(result, 0);
    EXPECT_NE(result, login::kErrTablesExist);
    EXPECT_EQ(files_in_dir(), (std::map<std::string, std::string>{{"KORVANE.lck", "<dir>"}}));
    fs::remove_all(dir_ / "KORVANE.lck");
    EXPECT_EQ(login::create_system_tables(dir_.string(), "x"), 0);
}

// Six processes set up one directory at the same instant: one makes the
// tables, the others are refused; the tables are whole.
TEST_F(FirstSetUp, SimultaneousSetUps) {
    constexpr int kProcesses = 6;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 0) ::_exit(99);
            int result = login::create_system_tables(dir_.string(), "P" + std::to_string(i));
            ::_exit(result == 0 ? 10 + i : result == login::kErrTablesExist ? 1 : 2);
        }
        children.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // every child starts now
    int made = -1, refused = 0;
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        int code = WEXITSTATUS(status);
        if (code >= 10) {
            EXPECT_EQ(made, -1) << "two set-ups made tables";
            made = code - 10;
        } else {
            EXPECT_EQ(code, 1);
            ++refused;
        }
    }
    ASSERT_GE(made, 0);
    EXPECT_EQ(refused, kProcesses - 1);
    EXPECT_EQ(records("KORVANE").size(), 2u);
    EXPECT_EQ(login("supervisor", "p" + std::to_string(made)), 100);
}

}  // namespace
}  // namespace login_test
