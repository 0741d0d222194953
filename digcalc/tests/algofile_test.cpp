// Loading and saving algo.def, the flat list interface, and malformed files.
#include "fixture.h"

#include <tarvello/platform/win/profile.h>

#include <random>
#include <vector>

namespace digcalc_test {
namespace {

// Checks how algo.def is read and written, using the exported functions and direct reads of the
// file. Stored weights have no export of their own, so effective_weights recovers them from
// calculated results. Deleting an algorithm is how these tests trigger a save, and another
// _InitDigCalcModule call then shows whether the saved text loads again.
class AlgoFileTest : public DigCalcTest {
protected:
    // The weight used at each of the first n positions, read back through the
    // calculation: a single 1 at position k with modulus 0 and products sums
    // to the weight applied there.
    static std::vector<int> effective_weights(int index, int n = 40) {
        // With weights 3,1 and k = 2 the text "001" gives 0*3 + 0*1 + 1*3 = 3, the weight at the
        // third position. The section must have Complements off, or the sign would flip.
        std::vector<int> out;
        for (int k = 0; k < n; ++k) {
            std::string text(static_cast<std::size_t>(k), '0');
            text += '1';
            out.push_back(std::stoi(calc(index, text.c_str())));
        }
        return out;
    }
    // The weights a cycle gives over the first n positions.
    static std::vector<int> cycle(const std::vector<int>& cycle, int n = 40) {
        std::vector<int> out;
        for (int k = 0; k < n; ++k)
            out.push_back(cycle[static_cast<std::size_t>(k) % cycle.size()]);
        return out;
    }
    // Reads the file itself, not the list in memory. The default "<missing>" tells an absent key
    // from one that is present with an empty value.
    std::string value(const char* section, const char* key) const {
        char buf[512];
        win::GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, file().c_str());
        return buf;
    }
};

TEST_F(AlgoFileTest, WeightsTexts) {
    struct Case {
        const char* text;
        std::vector<int> cycle;
    } cases[] = {
        {"3, 1", {3, 1}},
        {"1,2,,3 4", {1, 2, 3, 4}},
        {"1,3", {1, 3}},
        {"7", {7}},
        {"", {0}},        // a zero at position 0 is used itself
        {"0,5", {0, 5}},  // position 0 always counts, the later zero ends the cycle
        {"2,0,5", {2}},
        {"1,a,3", {1}},  // a letter gives 0, which ends the cycle there
        {"1,-3", {1, -3}},
        {" 4,5", {4, 5}},
        {"1,99999,2", {1, 32767, 2}},  // beyond 16 bits: clamped
        {"1,2,3,", {1, 2, 3}},
    };
    // All cases go into one file, so case i becomes algorithm i. Each needs a name, since an empty
    // one would end the list early.
    std::string text;
    int n = 0;
    for (const Case& c : cases) {
        text += section(n, "W" + std::to_string(n + 1), "0", c.text, "Products", "OFF");
        ++n;
    }
    load(text);
    ASSERT_EQ(_GetNumAlgo(), n);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(std::string("Weights=") + cases[i].text);
        // The longest cycle here has four weights, so forty positions repeat it ten times and also
        // show a wrong cycle length.
        EXPECT_EQ(effective_weights(i), cycle(cases[i].cycle));
    }
}

TEST_F(AlgoFileTest, AtMostThirtyOneWeights) {
    std::vector<int> all;
    std::string thirty_two, forty;
    for (int k = 1; k <= 40; ++k) {
        all.push_back(k);
        (k <= 32 ? thirty_two : forty) += std::to_string(k) + ",";
    }
    // forty holds just the weights 33 to 40, so the second section needs both strings to get all
    // forty.
    load(section(0, "32", "0", thirty_two, "Products", "OFF") +
         section(1, "40", "0", thirty_two + forty, "Products", "OFF"));
    std::vector<int> first31(all.begin(), all.begin() + 31);
    // Position 31, counted from 0, must be back at weight 1; a 32nd weight, if kept, would show as
    // 32 there. The 64 positions cover two full cycles and the start of a third.
    EXPECT_EQ(effective_weights(0, 64), cycle(first31, 64));
    EXPECT_EQ(effective_weights(1, 64), cycle(first31, 64));
    // Saving writes the 31 kept and reads back the same.
    ASSERT_EQ(_DeleteUserAlgo(1), 1);
    // The weights are saved without the trailing comma that the loaded text had.
    std::string expected;
    for (int k = 1; k <= 31; ++k)
        expected += (k > 1 ? "," : "") + std::to_string(k);
    EXPECT_EQ(value("ALGO0", "Weights"), expected);
    // Loading again drops the list in memory, so the next check sees what the file holds.
    ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), 1), 1);
    EXPECT_EQ(effective_weights(0, 64), cycle(first31, 64));
}

