// The start-up order, the login that admits level 100 only, the settings
// of the directories, the menu commands and F1.
#include "fixture.h"

#include "about.h"
#include "messages.h"
#include "settings.h"
#include "setupapp.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/running.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>

#include <functional>

#include <sys/wait.h>
#include <unistd.h>

namespace admtool_test {
namespace {

using admtool::run_admtool;

// Each test drives the whole program through Run: a faked login returns a chosen level, and a
// callback acts on the main window once the message loop runs. The results are then read from the
// fixture's records: boxes_ for message boxes, calls_ for the login, user and log calls, help_ for
// help requests. These records grow with every Run, so a test that calls Run repeatedly clears
// them in between.
class StartupTest : public AdmTest {
protected:
    // Runs the program with the login answering level; while its message
    // loop runs, ready is called with the main window.
    int Run(int level, std::function<void(TWindow&)> ready = {}) {
        // Reset for each call, because a refused start never reaches the hook and would otherwise
        // keep the true of an earlier run.
        ran_ready_ = false;
        owl::set_application_hook([this, ready](TApplication& app) {
            ran_ready_ = true;
            // MainWindow is read inside the hook, when the program has created it; the callback
            // may be empty when a test only needs the exit code.
            if (ready) ready(*static_cast<TWindow*>(app.MainWindow));
        });
        return run_admtool(fake(level));
    }
    bool ran_ready_ = false;
};

// Checks both the text and the return value, since the two are independent: a text is written even
// when the result is -1.
TEST_F(StartupTest, LoadMessageTextGivesTheTableAndBuiltInTexts) {
    struct Case {
        unsigned id;
        int size;
        const char* text;
        int result;
    };
    // With size 9, "Tarvello setup" keeps 8 characters and the closing zero. The id 70000 is above
    // 65535, the largest 16-bit number, and must be answered as unknown like 6.
    const Case cases[] = {
        {0, 30, "Error", 0},
        {3, 30, "File copy error", 0},
        {21, 50, "Access denied; Supervisor privileges required!", 0},
        {42, 70, "Changes will take effect when you load Tarvello next time", 0},
        {43, 30, "Tarvello setup", 0},
        {43, 9, "Tarvello", 0},          // cut to size - 1
        {6, 30, "Unknown message", -1},  // not in the table
        {70000, 30, "Unknown message", -1},
    };
    for (const Case& c : cases) {
        char buf[128];
        EXPECT_EQ(admtool::LoadMessageText(buf, c.id, c.size, admtool::program_module()), c.result) << c.id;
        EXPECT_STREQ(buf, c.text) << c.id;
    }
    // A module without the table: the built-in texts.
    TModule empty("Empty", static_cast<const win::Module*>(nullptr));
    // The built-in texts differ from the table's, for example "Error copying file!" against "File
    // copy error" for id 3, so a mix-up would show. Id 43 has no built-in text.
    const std::pair<unsigned, const char*> built_in[] = {{0, "Error"},
                                                         {1, "Error opening file!"},
                                                         {2, "Error creating file!"},
                                                         {3, "Error copying file!"},
                                                         {43, "Unknown message"}};
    for (const auto& [id, text] : built_in) {
        char buf[30];
        // The result is -1 even where a built-in text fits the id: it says that the module's table
        // did not give the text.
        EXPECT_EQ(admtool::LoadMessageText(buf, id, sizeof buf, &empty), -1);
        EXPECT_STREQ(buf, text);
    }
    // A size of 1 has room for the closing zero only. The 'x' put there first proves that the zero
    // is really written.
    char tiny[1] = {'x'};
    admtool::LoadMessageText(tiny, 0, 1, &empty);
    EXPECT_EQ(tiny[0], '\0');
}

TEST_F(StartupTest, RefusedWhileTheLabelApplicationRuns) {
    // The label application: another process holding the lock.
    int ready[2], stop[2];
    // Two pipes keep the processes in step: on ready the child reports whether it got the lock, on
    // stop it waits until the parent is done.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(stop), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lock object lives in this block, and the blocking read below keeps the child, and so
        // the lock, alive while the parent runs the program.
        auto lock = win::RunningLock::acquire();
        char c = lock ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(stop[0], &c, 1);
        // _exit ends the child without the exit handlers and buffered output it inherited from the
        // test process.
        _exit(0);
    }
    char c = 0;
    // Waits for the child's answer; without it Run could start before the lock is taken.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    // The result is only stored here. The child is released and reaped first, and the checks
    // follow.
    int result = Run(100);
    (void)!write(stop[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {ready[0], ready[1], stop[0], stop[1]})
        close(fd);
    EXPECT_EQ(result, admtool::kExitTarvelloRunning);
    EXPECT_FALSE(ran_ready_);
    // Not even the login is called, so the check for the running application comes before it.
    EXPECT_TRUE(calls_.empty()) << "nothing else is done";
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Warning");
    EXPECT_EQ(boxes_[0].text, "Close Tarvello first!");
    EXPECT_EQ(boxes_[0].parent, nullptr);
    // The mask picks the icon bits out of the flags, leaving the button bits unchecked.
    EXPECT_EQ(boxes_[0].flags & win::MB_ICONMASK, win::MB_ICONEXCLAMATION);
}

TEST_F(StartupTest, EngineStartFailureIsShownAndTheLoginFollows) {
    // Occupies the engine in this process, so that the program's own start fails.
    ASSERT_EQ(engine::start("someone else", 2), 0);  // a second start fails
    EXPECT_EQ(Run(100), 0);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_[0].caption, "Error");
    EXPECT_EQ(boxes_[0].text, "Paradox initialization error; probably SHARE not loaded");
    // Compared whole, without a mask: this box has an OK button and no icon.
    EXPECT_EQ(boxes_[0].flags, win::MB_OK);
    EXPECT_EQ(boxes_[0].parent, nullptr);
    // The failure does not end the program: the login still follows, and level 100 still gets in.
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].what, "login");
    EXPECT_TRUE(ran_ready_);
}

