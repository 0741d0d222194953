// The user administration and the login setup, run offscreen through the
// modal hook as a supervisor uses them; what they store is read back from
// the tables and checked with libsodium.
#include "fixture.h"

#include <tarvello/login/setup.h>
#include <tarvello/login/userdialogs.h>
#include <tarvello/platform/owl/screenshot.h>

#include <QtCore/qnamespace.h>

#include <algorithm>

namespace login_test {
namespace {

using Actions = std::function<void(TDialog&)>;

class Dialogs : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        ASSERT_EQ(login::create_system_tables(dir_.string(), "boss"), 0);
    }

    // Runs _UserSetup; users acts in the users dialog, setup in the login
    // setup dialog when More... opens it. Returns the end code.
    int run_user_setup(Actions users, Actions setup = {}) {
        owl::ScopedModalHook hook([&](TDialog& d) {
            const std::string name = d.Resource().name();
            if (name == "USERS_DLG")
                users(d);
            else if (name == "LOG_SETUP" && setup)
                setup(d);
            else
                owl::click(d, IDCANCEL);
        });
        return _UserSetup(nullptr, dir_.c_str());
    }

    // Types an entry and presses Save.
    static void save(TDialog& d, const std::string& name, const std::string& password, int level_line) {
        owl::type_text(d, 103, name);
        owl::type_text(d, 104, password);
        if (level_line >= 0) owl::choose_line(d, 102, level_line);
        owl::click(d, 106);
    }

    // Presses More... and OK in the login setup after setup has acted.
    static void more(TDialog& d) {
        owl::click(d, 101);
        owl::click(d, IDOK);
    }
};

// Level box lines: 0 No Access, 1 View Only, 2 Production, 3 Design,
// 4 Design and production, 5 Supervision.
TEST_F(Dialogs, SaveListAndLogin) {
    std::vector<std::string> list, levels;
    bool delete_enabled = true;
    EXPECT_EQ(run_user_setup([&](TDialog& d) {
                  delete_enabled = owl::is_enabled(d, 107);
                  levels = owl::lines(d, 102);
                  save(d, "zora", "z1", 2);
                  save(d, "anna", "rose", 3);
                  save(d, "mike", "", 5);
                  save(d, "bert", "b", 0);
                  list = owl::lines(d, 202);
                  owl::click(d, IDOK);
              }),
              IDOK);
    EXPECT_FALSE(delete_enabled);
    EXPECT_EQ(levels, (std::vector<std::string>{"No Access", "View Only", "Production", "Design",
                                                "Design and production", "Supervision"}));
    EXPECT_EQ(list, (std::vector<std::string>{"ANNA\t********\tDesign", "BERT\t********\tNo Access",
                                              "MIKE\t********\tSupervision", "ZORA\t********\tProduction"}));
    EXPECT_EQ(login("anna", "rose"), 30);
    EXPECT_EQ(login("zora", "z1"), 20);
    EXPECT_EQ(login("mike", ""), 100);
    EXPECT_EQ(login("bert", "b"), 1);
    EXPECT_EQ(login("bert", ""), 0);
    EXPECT_TRUE(is_hash_of(record("PWORD", "ANNA").password, "ROSE"));
    EXPECT_EQ(record("PWORD", "MIKE").level, "100");
    EXPECT_EQ(help_, std::vector<unsigned long>{});
}

