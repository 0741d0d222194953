// Shared fixture of the engine tests: a fresh directory per test and a
// started engine, with small helpers to make tables and records.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <tarvello/platform/engine/engine.h>

namespace enginetest {

namespace fs = std::filesystem;

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tarvello-engine-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(engine::start("tests", 2), 0);
  }
  void TearDown() override {
    engine::stop();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }

  // Creates table name with fields "Name:Type" and a key of keyCount fields.
  void make(const std::string& name, const std::vector<std::string>& fields, int keyCount = 0) {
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
    if (keyCount > 0) {
      std::vector<engine::FieldHandle> k;
      for (int i = 1; i <= keyCount; ++i) k.push_back(static_cast<engine::FieldHandle>(i));
      ASSERT_EQ(engine::add_index(path(name).c_str(), keyCount, k.data(), engine::kIndexPrimary), 0);
    }
  }
  void addIndex(const std::string& name, engine::FieldHandle field) {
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
};

}  // namespace enginetest