TEST_F(StartupTest, OnlyLevel100IsAdmitted) {
    // -1 cancelled, -2 no login table, 0 wrong login (asked three times in
    // all), 40 a lower level.
    for (int level : {-1, -2, 0, 1, 40, 99, 101}) {
        boxes_.clear();
        calls_.clear();
        EXPECT_EQ(Run(level), admtool::kExitAccessDenied) << level;
        EXPECT_FALSE(ran_ready_) << level;
        // Only 0 is asked again. Its three tries give three boxes: "Wrong user name" after the
        // first and second, "Access denied" after the last. For the other levels tries is 1 and
        // the loop below does not run.
        const size_t tries = level == 0 ? 3 : 1;
        ASSERT_EQ(boxes_.size(), tries) << level;
        for (size_t i = 0; i + 1 < tries; ++i)
            EXPECT_EQ(boxes_[i].text, "Wrong user name or password. Please try again.");
        EXPECT_EQ(boxes_.back().caption, "Message");
        EXPECT_EQ(boxes_.back().text, "Access denied; Supervisor privileges required!");
        // The main window therefore exists before the login is asked, even though a refused user
        // never gets its message loop.
        EXPECT_NE(boxes_.back().parent, nullptr) << "owned by the main window";
        ASSERT_EQ(calls_.size(), tries);
        EXPECT_TRUE(calls_[0].owned_by_main_window);
    }
    // Drops the box left by level 101, so that the admitted run can be checked for having none.
    boxes_.clear();
    std::string caption;
    EXPECT_EQ(Run(100, [&](TWindow& w) { caption = w.HWindow->windowTitle().toStdString(); }), 0);
    EXPECT_TRUE(ran_ready_);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(caption, "Tarvello setup");
}

