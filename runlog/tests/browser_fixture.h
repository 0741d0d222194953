// A print log and a log variables table with chosen contents, a Windows
// directory of their own (KORVANE.INI, WIN.INI with a PDF printer), and the
// browser run through the modal hook.
#pragma once

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/systemtables.h>
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>

#include <gtest/gtest.h>
#include <tarvello/test_support/command_output.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace browsertest {

namespace fs = std::filesystem;

// Sets up a print log and its variables table in a temporary directory, then runs the browser on
// them without a user. A test fills the tables with add() and the settings with set_ini(), then
// calls browse(), which hands each starting dialog to the Script action for its resource name.
// Message boxes go to boxes_ and get answer_ as their reply. Afterwards ids(), ini() and
// pdf_pages() read back what the browser left in the tables, KORVANE.INI and the printout. Table
// access goes through with_table(), which needs the engine that SetUp() starts.
struct Job {
    int year, month, day;
    std::string time;  // "HH:MM:SS"
    std::string user, label;
    long quantity;
    long id;
};

// id matches the Id of a Job, and subid tells apart the variables of that one job. type, flag and
// step are written as 16-bit fields; count goes to the field "Quantity".
struct Variable {
    long id, subid;
    std::string name;
    int type;
    std::string value;
    int flag, step;
    long count;
};

// The columns of a list line of the browser (date, time, user, label name,
// quantity), split at its tabs.
inline std::vector<std::string> columns_of(const std::string& line) {
    std::vector<std::string> cols;
    size_t start = 0;
    // An empty column is kept as an empty string: "a\t\tb" gives "a", "" and "b".
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        cols.push_back(line.substr(start, tab - start));
    // The piece after the last tab is added even when empty, so n tabs always give n + 1 columns.
    cols.push_back(line.substr(start));
    return cols;
}

// The bytes of a file (empty when it cannot be read).
inline std::string file_contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The pages of a PDF as pdftotext -layout reads them.
inline std::vector<std::string> pdf_pages(const fs::path& pdf) {
    // Standard error is dropped, so a message of pdftotext cannot be taken for page text.
    const std::string text = test_support::command_output("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
    std::vector<std::string> pages;
    size_t start = 0;
    // Each form feed ends one page, and an empty page between two form feeds counts too.
    for (size_t ff; (ff = text.find('\f', start)) != std::string::npos; start = ff + 1)
        pages.push_back(text.substr(start, ff - start));
    // Text after the last form feed is a page only if it holds more than spaces and newlines, so a
    // trailing newline does not raise the page count.
    if (start < text.size() && text.find_first_not_of(" \n", start) != std::string::npos)
        pages.push_back(text.substr(start));
    return pages;
}

// Runs each dialog that starts through the action for its resource name;
// a dialog without one is cancelled.
class Script {
public:
    using Action = std::function<void(TDialog&)>;
    // A second action for the same name replaces the first. The returned reference allows calls to
    // be chained.
    Script& on(const std::string& name, Action action) {
        actions_[name] = std::move(action);
        return *this;
    }
    // The hook keeps a pointer to this Script, so the Script must outlive it. It is entered again
    // while an action is still running when that action opens another dialog.
    owl::ModalHook hook() {
        return [this](TDialog& d) {
            const std::string name = d.Resource().to_string();
            // Recorded before the action runs, so a dialog comes ahead of those its action opens;
            // dialogs without an action are listed too.
            started.push_back(name);
            auto it = actions_.find(name);
            if (it != actions_.end()) it->second(d);
        };
    }
    std::vector<std::string> started;

private:
    std::map<std::string, Action> actions_;
};

class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("tarvello-browser");
        // Set before the profile writes below, so that they land in the test's own directory.
        setenv("TARVELLO_WINDIR", dir_.c_str(), 1);
        win::WriteProfileString("Intl", "sShortDate", "DD.MM.YY");
        // The entry has the form name,driver,port; the port is the file that pdf() names, where
        // tests look for the printout.
        win::WriteProfileString("windows", "device", ("Files,PDF," + pdf().string()).c_str());
        previous_box_ = win::set_message_box_hook([this](const win::MessageBoxCall& call) {
            boxes_.push_back(call.text);
            return answer_;
        });
        ASSERT_EQ(engine::start("browser test", 2), 0);
        log_ = (dir_ / "RUNLOG").string();
        vars_ = (dir_ / "VARLOG").string();
        // The library makes both tables (the question answered Yes).
        EXPECT_EQ(_Add_log_file(log_.c_str(), "", "", 0, 0), 1);
        _Open_Extended_log_file(vars_.c_str());
        _Close_Extended_log_file();
        // Drops the questions asked while the tables were made, so a test sees just the boxes of
        // its own run.
        boxes_.clear();
    }
    void TearDown() override {
        // The list capacity outlives a test, so a test that lowers it would otherwise shorten the
        // lists of the next.
        owl::set_list_capacity(32767);
        engine::stop();
        win::set_message_box_hook(previous_box_);
        test_support::remove_temp_dir(dir_);
        unsetenv("TARVELLO_WINDIR");
    }

    fs::path pdf() const { return dir_ / "log.pdf"; }
    const fs::path& dir() const { return dir_; }
    void answer(int a) { answer_ = a; }

    // Writes records straight through the engine, with the dates and times given.
    void add(const std::vector<Job>& jobs) {
        with_table(log_, [&](engine::TableHandle t, engine::RecordHandle r) {
            for (const Job& j : jobs) {
                // One record buffer serves all jobs; blanking it keeps values of the previous job
                // out of the next.
                engine::blank_record(r);
                engine::DayNumber day = 0;
                // The arguments go month, day, year, unlike the order of the fields in Job.
                engine::encode_date(j.month, j.day, j.year, &day);
                put_date(t, r, "Datum", day);
                put_text(t, r, "Ura", j.time);
                put_text(t, r, "User", j.user);
                put_text(t, r, "Label name", j.label);
                put_number(t, r, "Quantity", double(j.quantity));
                put_number(t, r, "Id", double(j.id));
                // A failed ASSERT leaves just the lambda; with_table() still frees the record and
                // closes the table.
                ASSERT_EQ(engine::insert_record(t, r), 0) << j.id;
            }
        });
    }
    void add(const std::vector<Variable>& variables) {
        with_table(vars_, [&](engine::TableHandle t, engine::RecordHandle r) {
            for (const Variable& v : variables) {
                engine::blank_record(r);
                put_number(t, r, "Id", double(v.id));
                put_number(t, r, "Subid", double(v.subid));
                put_text(t, r, "Var_name", v.name);
                put_short(t, r, "Type", v.type);
                put_text(t, r, "Curr_value", v.value);
                put_short(t, r, "Flag", v.flag);
                put_short(t, r, "Step", v.step);
                put_number(t, r, "Quantity", double(v.count));
                ASSERT_EQ(engine::insert_record(t, r), 0) << v.id << "/" << v.subid;
            }
        });
    }
    // The values of one text or number field of every record, in key order.
    std::multiset<long> ids(const std::string& table) {
        // A multiset keeps repeated Ids: a job with two variables appears twice in the result for
        // the variables table.
        std::multiset<long> out;
        with_table(table, [&](engine::TableHandle t, engine::RecordHandle r) {
            engine::FieldHandle f = 0;
            engine::field_handle(t, "Id", &f);
            for (int rc = engine::first_record(t); rc == 0; rc = engine::next_record(t)) {
                engine::read_record(t, r);
                double v = 0;
                engine::get_double(r, f, &v);
                out.insert(long(v));
            }
        });
        return out;
    }

    // Runs the browser with the script; returns what _Browse_log_file returned.
    int browse(Script& script) {
        owl::ScopedModalHook scoped(script.hook());
        return _Browse_log_file(log_.c_str(), vars_.c_str(), nullptr);
    }

    std::string ini(const char* key) {
        char buf[200];
        win::GetPrivateProfileString("LogFile", key, "<none>", buf, sizeof buf, "KORVANE.INI");
        return buf;
    }
    void set_ini(const char* key, const char* value) {
        win::WritePrivateProfileString("LogFile", key, value, "KORVANE.INI");
    }

    std::string log_, vars_;
    std::vector<std::string> boxes_;

