// Damaged inputs in bulk: deterministic mutations of real scripts and
// profile files. Every parse must end with a result, a fault must name a
// line of its input, and reads must stay inside their buffers. (The
// libFuzzer targets in fuzz/ run the same checks for as long as wanted.)
#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/resources.h>
#include <tarvello/platform/win/running.h>

#include "test_env.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Byte flips, cuts, duplications and inserted syntax characters.
std::string mutate(const std::string& s, std::mt19937& rng) {
    std::string m = s;
    static const char* const kBits[] = {"\"", "BEGIN", "END", ",",  "\n", "#if 1\n", "(",        "[",          "]",
                                        "=",  "\0",    "NOT", "0x", "\\", "/*",      "POPUP \"", "99999999999"};
    int edits = 1 + int(rng() % 8);
    for (int e = 0; e < edits && !m.empty(); ++e) {
        std::size_t at = rng() % m.size();
        switch (rng() % 4) {
            case 0:
                m[at] = char(rng());
                break;
            case 1:
                m.erase(at, rng() % 64);
                break;
            case 2:
                m.insert(at, m.substr(rng() % m.size(), rng() % 64));
                break;
            default: {
                const char* b = kBits[rng() % std::size(kBits)];
                m.insert(at, std::string(b, std::max<std::size_t>(1, std::strlen(b))));
            }
        }
    }
    return m;
}

TEST(Robustness, DamagedResourceScripts) {
    std::vector<std::string> seeds = {
        read_file(std::filesystem::path(TARVELLO_SOURCE_DIR) / "fuzz/rcscript/corpus/sample.rc"),
        read_file(std::filesystem::path(TARVELLO_SOURCE_DIR) / "fuzz/rcscript/corpus/menu.rc"),
    };
    std::mt19937 rng(12345);
    int valid = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string text = mutate(seeds[std::size_t(i) % seeds.size()], rng);
        win::ResourceSet set;
        win::ParseError err;
        if (win::parse_resource_script(text, set, err)) {
            ++valid;
            for (const win::DialogTemplate& d : set.dialogs)
                ASSERT_EQ(set.dialog(d.id), &d);
        } else {
            long lines = 1 + std::count(text.begin(), text.end(), '\n');
            ASSERT_GE(err.line, 1) << text;
            ASSERT_LE(err.line, lines) << text;
            ASSERT_TRUE(set.dialogs.empty() && set.strings.empty() && set.menus.empty());
        }
    }
    EXPECT_GT(valid, 0);  // some damage leaves a valid script: the parser is not just refusing
}

class RobustProfiles : public wintest::TempWinDir {};

TEST_F(RobustProfiles, DamagedProfileFiles) {
    const std::string seed = read_file(std::filesystem::path(TARVELLO_SOURCE_DIR) / "fuzz/profile/corpus/algo.def");
    std::mt19937 rng(54321);
    for (int i = 0; i < 300; ++i) {
        write("algo.def", mutate(seed, rng));
        std::vector<char> list(4096);
        int n = win::GetPrivateProfileString(nullptr, nullptr, "", list.data(), int(list.size()), "algo.def");
        ASSERT_GE(n, 0);
        ASSERT_LE(n, int(list.size()) - 2);
        for (int at = 0; at < n; at += int(std::strlen(list.data() + at)) + 1) {
            const char* section = list.data() + at;
            char value[8];
            std::memset(value, 'X', sizeof value);
            int got = win::GetPrivateProfileString(section, "Name", "", value, 5, "algo.def");
            ASSERT_LE(got, 4);
            ASSERT_EQ(value[got], '\0');
            ASSERT_EQ(value[5], 'X');
        }
    }
}

// A FIFO in the place of a profile, a resource file or the running lock is
// no file: reading gives the default at once, writing fails and leaves it.
TEST_F(RobustProfiles, FifoInPlaceOfAFileIsNotWaitedFor) {
    const std::filesystem::path fifo = dir_ / "KORVANE.INI";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    wintest::FifoGuard guard(fifo);
    char buf[16];
    EXPECT_EQ(win::GetPrivateProfileString("A", "x", "dflt", buf, sizeof buf, "KORVANE.INI"), 4);
    EXPECT_EQ(win::GetPrivateProfileInt("A", "x", 7, "korvane.ini"), 7);
    EXPECT_FALSE(win::WritePrivateProfileString("A", "x", "1", "KORVANE.INI"));
    EXPECT_EQ(win::Module::from_file("pack", fifo), nullptr);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(guard.had_to_unblock());
    // nor in the place of the running lock
    const std::filesystem::path lock = dir_ / "KORVANE.lock";
    ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    wintest::FifoGuard lock_guard(lock);
    EXPECT_FALSE(win::label_application_running());
    EXPECT_FALSE(lock_guard.had_to_unblock());
}

}  // namespace
