/*
 * Exercises reading and writing of INI profile files, and the replacement of whole files, on real
 * files in a temporary Windows directory. A typical test puts exact bytes on disk, calls the win
 * functions with a bare file name, then compares the returned text or the bytes now in the file.
 * Two helpers turn the raw buffer of GetPrivateProfileString into strings by its returned count,
 * so zeros inside a value or between names stay visible. Parsed files are cached, so tests that
 * rewrite a file and read it again also depend on the cache noticing the change.
 */
#include <tarvello/platform/win/filewrite.h>
#include <tarvello/platform/win/profile.h>

#include "test_env.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

using wintest::TempWinDir;

// Names given to the inherited write and read are relative to dir_, which is also where the win
// functions look for a file name without a directory, until a test points TARVELLO_WINDIR
// elsewhere.
class Profile : public TempWinDir {};

// Builds the result from the returned count, not from the terminator, so a value holding a NUL
// byte comes back whole. The count is also stored in ret when the caller passes it.
std::string get(const char* section, const char* key, const char* def, int size = 256, const char* file = "KORVANE.INI",
                int* ret = nullptr) {
    // The X fill makes a count larger than the text written show up as stray characters in the
    // comparison.
    std::vector<char> buf(std::size_t(size) + 8, 'X');
    int n = win::GetPrivateProfileString(section, key, def, buf.data(), size, file);
    if (ret) *ret = n;
    return std::string(buf.data(), std::size_t(n));
}

// A zero-separated list as "a|b|c|" (checks the double zero too).
std::string list(const char* section, int size = 256, int* ret = nullptr) {
    // Exactly size bytes, without slack, so size must be at least 2: the checks below read buf[1]
    // for an empty list.
    std::vector<char> buf(std::size_t(size), 'X');
    // A null key asks for the key names of the section, and a null section for the section names.
    // The default must not appear in the result: a section that is not there gives an empty list.
    int n = win::GetPrivateProfileString(section, nullptr, "ignored", buf.data(), size, "KORVANE.INI");
    if (ret) *ret = n;
    std::string out;
    // Keeps buf[n], read below, inside the buffer.
    EXPECT_LE(n + 1, size);
    for (int i = 0; i < n; ++i)
        out.push_back(buf[std::size_t(i)] ? buf[std::size_t(i)] : '|');
    EXPECT_EQ(buf[std::size_t(n)], '\0');
    // ends with two zeros: after the last name, or after a cut name
    std::size_t u = std::size_t(n);
    // In a full list the count includes the zero of the last name, so "A", "B" gives n = 4 with
    // zeros at 3 and 4. A cut list ends on a letter: size 6 gives "LogF" with n = 4 and zeros at 4
    // and 5, hence the look at buf[u + 1].
    EXPECT_TRUE(n == 0 ? buf[1] == '\0' : (buf[u - 1] == '\0' || buf[u + 1] == '\0'));
    return out;
}

// Holds a key repeated in another case and a section repeated in another case, to show that the
// first one wins. The last two values are a valid two-byte UTF-8 letter and bytes that are not
// UTF-8, for the tests of cutting.
const char* const kSample =
    "; settings\r\n"
    "[LogFile]\r\n"
    "State=1\r\n"
    "  Variable Trace Mode = 0  \r\n"
    "Quoted=\"  spaced  \"\r\n"
    "Single='x'\r\n"
    "Empty=\r\n"
    "state=second entry is not read\r\n"
    "\r\n"
    "[PATH]\r\n"
    "SYSTEM=/srv/korvane\r\n"
    "Number=  -42abc\r\n"
    "Big=99999999999\r\n"
    "NotNumber=abc\r\n"
    "[logfile]\r\n"
    "State=repeated section is not read\r\n"
    "Extra=1\r\n"
    "[INTERNATIONAL]\r\n"
    "Language=Fr\xc3\xa4nkisch\r\n"
    "Bytes=\x80\x80\x80\x80\r\n";

