// A fresh directory per test for algo.def and the Windows directory, and the
// library initialised on it.
#pragma once

#include <tarvello/digcalc/digcalc.h>

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace digcalc_test {

class DigCalcTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("digcalc");
        ASSERT_FALSE(dir_.empty());
        setenv("TARVELLO_WINDIR", dir_.c_str(), 1);
        setenv("TARVELLO_SYSDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        _CleanUpDigCalcModule();
        test_support::remove_temp_dir(dir_);
    }

    std::string file() const { return (dir_ / "algo.def").string(); }

    void write_file(const std::string& text) const {
        std::ofstream out(file(), std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string read_file() const {
        std::ifstream in(file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Writes algo.def and initialises the library on it with own resources.
    void load(const std::string& text) {
        write_file(text);
        ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), 1), 1);
    }

    // The check digit of text with the algorithm at index, "" when none.
    static std::string calc(int index, const char* text) {
        char out[16] = "untouched";
        int n = _CalcCD(index, text, out);
        if (n == 0) return "";
        EXPECT_EQ(static_cast<std::size_t>(n), std::string(out).size());
        return out;
    }

    std::string Name(int index) const {
        char buf[128] = {};
        if (!_GetAlgoName(index, buf, sizeof buf - 1)) return "<none>";
        return buf;
    }

    std::filesystem::path dir_;
};

// One algorithm section in the written form.
inline std::string section(int n, const std::string& name, const std::string& modulus, const std::string& weights,
                           const std::string& sum, const std::string& complements,
                           const std::string& description = "") {
    return "[ALGO" + std::to_string(n) + "]\nName=" + name + "\nDescription=" + description + "\nModulus=" + modulus +
           "\nWeights=" + weights + "\nSum=" + sum + "\nComplements=" + complements + "\n";
}

}  // namespace digcalc_test
