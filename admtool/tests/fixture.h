// A fresh Windows directory, system directory and working directory per
// test, message boxes and help requests recorded, and stand-ins for the
// libraries that record what the program asked of them.
#pragma once

#include "services.h"

#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/qtapp.h>

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace admtool_test {

namespace fs = std::filesystem;

// Gives each test its own directories and replaces message boxes, help and the libraries with
// recorders. SetUp builds the tree, points the settings at it and installs the hooks; TearDown
// undoes this before the tree is removed. What the program does then collects in boxes_, help_ and
// calls_, in the order it happened, for the test to compare. The hooks and the functions made by
// fake() hold a pointer to the fixture, so they must not be used after it is gone.
struct Call {
    std::string what;  // "login", "users", "setup_log", "browse_log"
    // A call with one such argument leaves b empty; for "create", b holds the password.
    std::string a, b;  // the directories or tables passed
    bool owned_by_main_window = false;
};

class AdmTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = test_support::make_temp_dir("admtool");
        // With an empty root the paths below would be relative and land in the current directory,
        // so the set-up stops here.
        ASSERT_FALSE(root_.empty());
        windir_ = root_ / "win";
        sysdir_ = root_ / "system";
        cwd_ = root_ / "cwd";
        for (const fs::path& d : {windir_, sysdir_, cwd_})
            fs::create_directories(d);
        setenv("TARVELLO_WINDIR", windir_.c_str(), 1);
        // Keeps a value from the surrounding environment out of the tests.
        unsetenv("TARVELLO_SYSDIR");
        previous_cwd_ = fs::current_path();
        fs::current_path(cwd_);
        win::ensure_application();
        win::set_message_box_hook([this](const win::MessageBoxCall& c) {
            boxes_.push_back(c);
            // Answering with the default lets the program go on without a user.
            return c.default_answer;
        });
        win::set_help_hook([this](const win::HelpCall& c) {
            help_.push_back(c);
            return true;
        });
    }
    void TearDown() override {
        win::set_message_box_hook({});
        win::set_help_hook({});
        // SetUp does not install this hook or the next; tests set them themselves, and they are
        // cleared here so that none reaches the next test.
        owl::set_modal_hook({});
        owl::set_application_hook({});
        // The working directory lies inside root_, so it is left before the tree is removed.
        fs::current_path(previous_cwd_);
        test_support::remove_temp_dir(root_);
    }

    static void ini(const char* section, const char* key, const char* value) {
        // A failed ASSERT leaves only this helper: the test is marked as failed but carries on.
        ASSERT_TRUE(win::WritePrivateProfileString(section, key, value, "KORVANE.INI"));
    }
    static std::string ini_value(const char* section, const char* key) {
        char buf[512];
        // The default text lets a test tell a missing key from an empty one.
        win::GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, "KORVANE.INI");
        return buf;
    }

    static std::string read_file(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void write_file(const fs::path& p, const std::string& text) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << text;
    }

    // Stand-ins for the libraries: the login answers level; every call is
    // recorded in calls_.
    admtool::Services fake(int level) {
        admtool::Services s;
        s.login = [this, level](HWND w, char* name, const std::string& dir) {
            calls_.push_back({"login", dir, "", w != nullptr});
            // Level -1 plays a cancelled login with an empty name; any other level, even a refused
            // one such as 40, gives SUPERVISOR.
            std::snprintf(name, admtool::kLoginNameSize, "%s", level == -1 ? "" : "SUPERVISOR");
            return level;
        };
        s.user_setup = [this](HWND w, const std::string& dir) {
            calls_.push_back({"users", dir, "", w != nullptr});
            return 1;
        };
        s.setup_log = [this](const std::string& table, TWindowsObject* w) {
            calls_.push_back({"setup_log", table, "", w != nullptr});
            return 0;
        };
        s.browse_log = [this](const std::string& table, const std::string& vars, TWindowsObject* w) {
            calls_.push_back({"browse_log", table, vars, w != nullptr});
            return 0;
        };
        s.create_login_tables = [this](const std::string& dir, const std::string& password) {
            calls_.push_back({"create", dir, password, false});
            // Read through the fixture at the time of the call, so a test may change it even after
            // fake() has returned.
            return created_result_;
        };
        s.setup_error_text = [](int code) { return "text of " + std::to_string(code); };
        return s;
    }

    std::vector<std::string> box_texts() const {
        std::vector<std::string> out;
        // Each box becomes one string, such as "File copy error: Language changes discarded", so a
        // whole sequence can be compared at once.
        for (const auto& b : boxes_)
            out.push_back(b.caption + ": " + b.text);
        return out;
    }

    fs::path root_, windir_, sysdir_, cwd_, previous_cwd_;
    std::vector<win::MessageBoxCall> boxes_;
    std::vector<win::HelpCall> help_;
    std::vector<Call> calls_;
    // Zero stands for success; run_init reports another value as a failure.
    int created_result_ = 0;
};

}  // namespace admtool_test