// Just the words "products" and "on", in any case, switch their options on; other or empty texts
// mean digits and no complement. With the complement, the remainder 6 of "56" becomes 10 - 6 = 4.
TEST_F(AlgoFileTest, SumAndComplementsIgnoreCase) {
    struct Case {
        const char* sum;
        const char* complements;
        const char* expected;  // "56" with modulus 10, weights 2,1
    } cases[] = {
        {"Products", "OFF", "6"},                                                    // 10 + 6 = 16
        {"products", "OFF", "6"}, {"PRODUCTS", "OFF", "6"}, {"Digits", "OFF", "7"},  // 1 + 0 + 6
        {"", "OFF", "7"},         {"Product", "OFF", "7"},  {"Products", "On", "4"},
        {"Products", "on", "4"},  {"Products", "yes", "6"}, {"Products", "", "6"},
    };
    std::string text;
    int n = 0;
    for (const Case& c : cases) {
        text += section(n, "S" + std::to_string(n + 1), "10", "2,1", c.sum, c.complements);
        ++n;
    }
    text += "[ALGO" + std::to_string(n) + "]\nName=Bare\nWeights=2,1\n";  // Sum and Complements missing
    load(text);
    ASSERT_EQ(_GetNumAlgo(), n + 1);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(std::string("Sum=") + cases[i].sum + " Complements=" + cases[i].complements);
        EXPECT_EQ(calc(i, "56"), cases[i].expected);
    }
    EXPECT_EQ(calc(n, "56"), "7");  // digits, modulus 0, no complement
}

TEST_F(AlgoFileTest, GapOrEmptyNameEndsTheListAndSavingDropsTheRest) {
    // Loading stops at the missing ALGO2, so ALGO3 is not reached, and "[ALGO2x]" must not be
    // taken for ALGO2.
    load("[Version]\nVer=0.1\n" + section(0, "A", "10", "1", "Products", "ON") +
         section(1, "B", "10", "1", "Products", "ON") + section(3, "D", "10", "1", "Products", "ON") +
         "[ALGO2x]\nName=X\n");
    EXPECT_EQ(_GetNumAlgo(), 2);
    EXPECT_EQ(_GetAlgoID("D"), -1);

    // An empty name ends the list just as a missing section does, even though ALGO1 has a modulus.
    load(section(0, "A", "10", "1", "Products", "ON") + "[ALGO1]\nName=\nModulus=7\n" +
         section(2, "C", "10", "1", "Products", "ON"));
    EXPECT_EQ(_GetNumAlgo(), 1);
    // The save writes the whole file from the list in memory, so sections that were not loaded
    // disappear from it.
    ASSERT_EQ(_DeleteUserAlgo(0), 1);
    EXPECT_EQ(_GetNumAlgo(), 0);
    EXPECT_EQ(value("Version", "Ver"), "0.1");
    EXPECT_EQ(value("ALGO1", "Modulus"), "<missing>");
    EXPECT_EQ(value("ALGO2", "Name"), "<missing>");
}

TEST_F(AlgoFileTest, SavingRenumbersAndWritesEveryField) {
    // The values are spelled loosely to show that saving normalizes them: "products" becomes
    // "Products", "x" becomes "Digits" or "OFF", and "2, 1" becomes "2,1". In the last section
    // reading removes the outer double quotes and leaves 'q'; saving must add them again, or the
    // next load would strip the single quotes too.
    load("[Version]\nVer=0.1\n" + section(0, "A", "10", "1,3", "products", "on", "first") +
         section(1, "B", "0", "", "x", "x") + section(2, "C", "-5", "2, 1", "PRODUCTS", "OFF", "third") +
         section(3, "\"'q'\"", "1", "1", "", "", "\"  two blanks, and one \""));
    // The remaining three move down by one section number, so ALGO3 must be gone from the file.
    ASSERT_EQ(_DeleteUserAlgo(0), 1);
    struct Expect {
        const char* section;
        const char* key;
        const char* value;
    } expect[] = {
        {"Version", "Ver", "0.1"},
        {"ALGO0", "Name", "B"},
        {"ALGO0", "Description", ""},
        {"ALGO0", "Modulus", "0"},
        {"ALGO0", "Weights", ""},
        {"ALGO0", "Sum", "Digits"},
        {"ALGO0", "Complements", "OFF"},
        {"ALGO1", "Name", "C"},
        {"ALGO1", "Description", "third"},
        {"ALGO1", "Modulus", "-5"},
        {"ALGO1", "Weights", "2,1"},
        {"ALGO1", "Sum", "Products"},
        {"ALGO1", "Complements", "OFF"},
        {"ALGO2", "Name", "'q'"},
        {"ALGO2", "Description", "  two blanks, and one "},
        {"ALGO3", "Name", "<missing>"},
    };
    for (const Expect& e : expect)
        EXPECT_EQ(value(e.section, e.key), e.value) << e.section << "/" << e.key;
    // The list in memory and the file agree.
    ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), 1), 1);
    EXPECT_EQ(_GetNumAlgo(), 3);
    EXPECT_EQ(Name(0), "B");
    EXPECT_EQ(Name(1), "C");
    EXPECT_EQ(Name(2), "'q'");
}