private:
    // Submits the password first because the tables are protected, then lends f an open table and
    // a record, freeing the record before the table closes. When the open fails, f is not called
    // and the test is marked failed, but the caller goes on: ids() then returns an empty set.
    template <class F>
    void with_table(const std::string& name, F f) {
        engine::submit_password(win::system_table_password().c_str());
        engine::TableHandle t = 0;
        ASSERT_EQ(engine::open_table(name.c_str(), &t, 0, 0), 0) << name;
        engine::RecordHandle r = 0;
        ASSERT_EQ(engine::new_record(t, &r), 0);
        f(t, r);
        engine::free_record(r);
        engine::close_table(t);
    }
    static engine::FieldHandle field(engine::TableHandle t, const char* name) {
        engine::FieldHandle f = 0;
        EXPECT_EQ(engine::field_handle(t, name, &f), 0) << name;
        return f;
    }
    static void put_text(engine::TableHandle t, engine::RecordHandle r, const char* name, const std::string& v) {
        EXPECT_EQ(engine::put_text(r, field(t, name), v.c_str()), 0) << name;
    }
    static void put_number(engine::TableHandle t, engine::RecordHandle r, const char* name, double v) {
        EXPECT_EQ(engine::put_double(r, field(t, name), v), 0) << name;
    }
    static void put_short(engine::TableHandle t, engine::RecordHandle r, const char* name, int v) {
        EXPECT_EQ(engine::put_short(r, field(t, name), std::int16_t(v)), 0) << name;
    }
    static void put_date(engine::TableHandle t, engine::RecordHandle r, const char* name, engine::DayNumber v) {
        EXPECT_EQ(engine::put_date(r, field(t, name), v), 0) << name;
    }

    fs::path dir_;
    win::MessageBoxHook previous_box_;
    int answer_ = IDYES;
};

// The browser of a running dialog.
inline TRunLogDialog& browser(TDialog& d) {
    // The cast is to a reference, so a dialog of another class throws std::bad_cast instead of
    // giving a null pointer.
    return dynamic_cast<TRunLogDialog&>(d);
}

}  // namespace browsertest
