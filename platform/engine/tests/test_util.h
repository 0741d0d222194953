// Shared fixture of the engine tests: a fresh directory per test and a
// started engine, with small helpers to make tables and records.
#pragma once

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <tarvello/platform/engine/engine.h>

namespace enginetest {

namespace fs = std::filesystem;

// The connection string of the test run's database server when the tests
// run against it (TARVELLO_TEST_PG_DIRFILE names the file in which the
// set-up wrote the server's directory), else an empty text. skip is set
// when the run asks for the server but it could not be started.
inline std::string test_server(bool* skip = nullptr) {
    if (skip) *skip = false;
    const char* file = std::getenv("TARVELLO_TEST_PG_DIRFILE");
    if (!file || !*file) return {};
    std::string dir, conninfo;
    std::ifstream(file) >> dir;
    if (dir.empty() || dir == "skip") {
        if (skip) *skip = true;
        return {};
    }
    std::getline(std::ifstream(dir + "/conninfo"), conninfo);
    if (conninfo.empty() && skip) *skip = true;
    return conninfo;
}

// The script that starts private database servers for tests.
inline std::string pg_test_server() {
    return std::string(TARVELLO_SOURCE_DIR) + "/scripts/pg-test-server";
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("tarvello-engine").string();
        ASSERT_FALSE(dir_.empty());
        bool skip = false;
        server_ = test_server(&skip);
        if (skip) GTEST_SKIP() << "no database server for this run";
        if (!server_.empty()) {
            // This test's directory holds its tables on the server; the setting
            // lies beside it, so that the directory holds the tables' files only.
            windir_ = dir_ + ".win";
            fs::create_directory(windir_);
            std::ofstream(windir_ + "/KORVANE.INI")
                << "[Database]\nServer=" << server_ << "\nServerDirectories=" << dir_ << "\n";
            setenv("TARVELLO_WINDIR", windir_.c_str(), 1);
        }
        ASSERT_EQ(engine::start("tests", 2), 0);
    }
    // true when this run stores the tables on the database server.
    bool server() const { return !server_.empty(); }
    // true when table name is stored: its file, or its table on the server.
    bool stored(const std::string& name) {
        if (!server()) return fs::exists(path(name + ".db"));
        char where[256];
        return engine::table_location(path(name).c_str(), sizeof where, where) == 0 &&
               std::string(where).rfind("server", 0) == 0;
    }
    void TearDown() override {
        engine::stop();
        test_support::remove_temp_dir(dir_);
        test_support::remove_temp_dir(windir_);
    }

    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

    // Creates table name with fields "Name:Type" and a key of key_count fields.
    void make(const std::string& name, const std::vector<std::string>& fields, int key_count = 0) {
        std::vector<std::string> names, types;
        for (const std::string& f : fields) {
            size_t colon = f.rfind(':');
            names.push_back(f.substr(0, colon));
            types.push_back(f.substr(colon + 1));
        }
        std::vector<const char*> n, t;
        for (size_t i = 0; i < fields.size(); ++i) {
            n.push_back(names[i].c_str());
            t.push_back(types[i].c_str());
        }
        ASSERT_EQ(engine::create_table(path(name).c_str(), static_cast<int>(fields.size()), n.data(), t.data()), 0);
        if (key_count > 0) {
            std::vector<engine::FieldHandle> k;
            for (int i = 1; i <= key_count; ++i)
                k.push_back(static_cast<engine::FieldHandle>(i));
            ASSERT_EQ(engine::add_index(path(name).c_str(), key_count, k.data(), engine::kIndexPrimary), 0);
        }
    }
    void add_secondary_index(const std::string& name, engine::FieldHandle field) {
        ASSERT_EQ(engine::add_index(path(name).c_str(), 1, &field, engine::kIndexSecondaryMaintained), 0);
    }

    engine::TableHandle open(const std::string& name, int indexId = 0) {
        engine::TableHandle t = 0;
        EXPECT_EQ(engine::open_table(path(name).c_str(), &t, indexId, 1), 0);
        return t;
    }
    engine::RecordHandle buffer(engine::TableHandle t) {
        engine::RecordHandle r = 0;
        EXPECT_EQ(engine::new_record(t, &r), 0);
        return r;
    }

    std::string text(engine::RecordHandle r, engine::FieldHandle f) {
        char buf[512];
        EXPECT_EQ(engine::get_text(r, f, sizeof buf, buf), 0);
        return buf;
    }
    double number(engine::RecordHandle r, engine::FieldHandle f) {
        double d = 0;
        EXPECT_EQ(engine::get_double(r, f, &d), 0);
        return d;
    }
    std::int32_t recno(engine::TableHandle t) {
        std::int32_t n = -1;
        EXPECT_EQ(engine::current_record_number(t, &n), 0);
        return n;
    }

    std::string dir_;
    std::string server_;
    std::string windir_;  // the KORVANE.INI of a server run
};

}  // namespace enginetest