TEST_F(StartupTest, DirectoriesFromThePathSettings) {
    // The current directory is the expected fallback wherever SYSTEM gives no directory.
    const std::string cwd = fs::current_path().string();
    const std::string sys = sysdir_.string();
    // A directory longer than 79 characters is used whole.
    const std::string long_dir = (root_ / std::string(90, 'd')).string();
    // One set of PATH keys and the directories expected from it. The setup value includes /RUNLOG,
    // while browse is only the directory, since the browser gets two tables from it.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> path;  // PATH keys; "" removes
        std::string login, users, setup, browse;
    };
    // LOGIN moves only the login and LOG only the browsing; users and log setup stay with SYSTEM.
    // "none" counts as not set in either case of letters, and the closing slash of /srv/log/ is
    // dropped before /RUNLOG is added.
    const Case cases[] = {
        {"nothing set", {}, cwd, cwd, cwd + "/RUNLOG", cwd},
        {"none everywhere", {{"SYSTEM", "none"}, {"LOGIN", "NONE"}, {"LOG", "none"}}, cwd, cwd, cwd + "/RUNLOG", cwd},
        {"system only", {{"SYSTEM", sys}}, sys, sys, sys + "/RUNLOG", sys},
        {"login elsewhere", {{"SYSTEM", sys}, {"LOGIN", "/srv/login"}}, "/srv/login", sys, sys + "/RUNLOG", sys},
        {"log elsewhere", {{"SYSTEM", sys}, {"LOG", "/srv/log/"}}, sys, sys, sys + "/RUNLOG", "/srv/log"},
        {"long system directory", {{"SYSTEM", long_dir}}, long_dir, long_dir, long_dir + "/RUNLOG", long_dir},
        {"empty value", {{"SYSTEM", ""}}, cwd, cwd, cwd + "/RUNLOG", cwd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without the keys of the one before; removing a file that does not exist
        // is no error.
        fs::remove(windir_ / "KORVANE.INI");
        for (const auto& [key, value] : c.path)
            ini("PATH", key, value.c_str());
        calls_.clear();
        EXPECT_EQ(Run(100,
                      [](TWindow& w) {
                          // The order of these commands fixes the order in calls_: the login is
                          // entry 0, and users, setup and browse follow as 1 to 3.
                          for (int id : {admtool::kCmUsers, admtool::kCmLogSetup, admtool::kCmLogEdit})
                              EXPECT_TRUE(owl::choose_menu_item(w, id)) << id;
                      }),
                  0);
        ASSERT_EQ(calls_.size(), 4u);
        EXPECT_EQ(calls_[0].what, "login");
        EXPECT_EQ(calls_[0].a, c.login);
        EXPECT_EQ(calls_[1].what, "users");
        EXPECT_EQ(calls_[1].a, c.users);
        EXPECT_EQ(calls_[2].what, "setup_log");
        EXPECT_EQ(calls_[2].a, c.setup);
        EXPECT_EQ(calls_[3].what, "browse_log");
        std::string browse = c.browse;
        // Both log tables come from the same directory, RUNLOG as the first argument and VARLOG as
        // the second.
        EXPECT_EQ(calls_[3].a, browse + "/RUNLOG");
        EXPECT_EQ(calls_[3].b, browse + "/VARLOG");
        for (const Call& call : calls_)
            EXPECT_TRUE(call.owned_by_main_window) << call.what;
    }
}

TEST_F(StartupTest, BinaryOrMissingIniCountsAsNothingSet) {
    // The length is passed because the text begins with a zero byte; without it the string would
    // be empty and the file with it.
    write_file(windir_ / "KORVANE.INI", std::string("\x00\xff[PATH\x00SYSTEM=\x01\n\xfe", 14));
    EXPECT_EQ(Run(100), 0);
    ASSERT_EQ(calls_.size(), 1u);
    // Unreadable settings must not stop the start: the login gets the current directory, and the
    // language is English.
    EXPECT_EQ(calls_[0].a, fs::current_path().string());
    EXPECT_EQ(admtool::current_language(), "English");
}

TEST_F(StartupTest, MenuHelpAboutAndF1) {
    std::vector<std::string> menu;
    bool help_right = false;
    EXPECT_EQ(Run(100,
                  [&](TWindow& w) {
                      auto* main = qobject_cast<QMainWindow*>(w.HWindow);
                      for (QAction* a : main->menuBar()->actions())
                          menu.push_back(a->text().toStdString());
                      // Help sits in a menu bar of its own, set as the corner widget of the main
                      // one, so it is looked up apart and is missing from the menu list checked
                      // below.
                      auto* corner = qobject_cast<QMenuBar*>(main->menuBar()->cornerWidget(Qt::TopRightCorner));
                      help_right = corner && !corner->actions().isEmpty() && corner->actions()[0]->text() == "&Help";
                      EXPECT_FALSE(w.HWindow->windowIcon().isNull());
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmHelpIndex));
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmUsingHelp));
                      EXPECT_TRUE(owl::press_key(w, Qt::Key_F1));
                      // F2 must leave no trace in help_, which is why three help calls are
                      // expected after four requests and keys.
                      EXPECT_TRUE(owl::press_key(w, Qt::Key_F2));  // default handling: nothing
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmAbout));
                      auto* status = main->findChild<QLabel*>("status");
                      // A failed ASSERT leaves only this lambda; the checks after Run are still
                      // made.
                      ASSERT_NE(status, nullptr);
                      EXPECT_NE(status->text().toStdString().find("Logged in as SUPERVISOR"), std::string::npos);
                      // Ctrl held, then Q.
                      QPointer<QWidget> focus = w.HWindow->focusWidget() ? w.HWindow->focusWidget() : w.HWindow;
                      // The Ctrl key is sent as its own press before Q and its own release after,
                      // as a keyboard would do, so code that watches Ctrl itself also runs.
                      QKeyEvent ctrl_down(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
                      QCoreApplication::sendEvent(focus, &ctrl_down);
                      EXPECT_TRUE(owl::press_key(w, Qt::Key_Q, Qt::ControlModifier));
                      QKeyEvent ctrl_up(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
                      if (focus) QCoreApplication::sendEvent(focus, &ctrl_up);
                      // HWindow is cleared on closing while the TWindow object can still be read
                      // here.
                      EXPECT_EQ(w.HWindow, nullptr) << "Ctrl+Q closes the main window";
                  }),
              0);
    EXPECT_EQ(menu, (std::vector<std::string>{"&Program", "&Users", "Log &file", "&Language"}));
    EXPECT_TRUE(help_right) << "the Help popup stands at the right end of the menu bar";
    ASSERT_EQ(help_.size(), 3u);
    for (const win::HelpCall& h : help_) {
        EXPECT_EQ(h.file, "KORVANE.HLP");
        EXPECT_EQ(h.data, 0u);
    }
    // The index, "Using help" at its own section, F1 the index.
    EXPECT_EQ(help_[0].command, win::HELP_INDEX);
    EXPECT_EQ(help_[1].command, win::HELP_HELPONHELP);
    EXPECT_EQ(help_[2].command, win::HELP_INDEX);
    // The about text comes as a message box, so it is found in boxes_ and not through a modal
    // hook.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "About Tarvello setup");
    EXPECT_NE(boxes_[0].text.find("Version " ADMTOOL_VERSION), std::string::npos) << boxes_[0].text;
}