TEST_F(Profile, Reading) {
    write("KORVANE.INI", kSample);
    // The size counts the terminator, so size 5 leaves four characters of a value. For Language,
    // size 4 has room for "Fr" and half of the next letter, and the half is dropped; size 5 fits
    // the letter whole.
    struct Case {
        const char* section;
        const char* key;
        const char* def;
        int size;
        const char* expected;
    } cases[] = {
        {"LogFile", "State", "d", 256, "1"},
        {"LOGFILE", "state", "d", 256, "1"},                // case of section and key ignored
        {"LogFile", "variable trace mode", "d", 256, "0"},  // blanks around key and value trimmed
        {"LogFile", "Quoted", "d", 256, "  spaced  "},      // one pair of quotes removed
        {"LogFile", "Single", "d", 256, "x"},
        {"LogFile", "Empty", "d", 256, ""},  // present but empty: not the default
        {"LogFile", "Missing", "default", 256, "default"},
        {"LogFile", "Missing", "trailing   ", 256, "trailing"},  // default loses trailing blanks
        {"LogFile", "Missing", nullptr, 256, ""},
        {"Nowhere", "State", "d", 256, "d"},
        {"LogFile", "Extra", "not in first section", 256, "not in first section"},
        {"PATH", "SYSTEM", "", 5, "/srv"},  // cut to size-1
        {"PATH", "SYSTEM", "", 1, ""},
        {"LogFile", "Missing", "long default", 5, "long"},  // the default is cut too
        {"  PATH  ", "SYSTEM", "", 256, "/srv/korvane"},
        {"INTERNATIONAL", "Language", "", 4, "Fr"},  // "Fr\xc3\xa4" is not cut inside the two-byte letter
        {"INTERNATIONAL", "Language", "", 5, "Fr\xc3\xa4"},
        {"INTERNATIONAL", "Bytes", "", 3, "\x80\x80"},  // no UTF-8: cut where it stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + (c.key ? c.key : "(null)"));
        int ret = -1;
        EXPECT_EQ(get(c.section, c.key, c.def, c.size, "KORVANE.INI", &ret), c.expected);
        // The count leaves out the terminator and is that of the cut text: SYSTEM with size 5
        // returns 4, not the full length of the value.
        EXPECT_EQ(ret, int(std::string(c.expected).size()));
    }
    char buf[4] = "abc";
    EXPECT_EQ(win::GetPrivateProfileString("PATH", "SYSTEM", "", buf, 0, "KORVANE.INI"), 0);
    EXPECT_STREQ(buf, "abc");  // size 0 writes nothing
}

