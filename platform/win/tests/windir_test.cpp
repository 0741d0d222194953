/*
 * Checks how the platform layer picks its directories, finds files whose names differ in case,
 * cuts UTF-8 text, detects a running instance and reads the system table password. Most tests use
 * a TempWinDir fixture, whose SetUp points TARVELLO_WINDIR at a fresh directory and unsets
 * TARVELLO_SYSDIR, so neither variable carries over from one such test to the next. Within a test
 * the steps build on each other: a later check often relies on the profile, variable or lock that
 * an earlier one left. The UTF-8 checks need no directory and use a plain TEST.
 */
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/running.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/platform/win/windir.h>

#include "test_env.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using wintest::TempWinDir;

class Directories : public TempWinDir {};

TEST_F(Directories, WindowsDirectoryFromTheEnvironment) {
    struct Case {
        const char* windir;
        const char* xdg;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/w", "/x", "/h", "/w"},
        {"", "/x", "/h", "/x/tarvello"},
        {nullptr, nullptr, "/h", "/h/.config/tarvello"},
    };
    // The cases share one process, so they hold only if the environment is read again at each
    // call. The second case has TARVELLO_WINDIR set but empty, which must count as unset and fall
    // through to /x/tarvello.
    for (const Case& c : cases) {
        // A null value removes the variable, while "" leaves it set and empty; the table needs
        // both states.
        auto set = [](const char* name, const char* v) { v ? setenv(name, v, 1) : unsetenv(name); };
        set("TARVELLO_WINDIR", c.windir);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(win::windows_directory(), c.expected);
    }
    setenv("TARVELLO_WINDIR", "/some/dir", 1);
    char buf[64];
    EXPECT_EQ(win::GetWindowsDirectory(buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "/some/dir");
    // The text has 9 characters, so 9 bytes leave no room for the terminator and the answer is 9 +
    // 1 = 10.
    EXPECT_EQ(win::GetWindowsDirectory(buf, 9), 10);  // too small: the size needed
    EXPECT_EQ(win::in_windows_directory("KORVANE.INI"), fs::path("/some/dir/KORVANE.INI"));
    // The "./" is a directory part, so the name is not moved into the Windows directory.
    EXPECT_EQ(win::in_windows_directory("./KORVANE.INI"), fs::path("./KORVANE.INI"));
}

TEST_F(Directories, SystemDirectory) {
    EXPECT_EQ(win::system_directory(), dir_);  // nothing set: the Windows directory
    write("KORVANE.INI", "[PATH]\nSYSTEM=none\n");
    EXPECT_EQ(win::system_directory(), dir_);
    write("KORVANE.INI", "[PATH]\nSYSTEM=/srv/korvane\n");
    EXPECT_EQ(win::system_directory(), fs::path("/srv/korvane"));
    // The profile still names /srv/korvane here, which shows that the variable wins over the
    // setting.
    setenv("TARVELLO_SYSDIR", "/opt/sys", 1);
    EXPECT_EQ(win::system_directory(), fs::path("/opt/sys"));
}

TEST_F(Directories, FindExistingFileTriesTheExactNameFirst) {
    fs::create_directory(dir_ / "Data.Dir");
    write("Data.Dir/CUST.NTX", "upper");
    write("Data.Dir/cust.dbf", "lower");
    // These two names differ only in case, so the test needs a file system that keeps them apart.
    // 'O' (0x4F) sorts before 'o' (0x6F), which makes BOTH.mdx the loose match for both.mdx.
    write("Data.Dir/Both.MDX", "first");
    write("Data.Dir/BOTH.mdx", "second");
    struct Case {
        const char* wanted;
        const char* found;  // nullptr: nothing
    } cases[] = {
        {"Data.Dir/CUST.NTX", "Data.Dir/CUST.NTX"},
        {"Data.Dir/cust.ntx", "Data.Dir/CUST.NTX"},
        {"Data.Dir/CUST.DBF", "Data.Dir/cust.dbf"},
        {"Data.Dir/both.mdx", "Data.Dir/BOTH.mdx"},  // several: the first in byte order
        {"Data.Dir/Both.MDX", "Data.Dir/Both.MDX"},  // exact name wins
        {"data.dir/cust.dbf", nullptr},              // directories must match exactly
        {"Data.Dir/cust", nullptr},
        {"Data.Dir/", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        fs::path got = win::find_existing_file(dir_ / c.wanted);
        EXPECT_EQ(got, c.found ? dir_ / c.found : fs::path());
    }
    EXPECT_EQ(win::find_existing_file(""), fs::path());
}

TEST(TextRules, Utf8CutEndsAtAWholeCharacter) {
    // "aü€😀": 1, 2, 3 and 4 bytes.
    const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Characters of text end at bytes 1, 3, 6 and 10. A limit of 9 falls inside the last one and
    // backs up to 6; a limit of 5 falls inside the third and backs up to 3.
    struct Case {
        std::string text;
        std::size_t max, cut;
    } cases[] = {
        {text, 100, 10},
        {text, 10, 10},
        {text, 9, 6},
        {text, 7, 6},
        {text, 6, 6},
        {text, 5, 3},
        {text, 4, 3},
        {text, 2, 1},
        {text, 1, 1},
        {text, 0, 0},
        // Bytes that are no UTF-8 (a code page's letters) are cut where they stand.
        {"\x81\x81\x81\x81\x81", 3, 3},
        {"ab\xC3", 2, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(win::utf8_cut(c.text, c.max), c.cut) << c.max << " of " << c.text.size();
    // By characters: the same places, and a cut by bytes at a character's
    // end keeps exactly that many characters.
    struct CharCase {
        std::string text;
        std::size_t chars, cut;
    } by_chars[] = {
        {text, 0, 0},
        {text, 1, 1},
        {text, 2, 3},
        {text, 3, 6},
        {text, 4, 10},
        {text, 9, 10},
        // Continuation bytes without a lead byte count one each.
        {"\x81\x81\x81\x81\x81", 3, 3},
        {"\xC3\xBC\x80\x80\x80", 1, 4},  // a lead takes at most three more
    };
    for (const CharCase& c : by_chars)
        EXPECT_EQ(win::utf8_cut_chars(c.text, c.chars), c.cut) << c.chars << " of " << c.text.size();
}

TEST_F(Directories, RunningLabelApplication) {
    EXPECT_FALSE(win::label_application_running());
    {
        auto first = win::RunningLock::acquire();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(fs::exists(dir_ / "KORVANE.lock"));
        auto second = win::RunningLock::acquire();  // another instance may run
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(win::label_application_running());
        // Dropping one of two locks must not end the running state, as the second is still held.
        first.reset();
        EXPECT_TRUE(win::label_application_running());
    }
    EXPECT_FALSE(win::label_application_running());
}

TEST_F(Directories, RunningLockSeenFromAnotherProcess) {
    int to_child[2], to_parent[2];
    ASSERT_EQ(pipe(to_child), 0);
    ASSERT_EQ(pipe(to_parent), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child takes the lock itself after the fork, so the parent sees a lock that belongs
        // to another process.
        auto lock = win::RunningLock::acquire();
        char c = lock ? 'y' : 'n';
        (void)!::write(to_parent[1], &c, 1);
        (void)!::read(to_child[0], &c, 1);  // hold until told
        // _exit runs no destructors, so the lock ends with the process and not through
        // RunningLock's own clean-up. It also keeps the child from going on into the remaining
        // tests.
        _exit(0);
    }
    char c = 0;
    // Waiting for this byte ensures that the child has tried to take the lock before the parent
    // looks. The :: is needed because the fixture's own read and write members hide the system
    // calls.
    ASSERT_EQ(::read(to_parent[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_TRUE(win::label_application_running());
    (void)!::write(to_child[1], "x", 1);
    int status = 0;
    // The child must be gone before the last check, or its lock could still be seen.
    waitpid(pid, &status, 0);
    EXPECT_FALSE(win::label_application_running());
}

}  // namespace

namespace {

class SystemTables : public wintest::TempWinDir {};

TEST_F(SystemTables, PasswordIsASettingWithTheFormerValueAsDefault) {
    EXPECT_EQ(win::system_table_password(), "(k)Wxdicpqb");
    ASSERT_TRUE(win::WritePrivateProfileString("System", "TablePassword", "shop's own", "KORVANE.INI"));
    EXPECT_EQ(win::system_table_password(), "shop's own");
    // An empty value counts like a missing one, so the default returns.
    ASSERT_TRUE(win::WritePrivateProfileString("System", "TablePassword", "", "KORVANE.INI"));
    EXPECT_EQ(win::system_table_password(), "(k)Wxdicpqb");
}

}  // namespace
