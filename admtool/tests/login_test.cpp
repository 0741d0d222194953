// The program with the real login library: the supervisor and a user of
// level 100 come in, a wrong login or a cancel ends the program, the Users
// command opens the user administration on the system directory.
#include "fixture.h"

#include "setupapp.h"

#include <tarvello/login/setup.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/respack.h>

#include <QLabel>
#include <QWidget>

#include <QtCore/qnamespace.h>

#include <functional>
#include <map>

namespace admtool_test {
namespace {

constexpr int kSupervisionLine = 5;  // the level box lists the codes 1, 10, 20, 30, 40, 100

class LoginTest : public AdmTest {
protected:
    void SetUp() override {
        AdmTest::SetUp();
        ini("PATH", "SYSTEM", sysdir_.c_str());
        ASSERT_EQ(login::create_system_tables(sysdir_.string(), "Secret"), 0);
    }

    // Runs the program; the login dialog gets name and password (cancelled
    // when name is nullptr); other dialogs, by resource, run their actions.
    // ready runs while the main window waits for commands.
    int Run(const char* name, const char* password, std::function<void(TWindow&)> ready = {},
            std::map<std::string, std::function<void(TDialog&)>> dialogs = {}) {
        logins_ = 0;
        owl::set_modal_hook([=, this](TDialog& d) {
            std::string id = d.Resource().to_string();
            seen_.push_back(id);
            if (id == "442") {
                ++logins_;
                if (!name) {
                    owl::click(d, IDCANCEL);
                    return;
                }
                EXPECT_TRUE(owl::type_text(d, 103, name));
                EXPECT_TRUE(owl::type_text(d, 104, password));
                EXPECT_TRUE(owl::click(d, IDOK));
                return;
            }
            auto it = dialogs.find(id);
            if (it != dialogs.end()) it->second(d);
        });
        ready_ran_ = false;
        owl::set_application_hook([this, ready](TApplication& app) {
            ready_ran_ = true;
            if (ready) ready(*static_cast<TWindow*>(app.MainWindow));
        });
        return admtool::run_admtool(admtool::library_services());
    }

    bool denied() const {
        return !ready_ran_ && boxes_.size() == 1 && boxes_[0].text == "Access denied; Supervisor privileges required!";
    }

    int logins_ = 0;
    bool ready_ran_ = false;
    std::vector<std::string> seen_;
};

TEST_F(LoginTest, TheSupervisorIsAdmittedWithThePasswordInAnyCase) {
    EXPECT_EQ(Run("supervisor", "secret"), 0);
    EXPECT_EQ(logins_, 1);
    EXPECT_TRUE(ready_ran_);
    EXPECT_TRUE(boxes_.empty());
}

// A wrong login may be tried again, three times in all; a cancel ends the
// program at once.
TEST_F(LoginTest, AWrongLoginMayBeTriedAgainACancelEndsTheProgram) {
    const std::string again = "Wrong user name or password. Please try again.";
    auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& b : boxes_)
            out.push_back(b.text);
        return out;
    };
    const std::string denied_text = "Access denied; Supervisor privileges required!";
    EXPECT_EQ(Run("SUPERVISOR", "wrong"), admtool::kExitAccessDenied);
    EXPECT_EQ(logins_, 3);
    EXPECT_FALSE(ready_ran_);
    EXPECT_EQ(texts(), (std::vector<std::string>{again, again, denied_text}));
    boxes_.clear();
    EXPECT_EQ(Run("NOBODY", "secret"), admtool::kExitAccessDenied);
    EXPECT_EQ(logins_, 3);
    boxes_.clear();
    EXPECT_EQ(Run(nullptr, nullptr), admtool::kExitAccessDenied);
    EXPECT_EQ(logins_, 1);
    EXPECT_TRUE(denied());

    // The second try with the right password comes in.
    boxes_.clear();
    int tries = 0;
    owl::set_modal_hook([&](TDialog& d) {
        if (d.Resource().to_string() != "442") return;
        EXPECT_TRUE(owl::type_text(d, 103, "supervisor"));
        EXPECT_TRUE(owl::type_text(d, 104, ++tries == 1 ? "wrong" : "secret"));
        owl::click(d, IDOK);
    });
    owl::set_application_hook([&](TApplication&) { ready_ran_ = true; });
    ready_ran_ = false;
    EXPECT_EQ(admtool::run_admtool(admtool::library_services()), 0);
    EXPECT_EQ(tries, 2);
    EXPECT_TRUE(ready_ran_);
    EXPECT_EQ(texts(), std::vector<std::string>{again});
}

// With the German pack installed the program, its messages and the user
// administration speak German.
TEST_F(LoginTest, WithTheGermanPackTheProgramSpeaksGerman) {
    fs::copy_file(fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang" / "LNG_GER.DLL", sysdir_ / "RESPACK.DLL");
    win::respack_unload();
    EXPECT_EQ(Run("SUPERVISOR", "wrong"), admtool::kExitAccessDenied);
    ASSERT_EQ(boxes_.size(), 3u);
    EXPECT_EQ(boxes_[0].text, "Falscher Benutzername oder falsches Kennwort. Bitte noch einmal versuchen.");
    EXPECT_EQ(boxes_[2].text, "Zugriff verweigert; nur für Supervisor!");
    EXPECT_EQ(boxes_[2].caption, "Meldung");
    boxes_.clear();
    std::string caption, title;
    EXPECT_EQ(Run("SUPERVISOR", "SECRET",
                  [&](TWindow& w) {
                      title = w.HWindow->windowTitle().toStdString();
                      auto* status = w.HWindow->findChild<QLabel*>("status");
                      ASSERT_NE(status, nullptr);
                      EXPECT_EQ(
                          status->text().toStdString().rfind("Angemeldet als SUPERVISOR\n\nSystemverzeichnis: ", 0),
                          0u);
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmUsers));
                  },
                  {{"USERS_DLG",
                    [&](TDialog& d) {
                        caption = d.HWindow->windowTitle().toStdString();
                        EXPECT_EQ(owl::text(d, 107), "&Löschen");
                        owl::click(d, IDCANCEL);
                    }}}),
              0);
    EXPECT_EQ(title, "Tarvello-Einrichtung");
    EXPECT_EQ(caption, "Tarvello-Benutzerverwaltung");
    win::respack_unload();
}

