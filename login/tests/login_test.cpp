// The login through the real dialog (offscreen), the default level and the
// login flag, against tables made by hand the way older installations and
// other programs leave them.
#include "fixture.h"

#include <QtCore/qnamespace.h>

#include <cstring>

namespace login_test {
namespace {

using LoginFlow = LoginTest;

// Users of PWORD with hashed passwords and level texts of every kind.
TEST_F(LoginFlow, LevelsAndPasswordsOfUsers) {
    make_table("PWORD", {{"ANNA", hash("ROSE"), "30"},
                         {"BORIS", hash(""), "10"},
                         {"CARL", hash("X"), "100"},
                         {"DORA", hash("X"), "0"},
                         {"EMIL", hash("X"), ""},
                         {"FRIDA", hash("X"), "abc"},
                         {"GUS", hash("X"), "-2"},
                         {"HANS", hash("X"), "999"},
                         {"IDA", hash("X"), " 20"},
                         {"JO", hash("X"), "40 and more"},
                         {"SUPERVISOR", hash("X"), "100"}});
    make_table("KORVANE", {});
    struct {
        const char* name;
        const char* password;
        int level;
    } cases[] = {
        {"anna", "rose", 30},   {"ANNA", "ROSE", 30}, {"Anna", "Rose", 30},  // typed in any case
        {"anna", "tulip", 0},                                                // wrong password
        {"nobody", "rose", 0},                                               // unknown user
        {"boris", "", 10},      {"boris", "x", 0},                           // empty password
        {"carl", "x", 100},                                                  // supervision
        {"dora", "x", 0},       {"emil", "x", 0},     {"frida", "x", 0},     // 0, empty, not a number
        {"gus", "x", 0},        {"hans", "x", 0},                            // out of range
        {"ida", "x", 20},       {"jo", "x", 40},                             // leading number
        {"supervisor", "x", 0},  // a SUPERVISOR of PWORD never logs in; KORVANE has none
    };
    for (const auto& c : cases)
        EXPECT_EQ(login(c.name, c.password), c.level) << c.name << "/" << c.password;
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(LoginFlow, SupervisorInEverySpellingUsesTheSettingsTable) {
    make_table("PWORD", {{"SUPERVISOR", hash("USERS"), "100"}});
    make_table("KORVANE", {{"SUPERVISOR", hash("BOSS"), "100"}, {"KORVANE", "0", "1"}});
    for (const char* name : {"supervisor", "Supervisor", "SUPERVISOR"}) {
        char out[20];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(login(name, "boss", 0, out), 100) << name;
        EXPECT_STREQ(out, "SUPERVISOR");
        for (std::size_t i = std::strlen("SUPERVISOR"); i < sizeof out; ++i)
            EXPECT_EQ(out[i], 0) << i;
        EXPECT_EQ(login(name, "users"), 0) << name;
    }
}

TEST_F(LoginFlow, SupervisorWithEmptyPasswordOrNoRecord) {
    make_table("KORVANE", {{"SUPERVISOR", hash(""), "100"}});
    EXPECT_EQ(login("supervisor", ""), 100);
    EXPECT_EQ(login("supervisor", "a"), 0);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_table("KORVANE", {{"KORVANE", "0", "1"}});
    EXPECT_EQ(login("supervisor", ""), 0);
}

TEST_F(LoginFlow, CancelGivesAnEmptyNameAndOpensNothing) {
    // No tables at all: a cancel never gets as far as opening one.
    for (int key : {0, 1}) {
        owl::ScopedModalHook hook([&](TDialog& d) {
            owl::type_text(d, 103, "ANNA");
            if (key)
                owl::press_key(d, Qt::Key_Escape);
            else
                owl::click(d, IDCANCEL);
        });
        char out[20];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(_DLLLogin(nullptr, out, dir_.c_str(), 0), -1);
        EXPECT_EQ(std::string(out, sizeof out), std::string(20, '\0'));
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(files_in_dir().empty());
}

// A table that cannot be opened: -2 with the engine's message; another
// layout: a failed login and nothing written.
TEST_F(LoginFlow, MissingForeignAndBrokenTables) {
    EXPECT_EQ(login("anna", "rose"), -2);
    EXPECT_EQ(login("supervisor", "rose"), -2);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(_GetLoginFlag(dir_.c_str()), -1);
    EXPECT_EQ(_DLLDefaultLogin(nullptr, dir_.c_str()), 0);

    std::ofstream(dir_ / "PWORD.db") << "not a table at all";
    boxes_.clear();
    EXPECT_EQ(login("anna", "rose"), -2);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(read_bytes(dir_ / "PWORD.db"), "not a table at all");

    fs::remove(dir_ / "PWORD.db");
    make_table("PWORD", {{"ANNA", "ROSE", "30"}}, {"User", "Secret", "Level"});
    make_table("KORVANE", {{"SUPERVISOR", "BOSS", "100"}}, {"Name", "Password", "Level"});
    auto before = files_in_dir();
    EXPECT_EQ(login("anna", "rose"), 0);
    EXPECT_EQ(login("supervisor", "boss"), 0);
    EXPECT_EQ(files_in_dir(), before);
}

TEST_F(LoginFlow, UnprotectedOrOtherPasswordTables) {
    // A table protected with another password does not open (the password
    // dialog of the record source is cancelled by the test hook).
    const char* f[] = {"User", "Password", "Level"};
    const char* t[] = {"A30", "A128", "A10"};
    ASSERT_EQ(engine::create_table(table("PWORD").c_str(), 3, f, t), 0);
    ASSERT_EQ(engine::protect_table(table("PWORD").c_str(), "another"), 0);
    EXPECT_EQ(login("anna", "rose"), -2);
}

// A password stored in the clear (older tables) logs in ignoring case and
// is replaced by its hash at that moment.
TEST_F(LoginFlow, PasswordsInTheClearAreReplacedByTheirHash) {
    make_table("PWORD", {{"ANNA", "rose", "30"}, {"BEN", "", "20"}, {"CY", "Mixed", "10"}});
    make_table("KORVANE", {{"SUPERVISOR", "boss", "100"}});
    EXPECT_EQ(login("anna", "tulip"), 0);
    EXPECT_EQ(record("PWORD", "ANNA").password, "rose");  // a failed login changes nothing
    EXPECT_EQ(login("anna", "rose"), 30);
    EXPECT_TRUE(is_hash_of(record("PWORD", "ANNA").password, "ROSE"));
    EXPECT_EQ(record("PWORD", "ANNA").level, "30");
    EXPECT_EQ(login("anna", "rose"), 30);
    EXPECT_EQ(login("anna", "tulip"), 0);
    EXPECT_EQ(login("ben", ""), 20);
    EXPECT_TRUE(is_hash_of(record("PWORD", "BEN").password, ""));
    EXPECT_EQ(record("PWORD", "CY").password, "Mixed");
    EXPECT_EQ(login("supervisor", "BOSS"), 100);
    EXPECT_TRUE(is_hash_of(record("KORVANE", "SUPERVISOR").password, "BOSS"));
    EXPECT_EQ(login("supervisor", "boss"), 100);
    // The replaced passwords leave no trace in the files.
    for (const auto& [file, bytes] : files_in_dir())
        for (const char* clear : {"rose", "boss"})
            EXPECT_EQ(bytes.find(clear), std::string::npos) << clear << " in " << file;
}

// A Password field too narrow for a hash keeps the password as it is (a cut
// hash would lock the user out).
TEST_F(LoginFlow, NarrowPasswordFieldKeepsWorking) {
    make_table("PWORD", {{"ANNA", "ROSE", "30"}}, {"User", "Password", "Level"}, {"A20", "A20", "A5"});
    EXPECT_EQ(login("anna", "rose"), 30);
    EXPECT_EQ(record("PWORD", "ANNA").password, "ROSE");
    EXPECT_EQ(login("anna", "rose"), 30);
}

// Hashes that ask for an absurd cost or are malformed never log in.
TEST_F(LoginFlow, HashesBeyondTheBoundsAreRefused) {
    std::string good = hash("ROSE");
    std::string costly = good;
    costly.replace(costly.find("m=") + 2, costly.find(',') - costly.find("m=") - 2, "4194304");
    make_table("PWORD", {{"ANNA", costly, "30"}, {"BEN", "$argon2id$v=19$m=1", "30"}, {"CY", good, "30"}});
    EXPECT_EQ(login("anna", "rose"), 0);
    EXPECT_EQ(login("ben", "rose"), 0);
    EXPECT_EQ(login("cy", "rose"), 30);
    EXPECT_EQ(record("PWORD", "ANNA").password, costly);
}

TEST_F(LoginFlow, NamesAndPasswordsWithSpecialCharacters) {
    struct {
        std::string name, password;
    } users[] = {{"O'NEIL", "A\"B'C"}, {"X;DROP", "PCT%_*"}, {"MÜLLER", "ÄÖÜ"}, {"50%", "; --"}};
    std::vector<Row> rows;
    for (const auto& u : users)
        rows.push_back({u.name, hash(u.password), "20"});
    make_table("PWORD", rows);
    for (const auto& u : users) {
        EXPECT_EQ(login(u.name, u.password), 20) << u.name;
        EXPECT_EQ(login(u.name, u.password + "!"), 0) << u.name;
    }
    EXPECT_EQ(login("müller", "äöü"), 20);  // typed in lower case, upper-cased by the edits
    EXPECT_EQ(login("%", "ÄÖÜ"), 0);
}

TEST_F(LoginFlow, PathsOfAnyLength) {
    dir_ = root_ / std::string(60, 'd') / "nested directory" / "with.dots";
    fs::create_directories(dir_);
    make_table("PWORD", {{"ANNA", hash("ROSE"), "30"}});
    make_table("KORVANE", {{"KORVANE", "20", "0"}});
    EXPECT_EQ(login("anna", "rose"), 30);
    EXPECT_EQ(_GetLoginFlag(dir_.c_str()), 0);
    EXPECT_EQ(_DLLDefaultLogin(nullptr, (dir_.string() + "/").c_str()), 20);
}

TEST_F(LoginFlow, LoginFlagAndDefaultLevel) {
    struct {
        std::vector<Row> rows;
        int flag, level;
    } cases[] = {
        {{}, 1, 0},  // no settings record
        {{{"SUPERVISOR", hash(""), "100"}}, 1, 0},
        {{{"KORVANE", "0", "0"}}, 0, 0},
        {{{"KORVANE", "20", "1"}}, 1, 20},
        {{{"KORVANE", "40", "7"}}, 1, 40},
        {{{"KORVANE", "abc", "x"}}, 0, 0},
        {{{"KORVANE", "250", ""}}, 0, 0},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        make_table("KORVANE", c.rows);
        EXPECT_EQ(_GetLoginFlag(dir_.c_str()), c.flag) << testing::PrintToString(c.rows);
        EXPECT_EQ(_DLLDefaultLogin(nullptr, dir_.c_str()), c.level) << testing::PrintToString(c.rows);
    }
}

// A caller that has not started the engine: each call starts it for itself
// and stops it again.
TEST_F(LoginFlow, WorksWithoutTheCallersEngine) {
    make_table("KORVANE", {{"KORVANE", "10", "0"}, {"SUPERVISOR", hash("BOSS"), "100"}});
    ASSERT_EQ(engine::stop(), 0);
    EXPECT_EQ(_GetLoginFlag(dir_.c_str()), 0);
    EXPECT_EQ(_DLLDefaultLogin(nullptr, dir_.c_str()), 10);
    EXPECT_EQ(login("supervisor", "boss"), 100);
    EXPECT_EQ(engine::stop(), engine::kErrNotInitialized);
    ASSERT_EQ(engine::start("login-test", 2), 0);
}

}  // namespace
}  // namespace login_test

namespace login_test {
namespace {

// The user administration on tables it cannot use: the engine's message,
// the dialog all the same, and nothing written.
TEST_F(LoginFlow, UserAdministrationOnMissingOrForeignTables) {
    auto save_and_setup = [&] {
        owl::ScopedModalHook hook([&](TDialog& d) {
            if (d.Resource().name() == "LOG_SETUP") {
                owl::type_text(d, 101, "boss");
                owl::click(d, IDOK);
                return;
            }
            if (d.Resource().name() != "USERS_DLG") return owl::click(d, IDCANCEL), void();
            owl::type_text(d, 103, "anna");
            owl::type_text(d, 104, "rose");
            owl::click(d, 106);
            owl::click(d, 101);
            owl::click(d, IDOK);
        });
        return _UserSetup(nullptr, dir_.c_str());
    };
    EXPECT_EQ(save_and_setup(), IDOK);
    EXPECT_FALSE(boxes_.empty());
    for (const auto& f : files_in_dir())  // the engine leaves its lock files, nothing else
        EXPECT_EQ(fs::path(f.first).extension(), ".lck") << f.first;

    // The engine's lock files are left out: they are the engine's own state
    // (it makes one for any file it is asked to open), not table contents.
    auto table_files = [&] {
        auto files = files_in_dir();
        std::erase_if(files, [](const auto& f) { return fs::path(f.first).extension() == ".lck"; });
        return files;
    };
    std::ofstream(dir_ / "PWORD.db") << "not a table";
    make_table("KORVANE", {{"SUPERVISOR", hash("X"), "100"}}, {"User", "Secret", "Level"});
    auto before = table_files();
    boxes_.clear();
    EXPECT_EQ(save_and_setup(), IDOK);
    EXPECT_FALSE(boxes_.empty());
    EXPECT_EQ(table_files(), before);
}

}  // namespace
}  // namespace login_test
