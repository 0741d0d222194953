// A fresh directory per test, removed with everything in it afterwards.
#pragma once

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TestDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_support::make_temp_dir("idxkit");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { test_support::remove_temp_dir(dir); }

    // Path of name inside the directory.
    std::string at(const std::string& name) const { return (dir / name).string(); }

    void write_file(const std::string& name, const std::string& content) const {
        std::ofstream(at(name), std::ios::binary) << content;
    }

    // Copies the file at `from` in as name, writable by its owner (copies of
    // read-only sample files), and answers its path.
    std::string copy_writable(const std::string& from, const std::string& name) const {
        std::filesystem::copy_file(from, at(name));
        std::filesystem::permissions(at(name), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return at(name);
    }

    std::string read_file(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::filesystem::path dir;
};
