// The setup dialog "Log File Setup", run offscreen through the modal hook:
// what it shows for the settings in the file, what OK writes, Cancel and
// Help.
#include "fixture.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/qtapp.h>

#include <functional>

using namespace runlog_test;

namespace {

// Control ids, in the order Run reports their states. The radio buttons do not follow the number
// stored as "Variable Trace Mode": kAll stands for 1, kSelected for 2 and kNone for 0.
constexpr int kEnabled = 101, kAll = 102, kSelected = 103, kNone = 104;

class SetupTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        // A skip inside LogTest::SetUp ends that function alone, so it has to be asked for here
        // before going on.
        if (IsSkipped()) return;
        win::ensure_application();
    }
    void TearDown() override {
        // Run's hook captures its locals by reference, and those are gone once Run returns; the
        // empty hooks keep a later dialog or Help call from reaching them.
        owl::set_modal_hook({});
        win::set_help_hook({});
        LogTest::TearDown();
    }
    void write(const char* key, const char* value) {
        ASSERT_TRUE(win::WritePrivateProfileString("LogFile", key, value, "KORVANE.INI"));
    }
    std::string value(const char* key) {
        // The default "<missing>" tells a key that was never written from one that holds an empty
        // text.
        char buf[64];
        win::GetPrivateProfileString("LogFile", key, "<missing>", buf, sizeof buf, "KORVANE.INI");
        return buf;
    }
    // Runs the dialog with `act` inside it; the dialog's check states as it
    // opened: enabled, all, selected, none.
    std::vector<int> Run(std::function<void(TDialog&)> act) {
        std::vector<int> seen;
        bool ran = false;
        owl::set_modal_hook([&](TDialog& d) {
            ran = true;
            EXPECT_EQ(d.GetCaption(), "Log File Setup");
            // The states are taken before act runs, so its clicks do not show up in the result.
            for (int id : {kEnabled, kAll, kSelected, kNone})
                seen.push_back(owl::check_state(d, id));
            act(d);
        });
        // The answer is 0 after Cancel as well as after OK; the tests tell the two apart by the
        // settings file.
        EXPECT_EQ(_Setup_log_file("RUNLOG", nullptr), 0);
        EXPECT_TRUE(ran);
        return seen;
    }
};

TEST_F(SetupTest, WithoutASectionTheLogIsOffAndSelectedOnlyIsChosen) {
    EXPECT_EQ(Run([](TDialog& d) { owl::click(d, IDOK); }), (std::vector<int>{0, 0, 1, 0}));
    EXPECT_EQ(value("State"), "Off");
    EXPECT_EQ(value("Variable Trace Mode"), "2");
}

TEST_F(SetupTest, WhatTheFileSaysIsShownAndOkWritesTheChoice) {
    struct Case {
        const char* state;
        const char* mode;
        std::vector<int> shown;
        int click;  // 0: nothing
        const char* wrote_state;
        const char* wrote_mode;
    };
    const Case cases[] = {
        {"on", "1", {1, 1, 0, 0}, 0, "On", "1"},  // lower case counts as on
        {"On", "0", {1, 0, 0, 1}, kSelected, "On", "2"}, {"Off", "2", {0, 0, 1, 0}, kEnabled, "On", "2"},
        {"yes", "7", {0, 0, 0, 0}, 0, "Off", "0"},  // no radio button for 7: OK writes 0
        {"On", "2", {1, 0, 1, 0}, kAll, "On", "1"},
    };
    // The cases share one settings file, so both keys are set anew before the dialog opens. With
    // "Off" and "2" the box starts clear; the click on kEnabled makes OK write "On" and leaves "2"
    // as it was.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + "/" + c.mode);
        write("State", c.state);
        write("Variable Trace Mode", c.mode);
        EXPECT_EQ(Run([&](TDialog& d) {
                      if (c.click) {
                          EXPECT_TRUE(owl::click(d, c.click));
                      }
                      owl::click(d, IDOK);
                  }),
                  c.shown);
        EXPECT_EQ(value("State"), c.wrote_state);
        EXPECT_EQ(value("Variable Trace Mode"), c.wrote_mode);
    }
}

TEST_F(SetupTest, CancelWritesNothingAndHelpOpensContext441) {
    std::vector<unsigned long> contexts;
    win::set_help_hook([&](const win::HelpCall& call) {
        EXPECT_EQ(call.file, "KORVANE.HLP");
        contexts.push_back(call.data);
        return true;
    });
    Run([](TDialog& d) {
        owl::click(d, kEnabled);
        owl::click(d, kNone);
        owl::click(d, IDHELP);
        // Help must leave the dialog open, or the Cancel after it would have nothing to close.
        EXPECT_TRUE(d.IsRunning());
        owl::click(d, IDCANCEL);
    });
    EXPECT_EQ(contexts, std::vector<unsigned long>{441});
    // The test starts without these keys, so finding them still missing shows that the clicks
    // before Cancel left no trace.
    EXPECT_EQ(value("State"), "<missing>");
    EXPECT_EQ(value("Variable Trace Mode"), "<missing>");
}

// A picture of the dialog for a person to check (in the build tree).
TEST_F(SetupTest, Screenshot) {
    const fs::path out = fs::path(TARVELLO_BINARY_DIR) / "docs";
    fs::create_directories(out);
    bool shot = false;
    Run([&](TDialog& d) {
        // Separate names keep the pictures of the two builds from replacing each other.
        shot = owl::save_screenshot(d, out / (kX ? "runlogx-setup.png" : "runlog-setup.png"));
        owl::click(d, IDCANCEL);
    });
    EXPECT_TRUE(shot);
}

}  // namespace
