// Test helpers of the print log: a fresh directory and Windows directory per
// test, the engine started, message boxes recorded and answered, and a
// reader of the log tables straight through the engine (not through the
// library under test).
#pragma once

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/runlog/runlog.h>

#include "server_setting.h"

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace runlog_test {

namespace fs = std::filesystem;

#ifdef RUNLOGX
inline constexpr bool kX = true;
#else
inline constexpr bool kX = false;
#endif

// One record of a table as texts, by field name.
using Row = std::map<std::string, std::string>;

// Reads every record of table `name` (index indexId) through the engine;
// the password must be submitted. Numbers are written without decimals,
// dates as YYYY-MM-DD.
inline int read_table(const std::string& name, std::vector<Row>& rows, int indexId = 0) {
    rows.clear();
    engine::TableHandle t = 0;
    if (int rc = engine::open_table(name.c_str(), &t, indexId, 0)) return rc;
    int count = 0;
    engine::field_count(t, &count);
    engine::RecordHandle r = 0;
    engine::new_record(t, &r);
    for (int rc = engine::first_record(t); rc == 0; rc = engine::next_record(t)) {
        engine::read_record(t, r);
        Row row;
        for (int f = 1; f <= count; ++f) {
            char fname[32] = {}, type[8] = {};
            engine::field_name(t, static_cast<engine::FieldHandle>(f), sizeof fname, fname);
            engine::field_type(t, static_cast<engine::FieldHandle>(f), sizeof type, type);
            std::string text;
            if (type[0] == 'N') {
                double d = 0;
                engine::get_double(r, static_cast<engine::FieldHandle>(f), &d);
                text = engine::is_blank_double(d) ? "" : std::to_string(static_cast<long long>(d));
            } else if (type[0] == 'S') {
                std::int16_t s = 0;
                engine::get_short(r, static_cast<engine::FieldHandle>(f), &s);
                text = s == engine::kBlankShort ? "" : std::to_string(s);
            } else if (type[0] == 'D') {
                engine::DayNumber day = 0;
                engine::get_date(r, static_cast<engine::FieldHandle>(f), &day);
                int m = 0, d = 0, y = 0;
                if (engine::decode_date(day, &m, &d, &y) == 0) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
                    text = buf;
                }
            } else {
                char buf[256] = {};
                engine::get_text(r, static_cast<engine::FieldHandle>(f), sizeof buf, buf);
                text = buf;
            }
            row[fname] = text;
        }
        rows.push_back(std::move(row));
    }
    engine::close_table(t);
    return 0;
}

// The field names of a table in field order.
inline std::vector<std::string> field_names(const std::string& name) {
    std::vector<std::string> names;
    engine::TableHandle t = 0;
    if (engine::open_table(name.c_str(), &t, 0, 0) != 0) return names;
    int count = 0;
    engine::field_count(t, &count);
    for (int f = 1; f <= count; ++f) {
        char fname[32] = {};
        engine::field_name(t, static_cast<engine::FieldHandle>(f), sizeof fname, fname);
        names.push_back(fname);
    }
    engine::close_table(t);
    return names;
}

inline const std::vector<std::string> kRunlogLayout = {"Datum", "Ura", "User", "Label name", "Quantity", "Id"};
inline const std::vector<std::string> kRunlogxLayout = {"Datum", "Ura", "Id", "User", "Label name", "Quantity"};

// Creates a print log of the given layout directly through the engine, with
// key, indexes and password, as the other deliverable would.
inline void create_layout(const std::string& name, bool runlogx) {
    const std::vector<std::string>& fields = runlogx ? kRunlogxLayout : kRunlogLayout;
    std::vector<const char*> names, types;
    for (const std::string& f : fields) {
        names.push_back(f.c_str());
        types.push_back(f == "Datum" ? "D" : f == "Ura" ? "A8" : f == "User" ? "A20" : f == "Label name" ? "A80" : "N");
    }
    ASSERT_EQ(engine::create_table(name.c_str(), 6, names.data(), types.data()), 0);
    engine::FieldHandle key[] = {1, 2, 3};
    ASSERT_EQ(engine::add_index(name.c_str(), runlogx ? 3 : 2, key, engine::kIndexPrimary), 0);
    for (engine::FieldHandle f : {3, 4, 5, 6})
        ASSERT_EQ(engine::add_index(name.c_str(), 1, &f, engine::kIndexSecondaryMaintained), 0);
    ASSERT_EQ(engine::protect_table(name.c_str(), "(k)Wxdicpqb"), 0);
}

// Records a variable through the deliverable's own form of the call.
inline int add_variable(const LogVariable& v, long subid) {
#ifdef RUNLOGX
    return _Add_Extended_log_file(&v, subid);
#else
    (void)subid;
    return _Add_Extended_log_file(&v);
#endif
}

inline LogVariable variable(long id, const char* name, int type = 1, const char* value = "x", int flag = 0,
                            int step = 0, long count = 1) {
    LogVariable v;
    std::memset(&v, 0, sizeof v);
    v.Id = static_cast<std::int32_t>(id);
    // Names and values fill their field and may leave no terminating zero.
    std::memcpy(v.Name, name, std::min(std::strlen(name), sizeof v.Name));
    v.Type = static_cast<std::int16_t>(type);
    std::memcpy(v.Value, value, std::min(std::strlen(value), sizeof v.Value));
    v.Flag = static_cast<std::int16_t>(flag);
    v.Step = static_cast<std::int16_t>(step);
    v.Count = static_cast<std::int32_t>(count);
    return v;
}

// A fresh directory with its own Windows directory; the engine started;
// message boxes recorded ("caption: text") and answered with `answer_`.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("runlog");
        ASSERT_FALSE(dir_.empty());
        fs::create_directories(dir_ / "win");
        ::setenv("TARVELLO_WINDIR", (dir_ / "win").c_str(), 1);
        const TestServer server = use_test_server(dir_);
        if (server == TestServer::kMissing) GTEST_SKIP() << "no database server for this run";
        on_server_ = server == TestServer::kUsed;
        ASSERT_EQ(engine::start("runlog-test", 2), 0);
        previous_ = win::set_message_box_hook([this](const win::MessageBoxCall& call) {
            boxes_.push_back(call.caption + ": " + call.text);
            return call.flags & win::MB_YESNO ? answer_ : win::IDOK;
        });
        log_ = (dir_ / "RUNLOG").string();
        vars_ = (dir_ / "VARLOG").string();
    }
    void TearDown() override {
        _Close_Extended_log_file();
        win::set_message_box_hook(previous_);
        engine::stop();
        test_support::remove_temp_dir(dir_);
    }

    // Reads a log table with the system table password submitted.
    std::vector<Row> read(const std::string& name, int indexId = 0) {
        engine::submit_password("(k)Wxdicpqb");
        std::vector<Row> rows;
        EXPECT_EQ(read_table(name, rows, indexId), 0) << name;
        engine::withdraw_password("(k)Wxdicpqb");
        return rows;
    }
    std::vector<std::string> fields(const std::string& name) {
        engine::submit_password("(k)Wxdicpqb");
        auto names = field_names(name);
        engine::withdraw_password("(k)Wxdicpqb");
        return names;
    }

    fs::path dir_;
    std::string log_, vars_;
    std::vector<std::string> boxes_;
    int answer_ = win::IDYES;
    bool on_server_ = false;  // the tables live on the run's database server

private:
    win::MessageBoxHook previous_;
};

}  // namespace runlog_test