TEST_F(LoginTest, NoLoginTablesAdmitNobody) {
    ini("PATH", "LOGIN", (root_ / "empty").c_str());
    fs::create_directories(root_ / "empty");
    EXPECT_EQ(Run("SUPERVISOR", "SECRET"), admtool::kExitAccessDenied);
    EXPECT_FALSE(ready_ran_);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back().text, "Access denied; Supervisor privileges required!");
}

// Users: a user added with the level Supervision is then admitted, one
// with a lower level is not.
TEST_F(LoginTest, AUserGivenSupervisionIsAdmitted) {
    const fs::path shots = fs::path(TARVELLO_BINARY_DIR) / "admtool" / "screenshots";
    fs::create_directories(shots);
    auto add_user = [&](const char* name, const char* password, int level_line) {
        return [=](TDialog& d) {
            EXPECT_TRUE(owl::type_text(d, 103, name));
            EXPECT_TRUE(owl::type_text(d, 104, password));
            EXPECT_TRUE(owl::choose_line(d, 102, level_line));
            EXPECT_TRUE(owl::click(d, 106));
            owl::save_screenshot(d, shots / "offscreen-users.png");
            EXPECT_TRUE(owl::click(d, IDOK));
        };
    };
    EXPECT_EQ(Run("SUPERVISOR", "SECRET", [](TWindow& w) { EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmUsers)); },
                  {{"USERS_DLG", add_user("ANNA", "pw1", kSupervisionLine)}}),
              0);
    EXPECT_EQ(seen_, (std::vector<std::string>{"442", "USERS_DLG"}));
    EXPECT_EQ(Run("anna", "PW1"), 0);
    EXPECT_TRUE(ready_ran_);

    EXPECT_EQ(Run("SUPERVISOR", "SECRET", [](TWindow& w) { EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmUsers)); },
                  {{"USERS_DLG", add_user("BERT", "pw2", kSupervisionLine - 1)}}),
              0);
    boxes_.clear();
    EXPECT_EQ(Run("BERT", "PW2"), admtool::kExitAccessDenied);
    EXPECT_TRUE(denied());
}

// F1 in the login dialog, which the main window owns, acts as its Help.
TEST_F(LoginTest, F1InTheLoginDialogActsAsItsHelp) {
    owl::set_modal_hook([](TDialog& d) {
        EXPECT_TRUE(owl::press_key(d, Qt::Key_F1));
        owl::click(d, IDCANCEL);
    });
    EXPECT_EQ(admtool::run_admtool(admtool::library_services()), admtool::kExitAccessDenied);
    ASSERT_EQ(help_.size(), 1u);
    EXPECT_EQ(help_[0].command, win::HELP_CONTEXT);
    EXPECT_EQ(help_[0].data, 442u);
}

#if ADMTOOL_HAS_LOG_DIALOGS
// Every menu command opens its dialog, owned by the main window, so that F1
// in it acts as its Help button; the log setup changes KORVANE.INI.
TEST_F(LoginTest, EachMenuCommandOpensItsDialogAndF1ActsAsItsHelp) {
    const fs::path shots = fs::path(TARVELLO_BINARY_DIR) / "admtool" / "screenshots";
    auto f1_then = [&](int end) {
        return [=](TDialog& d) {
            EXPECT_TRUE(owl::press_key(d, Qt::Key_F1));
            owl::click(d, end);
        };
    };
    auto log_setup = [&](TDialog& d) {
        owl::save_screenshot(d, shots / "offscreen-log-setup.png");
        EXPECT_TRUE(owl::press_key(d, Qt::Key_F1));
        EXPECT_TRUE(owl::click(d, 101));  // Log file enabled
        EXPECT_TRUE(owl::click(d, 104));  // None
        EXPECT_TRUE(owl::click(d, IDOK));
    };
    EXPECT_EQ(
        Run("SUPERVISOR", "SECRET",
            [](TWindow& w) {
                for (int id : {admtool::kCmUsers, admtool::kCmLogSetup, admtool::kCmLogEdit, admtool::kCmLanguage})
                    EXPECT_TRUE(owl::choose_menu_item(w, id)) << id;
            },
            {{"USERS_DLG", f1_then(IDOK)},
             {"DLG_LOGSETUP", log_setup},
             {"RUNLOGDLG", f1_then(IDCANCEL)},
             {"444", f1_then(IDCANCEL)}}),
        0);
    EXPECT_EQ(seen_, (std::vector<std::string>{"442", "USERS_DLG", "DLG_LOGSETUP", "RUNLOGDLG", "444"}));
    std::vector<unsigned long> contexts;
    for (const win::HelpCall& h : help_)
        if (h.command == win::HELP_CONTEXT) contexts.push_back(h.data);
    EXPECT_EQ(contexts, (std::vector<unsigned long>{437, 441, 436, 444}));
    EXPECT_EQ(ini_value("LogFile", "State"), "On");
    EXPECT_EQ(ini_value("LogFile", "Variable Trace Mode"), "0");
    // The browser made the print log of the log directory (the system
    // directory here).
    EXPECT_TRUE(fs::exists(sysdir_ / "RUNLOG.db"));
}
#endif

}  // namespace
}  // namespace admtool_test
