// Test helpers: temporary directories, files of bytes, python3-dbf as the
// independent reader and writer of dBASE files, samples.
#pragma once

#include <gtest/gtest.h>

#include <tarvello/test_support/command_output.h>
#include <tarvello/test_support/samples.h>
#include <tarvello/test_support/temp_dir.h>

#include <unistd.h>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace recsrc_test {

inline fs::path samples_dir() {
    return test_support::samples_root();
}

// Skips the current test, with one line saying why, when the sample files
// are missing (they are read where they lie, outside the project).
#define RECSRC_SKIP_WITHOUT_SAMPLES() TARVELLO_SKIP_WITHOUT_SAMPLES()

// A fresh directory for one test, removed at its end.
class TempDir : public test_support::TempDir {
public:
    TempDir() : test_support::TempDir("recsrc") {}
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a python3-dbf script (the Debian package, /usr/bin/python3).
inline void run_python(const TempDir& dir, const std::string& script) {
    std::string file = dir.file("make.py");
    write_bytes(file, script);
    std::string out = test_support::command_output("/usr/bin/python3 " + file + " 2>&1 && echo OK");
    ASSERT_NE(out.find("OK"), std::string::npos) << out;
}

// What python3-dbf reads from a data file (see dbf_oracle.py): the lines.
inline std::vector<std::string> python_read(const std::string& dbf_path) {
    std::string script = std::string(TARVELLO_SOURCE_DIR) + "/recsrc/tests/dbf_oracle.py";
    std::string out = test_support::command_output("/usr/bin/python3 " + script + " '" + dbf_path + "'");
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return parts;
}

// A call that writes text into (out, size) and returns a result code.
using TextCall = std::function<int(char* out, int size)>;

// Runs each call with buffers of 0, 1, 2 and 8 bytes: nothing may be written
// behind the given size, and a success leaves a terminated text that fits.
inline void expect_text_stays_inside(const std::vector<std::pair<const char*, TextCall>>& calls) {
    for (const auto& [name, call] : calls) {
        for (int size : {0, 1, 2, 8}) {
            SCOPED_TRACE(std::string(name) + " size " + std::to_string(size));
            std::vector<char> out(static_cast<std::size_t>(size) + 16, '#');
            int result = call(out.data(), size);
            for (std::size_t i = static_cast<std::size_t>(size); i < out.size(); ++i)
                ASSERT_EQ(out[i], '#') << i;
            if (result == 0) {
                ASSERT_GT(size, 0);
                EXPECT_LT(strnlen(out.data(), static_cast<std::size_t>(size)), static_cast<std::size_t>(size));
            }
        }
    }
}

}  // namespace recsrc_test