// An algo.def that is a link to a shared file: saving writes the shared
// file, keeps the link and the file's permissions.
TEST_F(AlgoFileTest, SavingThroughALinkKeepsTheLinkAndTheMode) {
    namespace fs = std::filesystem;
    // Group write is a bit that the common umask 022 clears on new files, so a replacement that
    // did not take over the old mode would show up here.
    const fs::perms shared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
    fs::create_directory(dir_ / "shared");
    {
        // The stream closes at the end of this block, so the text is written out before the file
        // is loaded.
        std::ofstream out(dir_ / "shared" / "algo.def", std::ios::binary);
        out << section(0, "A", "10", "1,3", "products", "on") + section(1, "B", "11", "1", "digits", "off");
    }
    fs::permissions(dir_ / "shared" / "algo.def", shared);
    // The target is relative and is resolved from the link's own directory, not from the current
    // one.
    fs::create_symlink("shared/algo.def", dir_ / "algo.def");
    ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), 1), 1);
    ASSERT_EQ(_GetNumAlgo(), 2);
    ASSERT_EQ(_DeleteUserAlgo(0), 1);
    EXPECT_TRUE(fs::is_symlink(dir_ / "algo.def"));
    EXPECT_EQ(fs::status(dir_ / "shared" / "algo.def").permissions(), shared);
    char buf[80];
    // Reading by the shared path shows that the target itself changed, not a new file in place of
    // the link.
    win::GetPrivateProfileString("ALGO0", "Name", "", buf, sizeof buf, (dir_ / "shared" / "algo.def").c_str());
    EXPECT_STREQ(buf, "B");
}

TEST_F(AlgoFileTest, NamesAndIds) {
    load(section(0, "EAN", "10", "1,3", "Products", "ON") + section(1, "ean", "10", "1,3", "Products", "ON") +
         section(2, "EAN", "11", "1", "Products", "ON"));
    // Two algorithms are named "EAN"; the lookup returns the first.
    EXPECT_EQ(_GetAlgoID("EAN"), 0);
    EXPECT_EQ(_GetAlgoID("ean"), 1);
    EXPECT_EQ(_GetAlgoID("Ean"), -1);
    EXPECT_EQ(_GetAlgoID(""), -1);
    EXPECT_EQ(_GetAlgoID(nullptr), -1);

    struct Case {
        int index;
        int size;
        int result;
        const char* buffer;  // 6 bytes, preset to "#####"
    } cases[] = {
        {0, 6, 1, "EAN\0\0\0"}, {0, 3, 1, "EAN##"},  // size equal to the length: no terminator
        {0, 2, 1, "EA###"},     {0, 0, 1, "#####"}, {3, 6, 0, "#####"}, {-1, 6, 0, "#####"},
    };
    for (const Case& c : cases) {
        char buf[7] = "#####";
        EXPECT_EQ(_GetAlgoName(c.index, buf, c.size), c.result) << c.index << "/" << c.size;
        // The explicit length compares all six bytes, including the zeros that strncpy pads with
        // and the "#" bytes that must stay untouched.
        EXPECT_EQ(std::string(buf, 6), std::string(c.buffer, 6)) << c.index << "/" << c.size;
    }
    EXPECT_EQ(_DeleteUserAlgo(3), 0);
    EXPECT_EQ(_DeleteUserAlgo(-1), 0);
    // Removing "ean" moves the second "EAN" from index 2 to index 1.
    EXPECT_EQ(_DeleteUserAlgo(1), 1);
    EXPECT_EQ(_GetAlgoID("ean"), -1);
    EXPECT_EQ(_GetAlgoID("EAN"), 0);
    // Modulus 11 gives 11 - 1 = 10, while the other "EAN" would give 9, so this proves which
    // algorithm now stands at index 1.
    EXPECT_EQ(calc(1, "1"), "10");
}