TEST_F(Profile, Integers) {
    write("KORVANE.INI", kSample);
    // The default stands in for a missing key or section, not for a bad value: an empty value and
    // "abc" both read as 0. A number too large for an int stops at INT_MAX.
    struct Case {
        const char* section;
        const char* key;
        int def;
        int expected;
    } cases[] = {
        {"LogFile", "State", 7, 1},  {"LogFile", "Missing", 7, 7}, {"LogFile", "Empty", 7, 0},
        {"PATH", "Number", 7, -42},  // sign and leading digits
        {"PATH", "Big", 7, INT_MAX}, {"PATH", "NotNumber", 7, 0},  {"Nowhere", "State", -3, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(win::GetPrivateProfileInt(c.section, c.key, c.def, "KORVANE.INI"), c.expected);
    }
}

TEST_F(Profile, ListsOfSectionsAndKeys) {
    write("KORVANE.INI", kSample);
    EXPECT_EQ(list(nullptr), "LogFile|PATH|INTERNATIONAL|");  // the repeated section once
    {
        // Compares the raw bytes here, since list would turn the zeros into bars. The 46 is the
        // five names plus one zero each (6 + 20 + 7 + 7 + 6); without it the expected string would
        // end at the first zero.
        std::vector<char> buf(256);
        int n = win::GetPrivateProfileString("logfile", nullptr, "", buf.data(), 256, "KORVANE.INI");
        EXPECT_EQ(std::string(buf.data(), std::size_t(n)),
                  std::string("State\0Variable Trace Mode\0Quoted\0Single\0Empty\0", 46));
    }
    int ret = 0;
    EXPECT_EQ(list(nullptr, 6, &ret), "LogF");  // cut: size-2 characters and two zeros
    EXPECT_EQ(ret, 4);
    EXPECT_EQ(list("Nowhere"), "");
    write("KORVANE.INI", "");
    EXPECT_EQ(list(nullptr), "");
    // names with a NUL byte cannot be asked for: not listed, not read
    write("KORVANE.INI", std::string("[a\0b]\nk=v\n[c]\nk\0z=1\nk=w\n", 24));
    // The length 24 was needed to get the NUL bytes into the file. Section "a\0b" is skipped, and
    // so is key "k\0z", which leaves one k in section c.
    EXPECT_EQ(list(nullptr), "c|");
    EXPECT_EQ(list("c"), "k|");
    // Section "a\0b" must not answer to "a", as it would if its name were compared as a C string.
    EXPECT_EQ(get("a", "k", "none"), "none");
}

TEST_F(Profile, MissingFileAndNamesWithoutDirectory) {
    EXPECT_EQ(get("LogFile", "State", "none"), "none");
    EXPECT_EQ(list(nullptr), "");
    // a name without directory is in the Windows directory, found ignoring case
    write("korvane.ini", "[A]\nk=v\n");
    EXPECT_EQ(get("A", "k", ""), "v");
    // a name with a directory is used as it stands
    std::string other = (dir_ / "sub").string();
    std::filesystem::create_directory(other);
    std::string path = other + "/algo.def";
    // The file does not exist yet: the write creates it with its section, and with plain line
    // feeds.
    ASSERT_TRUE(win::WritePrivateProfileString("Algo1", "Name", "EAN", path.c_str()));
    EXPECT_EQ(read("sub/algo.def"), "[Algo1]\nName=EAN\n");
    EXPECT_EQ(get("Algo1", "Name", "", 256, path.c_str()), "EAN");
    // WIN.INI variants
    ASSERT_TRUE(win::WriteProfileString("windows", "device", "PDF,PDF,/tmp/out.pdf"));
    char buf[64];
    EXPECT_EQ(win::GetProfileString("Windows", "Device", "", buf, sizeof buf), 20);
    EXPECT_STREQ(buf, "PDF,PDF,/tmp/out.pdf");
    ASSERT_TRUE(win::WriteProfileString("intl", "iLzero", "1"));
    EXPECT_EQ(win::GetProfileInt("Intl", "ILZERO", 0), 1);
    // New sections go to the end of the file in the order written, spelled as the writer gave
    // them, although the reads above used another case.
    EXPECT_EQ(read("WIN.INI"), "[windows]\ndevice=PDF,PDF,/tmp/out.pdf\n[intl]\niLzero=1\n");
}

TEST_F(Profile, WritingKeepsEveryOtherLine) {
    const std::string base =
        "; comment\n"
        "[LogFile]\n"
        "State=1\n"
        "; inner comment\n"
        "Other=x\n"
        "\n"
        "[PATH]\n"
        "SYSTEM=/srv\n";
    // A null value deletes the key and a null key deletes the section, along with its comments and
    // blank lines up to the next header. Deleting what is not there succeeds and changes nothing.
    // A replaced key takes the caller's spelling, while the section header keeps its own.
    struct Case {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        std::string expected;
    } cases[] = {
        {"replace", "logfile", "STATE", "0",
         "; comment\n[LogFile]\nSTATE=0\n; inner comment\nOther=x\n\n[PATH]\nSYSTEM=/srv\n"},
        {"append to section, before its blank line", "LogFile", "New", "v",
         "; comment\n[LogFile]\nState=1\n; inner comment\nOther=x\nNew=v\n\n[PATH]\nSYSTEM=/srv\n"},
        {"append to last section", "PATH", "LOG", "/log",
         "; comment\n[LogFile]\nState=1\n; inner comment\nOther=x\n\n[PATH]\nSYSTEM=/srv\nLOG=/log\n"},
        {"new section", "INTERNATIONAL", "Language", "German", base + "[INTERNATIONAL]\nLanguage=German\n"},
        {"delete key", "LogFile", "other", nullptr,
         "; comment\n[LogFile]\nState=1\n; inner comment\n\n[PATH]\nSYSTEM=/srv\n"},
        {"delete section", "logfile", nullptr, nullptr, "; comment\n[PATH]\nSYSTEM=/srv\n"},
        {"delete missing key", "LogFile", "nothing", nullptr, base},
        {"delete missing section", "nothing", nullptr, nullptr, base},
        {"empty value", "PATH", "SYSTEM", "",
         "; comment\n[LogFile]\nState=1\n; inner comment\nOther=x\n\n[PATH]\nSYSTEM=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from the same text again, so no case depends on the one before.
        write("KORVANE.INI", base);
        EXPECT_TRUE(win::WritePrivateProfileString(c.section, c.key, c.value, "KORVANE.INI"));
        EXPECT_EQ(read("KORVANE.INI"), c.expected);
    }
}

TEST_F(Profile, WritingKeepsWindowsLineEndings) {
    write("KORVANE.INI", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n");
    // The three writes replace a line, add one to a section and add a new section; the lines they
    // write must end in CR LF like the rest of the file.
    ASSERT_TRUE(win::WritePrivateProfileString("A", "x", "5", "KORVANE.INI"));
    ASSERT_TRUE(win::WritePrivateProfileString("A", "z", "6", "KORVANE.INI"));
    ASSERT_TRUE(win::WritePrivateProfileString("C", "w", "7", "KORVANE.INI"));
    EXPECT_EQ(read("KORVANE.INI"), "[A]\r\nx=5\r\nz=6\r\n[B]\r\ny=2\r\n[C]\r\nw=7\r\n");
    EXPECT_EQ(get("A", "x", ""), "5");
}

// A file that starts with a UTF-8 byte order mark (as some editors save
// it) reads its first section, and a write changes that section in place.
TEST_F(Profile, ByteOrderMarkBeforeTheFirstSection) {
    write("KORVANE.INI", "\xEF\xBB\xBF[A]\nx=1\n[B]\ny=2\n");
    EXPECT_EQ(get("A", "x", "missing"), "1");
    // The mark must not become part of the first section's name, or A would be listed with three
    // extra bytes.
    EXPECT_EQ(list(nullptr), "A|B|");
    ASSERT_TRUE(win::WritePrivateProfileString("A", "x", "5", "KORVANE.INI"));
    EXPECT_EQ(read("KORVANE.INI"), "\xEF\xBB\xBF[A]\nx=5\n[B]\ny=2\n");
}

TEST_F(Profile, WritingRefusesWhatCouldNotBeReadBack) {
    write("KORVANE.INI", "[A]\nx=1\n");
    // Written out, these would read back as something else: key "k=v" would give the line "k=v=1",
    // which is key k, and ";x" would become a comment. A line break would split the entry in two.
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {nullptr, "x", "1"}, {"A", "x", "two\nlines"}, {"A", "x\r", "1"}, {"A]", "x", "1"},
        {"A", "k=v", "1"},   {"A", ";x", "1"},         {"A", "", "1"},    {"  ", "x", "1"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(win::WritePrivateProfileString(c.section, c.key, c.value, "KORVANE.INI"));
    }
    // A refused write leaves the file's bytes as they were.
    EXPECT_EQ(read("KORVANE.INI"), "[A]\nx=1\n");
}

TEST_F(Profile, WritingCreatesTheWindowsDirectoryAndFollowsCase) {
    std::filesystem::path nested = dir_ / "not" / "yet";
    // Neither "not" nor "yet" exists, so the write has to create two levels of directory.
    setenv("TARVELLO_WINDIR", nested.c_str(), 1);
    ASSERT_TRUE(win::WritePrivateProfileString("A", "x", "1", "KORVANE.INI"));
    EXPECT_EQ(read("not/yet/KORVANE.INI"), "[A]\nx=1\n");
    // an existing file in another case is the one written
    ASSERT_TRUE(win::WritePrivateProfileString("A", "y", "2", "korvane.ini"));
    EXPECT_FALSE(std::filesystem::exists(nested / "korvane.ini"));
    EXPECT_EQ(read("not/yet/KORVANE.INI"), "[A]\nx=1\ny=2\n");
}

TEST_F(Profile, NewFilesFollowTheUmaskOldFilesKeepTheirMode) {
    namespace fs = std::filesystem;
    // The umask belongs to the whole process, so the old one is put back right after the write. A
    // mask of 077 leaves 0600 for a new file.
    mode_t old = umask(077);
    ASSERT_TRUE(win::WritePrivateProfileString("A", "x", "1", "NEW.INI"));
    umask(old);
    EXPECT_EQ(fs::status(dir_ / "NEW.INI").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    write("OLD.INI", "[A]\n");
    // Mode 0640 differs from the 0644 that a new file gets under the common umask of 022, so
    // finding it afterwards shows that the old mode was carried over.
    fs::permissions(dir_ / "OLD.INI", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(win::WritePrivateProfileString("A", "x", "1", "OLD.INI"));
    EXPECT_EQ(fs::status(dir_ / "OLD.INI").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // no temporary file is left
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir_))
        files += e.is_regular_file();
    // NEW.INI and OLD.INI.
    EXPECT_EQ(files, 2);
}

// Whole-file replacement: links are followed and stay links, modes are
// kept, and nothing is left behind when it fails.
TEST_F(Profile, ReplaceFileFollowsLinksAndLeavesNothingOnFailure) {
    namespace fs = std::filesystem;
    // Group write is in the mode because a umask of 022 would take it from a newly created file;
    // finding it at the end shows that it was restored.
    const fs::perms shared =
        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write;
    fs::create_directory(dir_ / "real");
    write("real/shared.def", "old\n");
    fs::permissions(dir_ / "real/shared.def", shared);
    // The target is relative to the directory of the link, not to the current directory of the
    // process.
    fs::create_symlink("real/shared.def", dir_ / "link.def");
    // Its target does not exist yet; the replacement must create real/new.def and leave the link
    // in place.
    fs::create_symlink("real/new.def", dir_ / "dangling.def");
    fs::create_directory(dir_ / "adir");
    struct Row {
        const char* name;  // what replace_file is given
        bool ok;
        const char* file;  // where the text must be (nullptr: nowhere)
        const char* link;  // a name that must still be a link
    } rows[] = {
        {"link.def", true, "real/shared.def", "link.def"}, {"dangling.def", true, "real/new.def", "dangling.def"},
        {"plain.def", true, "plain.def", nullptr},         {"adir", false, nullptr, nullptr},
        {"missing/x.def", false, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A missing parent directory is an error here, whereas WritePrivateProfileString creates
        // the Windows directory when needed.
        EXPECT_EQ(win::replace_file(dir_ / r.name, "new\n"), r.ok);
        if (r.file) {
            EXPECT_EQ(read(r.file), "new\n");
        }
        if (r.link) {
            EXPECT_TRUE(fs::is_symlink(dir_ / r.link));
        }
    }
    EXPECT_EQ(fs::status(dir_ / "real/shared.def").permissions(), shared);
    EXPECT_TRUE(fs::is_directory(dir_ / "adir"));
    // no temporary file is left anywhere
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparing. That
    // "missing" is not among them shows that the failed call created no directory.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "dangling.def", "link.def", "new.def", "plain.def", "real",
                                               "shared.def"}));
}

TEST_F(Profile, ReadsAfterEveryWrite) {
    // the parsed file is cached; each write must be seen by the next read
    for (int i = 0; i < 50; ++i) {
        // Values from 0 to 9, and from 10 to 49, give files of equal size written in quick
        // succession, so size alone could not tell the cache that its copy is stale.
        std::string v = std::to_string(i);
        ASSERT_TRUE(win::WritePrivateProfileString("S", "k", v.c_str(), "KORVANE.INI"));
        ASSERT_EQ(get("S", "k", ""), v);
    }
    // and a change made by another program, even of the same size
    write("KORVANE.INI", "[S]\nk=77\n");
    // The loop left k=49, so the file has the same length as before, and this change went past the
    // win functions.
    EXPECT_EQ(get("S", "k", ""), "77");
}

TEST_F(Profile, MalformedFilesReadWhatIsValid) {
    std::string binary;
    // 37 is odd, so the products run through all 256 byte values before repeating, 16 times in
    // 4096 bytes. NUL, line breaks and brackets are thus among them.
    for (int i = 0; i < 4096; ++i)
        binary.push_back(char(i * 37 % 256));
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "[S" + std::to_string(i) + "]\nName=n" + std::to_string(i) + "\n";
    // The expected text is a std::string because one value contains a NUL byte. Unlike a NUL in a
    // name, one in a value does not hide the entry.
    struct Case {
        const char* what;
        std::string content;
        const char* section;
        const char* key;
        std::string expected;
    } cases[] = {
        {"binary before a section", binary + "\n[A]\nk=v\n", "A", "k", "v"},
        {"line of 100 000 characters", "[A]\nk=" + std::string(100000, 'y') + "\nj=2\n", "A", "j", "2"},
        {"unclosed section header", "[A\nk=v\n", "A", "k", "v"},
        {"no line break at the end", "[A]\nk=v", "A", "k", "v"},
        {"entries before any section", "k=v\n[A]\n", "A", "k", "dflt"},
        {"NUL bytes in a line", std::string("[A]\nk=a\0b\n", 10), "A", "k", std::string("a\0b", 3)},
        {"thousands of sections", many, "S4999", "Name", "n4999"},
        {"only blanks", "   \n\t\n", "A", "k", "dflt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write("KORVANE.INI", c.content);
        EXPECT_EQ(get(c.section, c.key, "dflt"), c.expected);
    }
    // a write into a malformed file keeps the bytes it does not change
    write("KORVANE.INI", binary + "\n[A]\nk=v\n");
    ASSERT_TRUE(win::WritePrivateProfileString("A", "k", "w", "KORVANE.INI"));
    // Compares the whole file: the 4096 bytes before the section must come through the rewrite
    // untouched, stray line breaks included.
    EXPECT_EQ(read("KORVANE.INI"), binary + "\n[A]\nk=w\n");
}

}  // namespace