// Program, Quit closes the program as Ctrl+Q does.
TEST_F(StartupTest, QuitInTheMenuEndsTheProgram) {
    EXPECT_EQ(Run(100,
                  [&](TWindow& w) {
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmQuit));
                      // The window is already gone when the menu command returns, before Run
                      // itself comes back with 0.
                      EXPECT_EQ(w.HWindow, nullptr);
                  }),
              0);
}

TEST_F(StartupTest, LanguageCommandOpensDialog444AndF1ActsAsItsHelp) {
    std::vector<int> dialogs;
    const fs::path shots = fs::path(TARVELLO_BINARY_DIR) / "admtool" / "screenshots";
    fs::create_directories(shots);
    // The hook runs while the language dialog is open: it notes the dialog's number, presses F1
    // and cancels, so no language gets chosen.
    owl::set_modal_hook([&](TDialog& d) {
        dialogs.push_back(d.Resource().number());
        EXPECT_TRUE(owl::save_screenshot(d, shots / "offscreen-444-language.png"));
        EXPECT_TRUE(owl::press_key(d, Qt::Key_F1));
        owl::click(d, IDCANCEL);
    });
    EXPECT_EQ(Run(100,
                  [&](TWindow& w) {
                      EXPECT_TRUE(owl::save_screenshot(w, shots / "offscreen-main-window.png"));
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmLanguage));
                  }),
              0);
    EXPECT_EQ(dialogs, std::vector<int>{444});
    // Exactly one call, of the context kind: inside the dialog F1 asks for the topic with the
    // dialog's number, 444, where in the main window it opens the index.
    ASSERT_EQ(help_.size(), 1u);
    EXPECT_EQ(help_[0].command, win::HELP_CONTEXT);
    EXPECT_EQ(help_[0].data, 444u);
}

TEST_F(StartupTest, LanguageCommandRefusedWhileTheLabelApplicationRuns) {
    std::vector<int> dialogs;
    // Only records a dialog that opens; the test expects that this never happens.
    owl::set_modal_hook([&](TDialog& d) { dialogs.push_back(d.Resource().number()); });
    // Declared outside the callback so that the lock is still held when the command runs and until
    // the test ends.
    std::unique_ptr<win::RunningLock> lock;
    EXPECT_EQ(Run(100,
                  [&](TWindow& w) {
                      // Taken only after the start, since a lock held earlier would make the
                      // program refuse to start at all.
                      lock = win::RunningLock::acquire();  // started after the program
                      EXPECT_TRUE(owl::choose_menu_item(w, admtool::kCmLanguage));
                  }),
              0);
    // The command checks for the running application before it opens the dialog. Only the command
    // is refused: the program goes on and ends with 0.
    EXPECT_TRUE(dialogs.empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Close Tarvello first!");
    EXPECT_EQ(boxes_[0].parent, nullptr);
}

}  // namespace
}  // namespace admtool_test
