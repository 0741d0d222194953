/*
 * Runs the copy and handle calls of lz against real files in a fresh directory per test. Sources
 * are written as raw bytes, copied through the library and read back, so both the result code and
 * the bytes on disk are checked. The failure test also checks that an existing target survives and
 * that no temporary file stays behind. SetUp must make the directory before the helpers run, since
 * put and get resolve names against it.
 */
#include <tarvello/platform/lz/lz.h>

#include "../../win/tests/test_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using wintest::gzip;

class LzCopy : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("tarvello-lz");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { test_support::remove_temp_dir(dir_); }
    // Replaces a file of the same name, so a loop can reuse names; the returned full path suits
    // the C-style calls.
    std::string put(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    // A file that can't be opened reads as "", the same as an empty one.
    std::string get(const std::string& name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// A language pack of some size with every byte value, so that text-mode or
// partial-buffer faults show.
std::string sample_pack() {
    // The literal is split before the e because a hex escape takes every hex digit that follows:
    // "\x9fe" would be one escape.
    std::string s =
        "STRINGTABLE\nBEGIN\n  1, \"Gr\xc3\xbc\xc3\x9f"
        "e\"\nEND\n";
    // 7 is odd, so any 256 steps in a row give each byte value once. 200000 bytes also exceed
    // three of pump's 65536-byte buffers (196608), so a fourth, partly filled read is needed.
    for (int i = 0; i < 200000; ++i)
        s.push_back(char(i * 7 % 256));
    return s;
}

TEST_F(LzCopy, CopiesPlainAndExpandsGzip) {
    const std::string data = sample_pack();
    struct Case {
        const char* name;
        std::string source_bytes;
        std::string expected;
    } cases[] = {
        {"plain", data, data},
        {"gzip", gzip(data), data},
        {"two gzip members", gzip("first,") + gzip("second"), "first,second"},
        {"empty plain file", "", ""},
        {"gzip of nothing", gzip(""), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string src = put("LNG_X.DLL", c.source_bytes);
        // Without the old text, the two cases that expect "" could not show that the target was
        // replaced.
        put("RESPACK.DLL", "old contents");
        ASSERT_EQ(lz::copy_with_expansion(src.c_str(), (dir_ / "RESPACK.DLL").c_str()), lz::COPY_OK);
        EXPECT_EQ(get("RESPACK.DLL"), c.expected);
    }
}

TEST_F(LzCopy, FailuresGiveTheirCodeAndKeepTheOldTarget) {
    const std::string good = put("good.dll", "good");
    std::string broken = gzip(sample_pack());
    // pump writes what it can expand to the temporary file before the error shows, so this case
    // covers a copy that fails midway.
    broken.resize(broken.size() / 2);  // cut in the middle of the stream
    const std::string truncated = put("truncated.dll", broken);
    fs::create_directory(dir_ / "a_directory");
    ASSERT_EQ(mkfifo((dir_ / "fifo.dll").c_str(), 0600), 0);
    wintest::FifoGuard guard(dir_ / "fifo.dll");
    struct Case {
        const char* name;
        std::string source;
        fs::path target;
        int expected;
    } cases[] = {
        {"missing source", (dir_ / "missing.dll").string(), dir_ / "RESPACK.DLL", lz::COPY_SOURCE_FAILED},
        {"source is a directory", (dir_ / "a_directory").string(), dir_ / "RESPACK.DLL", lz::COPY_SOURCE_FAILED},
        {"source is a FIFO", (dir_ / "fifo.dll").string(), dir_ / "RESPACK.DLL", lz::COPY_SOURCE_FAILED},
        {"target directory missing", good, dir_ / "no" / "RESPACK.DLL", lz::COPY_TARGET_FAILED},
        {"target is a directory", good, dir_ / "a_directory", lz::COPY_TARGET_FAILED},
        {"truncated gzip", truncated, dir_ / "RESPACK.DLL", lz::COPY_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put("RESPACK.DLL", "old contents");
        EXPECT_EQ(lz::copy_with_expansion(c.source.c_str(), c.target.c_str()), c.expected);
        EXPECT_EQ(get("RESPACK.DLL"), "old contents");
    }
    // no temporary files are left behind
    int files = 0;
    for (auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    // good.dll, truncated.dll and RESPACK.DLL; the directory and the FIFO are not regular files.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(lz::LZOpenFile((dir_ / "fifo.dll").c_str(), lz::OF_READ), lz::LZERROR_BADINHANDLE);
    EXPECT_FALSE(guard.had_to_unblock());
}

TEST_F(LzCopy, HandleCalls) {
    const std::string src = put("src.dll", gzip("expanded text"));
    int in = lz::LZOpenFile(src.c_str(), lz::OF_READ);
    int out = lz::LZOpenFile((dir_ / "dst.dll").c_str(), lz::OF_CREATE);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    // The source is checked first and nothing is read, so the next copy still gets all 13 bytes.
    EXPECT_EQ(lz::LZCopy(out, in), lz::LZERROR_BADINHANDLE);  // arguments swapped
    EXPECT_EQ(lz::LZCopy(in, out), 13);
    lz::LZClose(in);
    lz::LZClose(out);
    EXPECT_EQ(get("dst.dll"), "expanded text");
    // Handle numbers only count up, so a closed one is not given out again.
    EXPECT_EQ(lz::LZCopy(in, out), lz::LZERROR_BADINHANDLE);  // closed
    EXPECT_EQ(lz::LZOpenFile((dir_ / "missing").c_str(), lz::OF_READ), lz::LZERROR_BADINHANDLE);
    EXPECT_EQ(lz::LZOpenFile((dir_ / "no" / "x").c_str(), lz::OF_CREATE), lz::LZERROR_BADOUTHANDLE);
}

}  // namespace