// Looking a user up shows the placeholder, never the password; saving with
// the placeholder untouched keeps the hash, a typed password replaces it.
TEST_F(Dialogs, LookUpPlaceholderAndChange) {
    run_user_setup([&](TDialog& d) {
        save(d, "anna", "rose", 3);
        save(d, "ben", "oak", 1);
        owl::click(d, IDOK);
    });
    const std::string anna_hash = record("PWORD", "ANNA").password;
    struct Seen {
        std::string password, level;
        bool deletable;
    };
    std::vector<Seen> seen;
    auto look = [&](TDialog& d) { seen.push_back({owl::text(d, 104), owl::text(d, 102), owl::is_enabled(d, 107)}); };
    run_user_setup([&](TDialog& d) {
        owl::type_text(d, 103, "anna");
        look(d);  // found by typing
        owl::choose_line(d, 102, 4);
        owl::click(d, 106);  // saved with the placeholder: the level changes, the password stays
        owl::type_text(d, 103, "annabel");
        look(d);  // not found: password cleared, no level
        owl::double_click_line(d, 202, 1);
        look(d);  // BEN, by a double click
        owl::type_text(d, 104, "pine");
        owl::click(d, IDOK);  // OK saves the entry
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].password, "********");
    EXPECT_EQ(seen[0].level, "Design");
    EXPECT_TRUE(seen[0].deletable);
    EXPECT_EQ(seen[1].password, "");
    EXPECT_EQ(seen[1].level, "");
    EXPECT_FALSE(seen[1].deletable);
    EXPECT_EQ(seen[2].password, "********");
    EXPECT_EQ(seen[2].level, "View Only");
    EXPECT_TRUE(seen[2].deletable);

    EXPECT_EQ(record("PWORD", "ANNA").password, anna_hash);
    EXPECT_EQ(login("anna", "rose"), 40);
    EXPECT_EQ(login("ben", "oak"), 0);
    EXPECT_EQ(login("ben", "pine"), 10);
    EXPECT_EQ(records("PWORD").size(), 2u);
}

