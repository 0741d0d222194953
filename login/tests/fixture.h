// A fresh directory per test for the tables, the Windows directory and the
// system directory (RESPACK.DLL); the engine started as a caller starts it;
// message boxes and help requests recorded; the tables read and written
// directly through the engine.
#pragma once

#include <tarvello/login/login.h>
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/respack.h>
#include <tarvello/platform/win/systemtables.h>

#include <gtest/gtest.h>
#include <sodium.h>
#include <tarvello/test_support/temp_dir.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace login_test {

struct Row {
    std::string user, password, level;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.user << ", " << r.password << ", " << r.level << "}";
}

// An Argon2id hash as an independent program would make it.
inline std::string hash(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    EXPECT_EQ(crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    return out;
}

// True when stored is a hash of password (checked by libsodium itself).
inline bool is_hash_of(const std::string& stored, const std::string& password) {
    return stored.rfind("$argon2id$", 0) == 0 &&
           crypto_pwhash_str_verify(stored.c_str(), password.data(), password.size()) == 0;
}

inline std::string read_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sodium_init() >= 0, true);
        root_ = test_support::make_temp_dir("login");
        ASSERT_FALSE(root_.empty());
        dir_ = root_ / "tables";
        fs::create_directories(dir_);
        fs::create_directories(root_ / "windows");
        fs::create_directories(root_ / "system");
        ::setenv("TARVELLO_WINDIR", (root_ / "windows").c_str(), 1);
        ::setenv("TARVELLO_SYSDIR", (root_ / "system").c_str(), 1);
        win::respack_unload();
        win::ensure_application();
        win::set_message_box_hook([this](const win::MessageBoxCall& call) {
            boxes_.push_back(call.caption + ": " + call.text);
            return answer_ ? answer_ : call.default_answer;
        });
        win::set_help_hook([this](const win::HelpCall& call) {
            help_.push_back(call.data);
            return true;
        });
        ASSERT_EQ(engine::start("login-test", 2), 0);
    }
    void TearDown() override {
        engine::stop();
        owl::set_modal_hook({});
        win::set_message_box_hook({});
        win::set_help_hook({});
        win::respack_unload();
        test_support::remove_temp_dir(root_);
    }

    std::string table(const char* name) const { return (dir_ / name).string(); }

    // Creates table name (PWORD or KORVANE) with the given fields, protected
    // with the system table password, holding rows (of the first three
    // fields).
    void make_table(const char* name, const std::vector<Row>& rows,
                    std::vector<std::string> fields = {"User", "Password", "Level"},
                    std::vector<std::string> types = {"A30", "A128", "A10"}) {
        std::vector<const char*> f, t;
        for (auto& s : fields)
            f.push_back(s.c_str());
        for (auto& s : types)
            t.push_back(s.c_str());
        const std::string path = table(name);
        ASSERT_EQ(engine::create_table(path.c_str(), static_cast<int>(f.size()), f.data(), t.data()), 0);
        const std::string password = win::system_table_password();
        ASSERT_EQ(engine::protect_table(path.c_str(), password.c_str()), 0);
        with_table(name, [&](engine::TableHandle h, engine::RecordHandle r) {
            for (const Row& row : rows) {
                ASSERT_EQ(engine::blank_record(r), 0);
                const std::string* values[] = {&row.user, &row.password, &row.level};
                for (int i = 0; i < 3 && i < static_cast<int>(fields.size()); ++i)
                    ASSERT_EQ(engine::put_text(r, static_cast<engine::FieldHandle>(i + 1), values[i]->c_str()), 0);
                ASSERT_EQ(engine::insert_record(h, r), 0);
            }
        });
    }

    // Runs body on the open table (with the system password, withdrawn after).
    void with_table(const char* name, const std::function<void(engine::TableHandle, engine::RecordHandle)>& body) {
        const std::string password = win::system_table_password();
        ASSERT_EQ(engine::submit_password(password.c_str()), 0);
        engine::TableHandle h = 0;
        engine::RecordHandle r = 0;
        int rc = engine::open_table(table(name).c_str(), &h, 0, 0);
        EXPECT_EQ(rc, 0) << name;
        if (rc == 0 && engine::new_record(h, &r) == 0) {
            body(h, r);
            engine::free_record(r);
        }
        if (h) engine::close_table(h);
        engine::withdraw_password(password.c_str());
    }

    // Every record of a table (its first three fields), in the table's order.
    std::vector<Row> records(const char* name) {
        std::vector<Row> rows;
        with_table(name, [&](engine::TableHandle h, engine::RecordHandle r) {
            int count = 0;
            engine::field_count(h, &count);
            for (int rc = engine::first_record(h); rc == 0; rc = engine::next_record(h)) {
                ASSERT_EQ(engine::read_record(h, r), 0);
                Row row;
                std::string* out[] = {&row.user, &row.password, &row.level};
                for (int i = 0; i < 3 && i < count; ++i) {
                    char buf[256] = {};
                    engine::get_text(r, static_cast<engine::FieldHandle>(i + 1), sizeof buf, buf);
                    *out[i] = buf;
                }
                rows.push_back(row);
            }
        });
        return rows;
    }

    // The record of user in a table ("<none>" as user when absent).
    Row record(const char* name, const std::string& user) {
        for (const Row& row : records(name))
            if (row.user == user) return row;
        return {"<none>", "", ""};
    }

    // Logs in through the real dialog: types name and password and presses
    // OK. The caption of the dialog that ran goes to caption_.
    int login(const std::string& name, const std::string& password, int choice = 0, char* name_out = nullptr) {
        owl::ScopedModalHook hook([&](TDialog& d) {
            if (!d.Resource().is_number() || d.Resource().number() != 442) {
                owl::click(d, IDCANCEL);  // the record source's password prompt
                return;
            }
            char title[128] = {};
            GetWindowText(d.HWindow, title, sizeof title);
            caption_ = title;
            owl::type_text(d, 103, name);
            owl::type_text(d, 104, password);
            owl::click(d, IDOK);
        });
        char buf[20];
        return _DLLLogin(nullptr, name_out ? name_out : buf, dir_.c_str(), choice);
    }

    // Every file of the table directory, with its bytes.
    std::map<std::string, std::string> files_in_dir() const {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(dir_))
            files[e.path().filename().string()] = e.is_directory() ? "<dir>" : read_bytes(e.path());
        return files;
    }

    fs::path root_, dir_;
    std::vector<std::string> boxes_;
    int answer_ = 0;  // the answer of every message box; 0: its default
    std::vector<unsigned long> help_;
    std::string caption_;
};

}  // namespace login_test