TEST_F(AlgoFileTest, BeforeInitAndAfterCleanUpTheListIsEmpty) {
    // Clean-up sets the list pointer back to null, the same state as before the first
    // initialization.
    _CleanUpDigCalcModule();
    char buf[8] = "x";
    EXPECT_EQ(_GetNumAlgo(), 0);
    EXPECT_EQ(_GetAlgoName(0, buf, 8), 0);
    EXPECT_EQ(_GetAlgoID("EAN"), -1);
    EXPECT_EQ(_CalcCD(0, "1", buf), 0);
    EXPECT_EQ(_DeleteUserAlgo(0), 0);
    // The module object does not depend on the list and stays available after clean-up.
    EXPECT_NE(_GetDigCalcModule(), nullptr);
}

TEST_F(AlgoFileTest, MalformedFilesLoadWhatIsValid) {
    // Missing file and missing directory.
    EXPECT_EQ(_InitDigCalcModule((dir_ / "nowhere").c_str(), 1), 1);
    EXPECT_EQ(_GetNumAlgo(), 0);
    load("");
    EXPECT_EQ(_GetNumAlgo(), 0);

    // Binary contents.
    std::mt19937 rng(7);
    // The generator's fixed seed yields the same 65536 bytes on each run, so a failure can be
    // repeated.
    std::string noise(1 << 16, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    load(noise);
    EXPECT_EQ(_GetNumAlgo(), 0);
    // The line break puts the section header at the start of a line; without it the header would
    // be the tail of a noise line.
    load(noise + "\n" + section(0, "Valid", "10", "1,3", "Products", "ON") + noise);
    EXPECT_EQ(_GetNumAlgo(), 1);
    EXPECT_EQ(Name(0), "Valid");

    // A name that starts with a zero byte is empty and ends the list.
    load(section(0, "A", "10", "1", "Products", "ON") + section(1, std::string("\0B", 2), "10", "1", "Products", "ON") +
         section(2, "C", "10", "1", "Products", "ON"));
    EXPECT_EQ(_GetNumAlgo(), 1);

    // Huge numbers, long lines, forty weights, a valid section after them.
    std::string huge = std::string(10000, '9');
    // Reading cuts the modulus to 79 nines and the weights to 255 characters, which lie before the
    // comma. Both clamp to 32767, leaving a single weight.
    load(section(0, std::string(10000, 'N'), huge, huge + "," + huge, "Products", "ON", std::string(10000, 'd')) +
         section(1, "Neg", "-" + huge, "-" + huge, "Products", "OFF"));
    ASSERT_EQ(_GetNumAlgo(), 2);
    // A value buffer of 80 bytes leaves 79 characters for the name.
    EXPECT_EQ(Name(0), std::string(79, 'N'));
    EXPECT_EQ(calc(0, "0"), "0");
    EXPECT_EQ(calc(1, "1"), "-32768");  // modulus clamped to -32768 (skipped), weight -32768

    // Thousands of sections load and save in reasonable time.
    std::string many = "[Version]\nVer=0.1\n";
    const int count = 3000;
    for (int i = 0; i < count; ++i)
        many += section(i, "A" + std::to_string(i), "10", "1,3", "Products", "ON");
    load(many);
    ASSERT_EQ(_GetNumAlgo(), count);
    EXPECT_EQ(_GetAlgoID("A2999"), 2999);
    // One deletion renumbers and rewrites all the remaining 2999 sections.
    ASSERT_EQ(_DeleteUserAlgo(0), 1);
    ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), 1), 1);
    EXPECT_EQ(_GetNumAlgo(), count - 1);
    // The former ALGO1 is now first, so the renumbered file was loaded and not the old one.
    EXPECT_EQ(Name(0), "A1");
}

TEST_F(AlgoFileTest, DirectoryWithOrWithoutSlash) {
    write_file(section(0, "EAN", "10", "1,3", "Products", "ON"));
    // Both spellings must lead to the same file, since algo_file_path adds a slash just when the
    // directory lacks one.
    for (std::string d : {dir_.string(), dir_.string() + "/"}) {
        ASSERT_EQ(_InitDigCalcModule(d.c_str(), 1), 1);
        EXPECT_EQ(_GetNumAlgo(), 1) << d;
    }
}

}  // namespace
}  // namespace digcalc_test