// Delete asks first; after a Yes it leaves the fields filled, and Save
// right after adds the user again, with the same password.
TEST_F(Dialogs, DeleteAndSaveAgain) {
    std::vector<std::string> kept, after_delete, after_save;
    run_user_setup([&](TDialog& d) {
        save(d, "anna", "rose", 3);
        owl::type_text(d, 103, "anna");
        owl::click(d, 107);  // the question's default answer: No
        kept = owl::lines(d, 202);
        owl::press_key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(boxes_, std::vector<std::string>{"Delete user: Delete the user ANNA ?"});
    EXPECT_EQ(kept, std::vector<std::string>{"ANNA\t********\tDesign"});
    EXPECT_EQ(login("anna", "rose"), 30);
    answer_ = IDYES;
    std::string name_after_delete;
    bool deletable_after_delete = true;
    run_user_setup([&](TDialog& d) {
        save(d, "anna", "rose", 3);
        save(d, "ben", "oak", 1);
        owl::type_text(d, 103, "anna");
        owl::click(d, 107);
        after_delete = owl::lines(d, 202);
        name_after_delete = owl::text(d, 103);
        deletable_after_delete = owl::is_enabled(d, 107);
        owl::press_key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(after_delete, std::vector<std::string>{"BEN\t********\tView Only"});
    EXPECT_EQ(name_after_delete, "ANNA");
    EXPECT_FALSE(deletable_after_delete);
    EXPECT_EQ(login("anna", "rose"), 0);

    run_user_setup([&](TDialog& d) {
        save(d, "anna", "rose", 3);
        owl::type_text(d, 103, "anna");
        owl::click(d, 107);
        owl::click(d, 106);
        after_save = owl::lines(d, 202);
        owl::press_key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(after_save, (std::vector<std::string>{"ANNA\t********\tDesign", "BEN\t********\tView Only"}));
    EXPECT_EQ(login("anna", "rose"), 30);
}

TEST_F(Dialogs, EscapeSavesNothingAndEmptyNamesAreIgnored) {
    EXPECT_EQ(run_user_setup([&](TDialog& d) {
                  owl::type_text(d, 104, "pw");
                  owl::click(d, 106);  // no name: nothing saved
                  owl::type_text(d, 103, "anna");
                  owl::type_text(d, 104, "rose");
                  owl::press_key(d, Qt::Key_Escape);
              }),
              IDCANCEL);
    EXPECT_TRUE(records("PWORD").empty());
    EXPECT_EQ(run_user_setup([&](TDialog& d) { owl::click(d, IDOK); }), IDOK);
    EXPECT_TRUE(records("PWORD").empty());
}

// Passwords of 19 characters, set in both dialogs, log in; a 20th
// character is not taken.
TEST_F(Dialogs, NineteenCharacterPasswords) {
    const std::string longest = "ABCDEFGHIJKLMNOPQRS";
    run_user_setup(
        [&](TDialog& d) {
            save(d, "anna", longest + "TU", 5);
            more(d);
            owl::click(d, IDOK);
        },
        [&](TDialog& d) {
            owl::type_text(d, 101, longest + "X");
            owl::click(d, IDOK);
        });
    EXPECT_EQ(login("anna", longest), 100);
    EXPECT_EQ(login("supervisor", longest), 100);
    EXPECT_EQ(login("supervisor", "boss"), 0);
}

// Choosing a line by mouse or keyboard loads its user: Save and Delete
// then act on the highlighted user, never on another one left in the fields.
TEST_F(Dialogs, ChoosingALineLoadsItsUser) {
    answer_ = IDYES;
    std::vector<std::string> shown;
    run_user_setup([&](TDialog& d) {
        save(d, "anna", "rose", 3);
        save(d, "boss", "oak", 1);  // BOSS stays in the fields
        owl::click_line(d, 202, 0);
        shown.push_back(owl::text(d, 103) + "/" + owl::text(d, 104) + "/" + owl::text(d, 102));
        owl::choose_line(d, 102, 4);
        owl::click(d, 106);  // changes ANNA, the highlighted user
        owl::focus(d, 202);
        owl::press_key(d, Qt::Key_Down);
        shown.push_back(owl::text(d, 103) + "/" + owl::text(d, 102));
        EXPECT_TRUE(owl::is_enabled(d, 107));
        owl::click(d, 107);  // deletes BOSS, chosen by keyboard
        owl::press_key(d, Qt::Key_Escape);
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"ANNA/********/Design", "BOSS/View Only"}));
    EXPECT_EQ(record("PWORD", "ANNA").level, "40");
    EXPECT_EQ(records("PWORD").size(), 1u);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Delete user: Delete the user BOSS ?"});
}

TEST_F(Dialogs, HelpContexts) {
    run_user_setup(
        [&](TDialog& d) {
            owl::click(d, IDHELP);
            more(d);
            owl::press_key(d, Qt::Key_Escape);
        },
        [&](TDialog& d) {
            owl::click(d, IDHELP);
            owl::press_key(d, Qt::Key_Escape);
        });
    EXPECT_EQ(help_, (std::vector<unsigned long>{437, 438}));
    // F1 in the login setup, which the users dialog owns, acts as its Help.
    run_user_setup([&](TDialog& d) { more(d); },
                   [&](TDialog& d) {
                       EXPECT_TRUE(owl::press_key(d, Qt::Key_F1));
                       owl::click(d, IDCANCEL);
                   });
    EXPECT_EQ(help_, (std::vector<unsigned long>{437, 438, 438}));
    help_.clear();
    owl::ScopedModalHook hook([](TDialog& d) {
        owl::click(d, IDHELP);
        owl::click(d, IDCANCEL);
    });
    char name[20];
    EXPECT_EQ(_DLLLogin(nullptr, name, dir_.c_str(), 0), -1);
    EXPECT_EQ(help_, (std::vector<unsigned long>{442}));
}

// The login setup with the records of the set-up: the placeholder for the
// supervisor password, the default level, the login flag.
TEST_F(Dialogs, LoginSetupShowsAndWrites) {
    const std::string boss_hash = record("KORVANE", "SUPERVISOR").password;
    std::string password, level;
    int check = -1;
    run_user_setup(
        [&](TDialog& d) {
            more(d);
            owl::click(d, IDOK);
        },
        [&](TDialog& d) {
            password = owl::text(d, 101);
            level = owl::text(d, 102);
            check = owl::check_state(d, 103);
            owl::choose_line(d, 102, 3);  // "(none)" comes first
            owl::click(d, 103);
            owl::click(d, IDOK);
        });
    EXPECT_EQ(password, "********");
    EXPECT_EQ(level, "(none)");  // default level 0
    EXPECT_EQ(check, BF_CHECKED);
    EXPECT_EQ(record("KORVANE", "SUPERVISOR"), (Row{"SUPERVISOR", boss_hash, "100"}));
    EXPECT_EQ(record("KORVANE", "KORVANE"), (Row{"KORVANE", "20", "0"}));
    EXPECT_EQ(_GetLoginFlag(dir_.c_str()), 0);
    EXPECT_EQ(_DLLDefaultLogin(nullptr, dir_.c_str()), 20);

    run_user_setup(
        [&](TDialog& d) {
            more(d);
            owl::click(d, IDOK);
        },
        [&](TDialog& d) {
            level = owl::text(d, 102);
            check = owl::check_state(d, 103);
            owl::type_text(d, 101, "chief");
            owl::click(d, IDOK);
        });
    EXPECT_EQ(level, "Production");
    EXPECT_EQ(check, BF_UNCHECKED);
    EXPECT_EQ(login("supervisor", "boss"), 0);
    EXPECT_EQ(login("supervisor", "chief"), 100);
    EXPECT_EQ(record("KORVANE", "KORVANE"), (Row{"KORVANE", "20", "0"}));

    // Escape writes nothing; an emptied password edit sets an empty password.
    auto before = records("KORVANE");
    run_user_setup(
        [&](TDialog& d) {
            more(d);
            owl::press_key(d, Qt::Key_Escape);
        },
        [&](TDialog& d) {
            owl::type_text(d, 101, "other");
            owl::click(d, 103);
            owl::press_key(d, Qt::Key_Escape);
        });
    EXPECT_EQ(records("KORVANE"), before);
    run_user_setup(
        [&](TDialog& d) {
            more(d);
            owl::press_key(d, Qt::Key_Escape);
        },
        [&](TDialog& d) {
            owl::type_text(d, 101, "");  // selects the placeholder
            owl::press_key(d, Qt::Key_Backspace);
            owl::click(d, IDOK);
        });
    EXPECT_EQ(login("supervisor", ""), 100);
}

// Without any record in KORVANE: "Login required" checked, the box shows
// "0" (no level name), OK stores code 0 and a supervisor with an empty
// password.
TEST_F(Dialogs, LoginSetupWithoutRecords) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_table("PWORD", {});
    make_table("KORVANE", {});
    std::string password = "?", level = "?";
    int check = -1;
    run_user_setup(
        [&](TDialog& d) {
            more(d);
            owl::press_key(d, Qt::Key_Escape);
        },
        [&](TDialog& d) {
            password = owl::text(d, 101);
            level = owl::text(d, 102);
            check = owl::check_state(d, 103);
            owl::click(d, IDOK);
        });
    EXPECT_EQ(password, "");
    EXPECT_EQ(level, "(none)");
    EXPECT_EQ(check, BF_CHECKED);
    EXPECT_EQ(record("KORVANE", "KORVANE"), (Row{"KORVANE", "0", "1"}));
    EXPECT_TRUE(is_hash_of(record("KORVANE", "SUPERVISOR").password, ""));
    EXPECT_EQ(record("KORVANE", "SUPERVISOR").level, "100");
}

// A user kept in the clear by an older installation: the list and the
// edit show the placeholder; saving it unchanged stores its hash.
TEST_F(Dialogs, OlderPasswordsInTheClearAreHashedWhenSaved) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_table("PWORD", {{"ANNA", "rose", "30"}});
    make_table("KORVANE", {{"SUPERVISOR", "boss", "100"}, {"KORVANE", "0", "1"}});
    std::vector<std::string> list;
    std::string shown;
    run_user_setup(
        [&](TDialog& d) {
            list = owl::lines(d, 202);
            owl::double_click_line(d, 202, 0);
            shown = owl::text(d, 104);
            owl::click(d, 106);
            more(d);
            owl::click(d, IDOK);
        },
        [&](TDialog& d) { owl::click(d, IDOK); });
    EXPECT_EQ(list, std::vector<std::string>{"ANNA\t********\tDesign"});
    EXPECT_EQ(shown, "********");
    EXPECT_TRUE(is_hash_of(record("PWORD", "ANNA").password, "ROSE"));
    EXPECT_TRUE(is_hash_of(record("KORVANE", "SUPERVISOR").password, "BOSS"));
    EXPECT_EQ(login("anna", "rose"), 30);
    EXPECT_EQ(login("supervisor", "boss"), 100);
}

// A Password field too narrow for a hash: the password is refused with a
// message, not stored cut.
TEST_F(Dialogs, NarrowPasswordFieldRefusesToSave) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    make_table("PWORD", {{"ANNA", "ROSE", "30"}}, {"User", "Password", "Level"}, {"A20", "A20", "A5"});
    run_user_setup([&](TDialog& d) {
        save(d, "anna", "tulip", 3);
        owl::click(d, IDOK);
    });
    ASSERT_FALSE(boxes_.empty());
    EXPECT_NE(boxes_[0].find("cannot hold a password hash"), std::string::npos) << boxes_[0];
    EXPECT_EQ(records("PWORD"), std::vector<Row>{(Row{"ANNA", "ROSE", "30"})});
}

TEST_F(Dialogs, SpecialCharactersInNamesAndPasswords) {
    const std::vector<std::pair<std::string, std::string>> users = {
        {"o'neil", "a\"b'c"}, {"x;drop table", "pct%_*"}, {"müller", "äöüß"}, {"50%", "; --"}};
    run_user_setup([&](TDialog& d) {
        for (const auto& [name, password] : users)
            save(d, name, password, 2);
        owl::click(d, IDOK);
    });
    EXPECT_EQ(records("PWORD").size(), users.size());
    for (const auto& [name, password] : users)
        EXPECT_EQ(login(name, password), 20) << name;
    EXPECT_EQ(login("müller", "ÄÖÜ"), 0);
}

// After passwords have been set through the dialogs, no file of the
// directory holds any of them in the clear.
TEST_F(Dialogs, NoPasswordInAnyFile) {
    const std::vector<std::string> secrets = {"QUOKKAZEBRA7", "WALRUSPLUM", "TAPIRVIOLET"};
    std::map<std::string, std::string> while_open;  // with both tables open, write-ahead logs included
    run_user_setup(
        [&](TDialog& d) {
            save(d, "anna", secrets[0], 3);
            save(d, "ben", secrets[1], 5);
            save(d, "ben", "WALRUSPLUMX", 5);
            more(d);
            owl::click(d, IDOK);
        },
        [&](TDialog& d) {
            owl::type_text(d, 101, secrets[2]);
            owl::click(d, IDOK);
            while_open = files_in_dir();
        });
    EXPECT_EQ(login("ben", "walrusplumx"), 100);
    EXPECT_EQ(login("supervisor", secrets[2]), 100);
    auto files = files_in_dir();
    EXPECT_GE(files.size(), 2u);
    for (const auto& [file, bytes] : while_open)
        files["open " + file] = bytes;
    for (const auto& [file, bytes] : files)
        for (const std::string& s : secrets) {
            EXPECT_EQ(bytes.find(s), std::string::npos) << s << " in " << file;
            std::string lower = s;
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            EXPECT_EQ(bytes.find(lower), std::string::npos) << lower << " in " << file;
        }
}

// Pictures of the three dialogs for a person to check (written to the
// build tree; docs/ keeps copies).
TEST_F(Dialogs, Screenshots) {
    const fs::path out = fs::path(TARVELLO_BINARY_DIR) / "docs";
    fs::create_directories(out);
    bool users_shot = false, setup_shot = false, login_shot = false;
    run_user_setup(
        [&](TDialog& d) {
            save(d, "anna", "rose", 3);
            save(d, "ben", "oak", 1);
            save(d, "supervisor2", "x", 5);
            owl::double_click_line(d, 202, 0);
            users_shot = owl::save_screenshot(d, out / "login-users-dialog.png");
            more(d);
            owl::press_key(d, Qt::Key_Escape);
        },
        [&](TDialog& d) {
            owl::choose_line(d, 102, 1);
            setup_shot = owl::save_screenshot(d, out / "login-setup-dialog.png");
            owl::press_key(d, Qt::Key_Escape);
        });
    std::string hook_file = "login-442-login-dialog.png";
    owl::ScopedModalHook hook([&](TDialog& d) {
        owl::type_text(d, 103, "anna");
        owl::type_text(d, 104, "rose");
        login_shot = owl::save_screenshot(d, out / hook_file);
        owl::click(d, IDCANCEL);
    });
    char name[20];
    _DLLLogin(nullptr, name, dir_.c_str(), 0);
    EXPECT_TRUE(login_shot);
    // LOGIN's dialog from the German language pack.
    fs::copy_file(fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang" / "LNG_GER.DLL",
                  root_ / "system" / "RESPACK.DLL");
    win::respack_unload();
    login_shot = false;
    hook_file = "login-442-login-dialog-ger.png";
    _DLLLogin(nullptr, name, dir_.c_str(), 1);
    EXPECT_TRUE(users_shot);
    EXPECT_TRUE(setup_shot);
    EXPECT_TRUE(login_shot);
}

}  // namespace
}  // namespace login_test
