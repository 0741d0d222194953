// dBASE text in its code page: files written by python3-dbf in code pages
// 437, 850, 852 and 1252, indexed by idxtool, read and searched in UTF-8
// through every index kind, and never changed by reading.
#include "fixture.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/recsrc/codepage.h>
#include <tarvello/recsrc/zajem.h>

#include <cstdlib>
#include <map>

using namespace recsrc_test;

namespace {

struct CodePageCase {
    int code_page;
    std::vector<std::string> names;  // in UTF-8, as python3-dbf is given them
};

const std::vector<CodePageCase>& cases() {
    static const std::vector<CodePageCase> kCases = {
        {437, {"Müller", "Öztürk", "Bézier", "Smith", "Müllerová"}},
        {850, {"Müller", "Öztürk", "Bézier", "Smith", "Øster"}},
        {852, {"Šuštar", "Müller", "Čermák", "Smith", "Łukasz"}},
        {1252, {"Müller", "Öztürk", "Bézier", "Smith", "Œuvre"}},
    };
    return kCases;
}

// DIR/NAME.dbf written by python3-dbf in the code page, field NAME C(20)
// with the names, CITY C(12) "Köln" in each record.
std::string write_names(const TempDir& dir, const std::string& name, int code_page,
                        const std::vector<std::string>& names) {
    std::string path = dir.file(name + ".dbf");
    std::string script =
        "import dbf\n"
        "t = dbf.Table(" +
        std::string("'") + path + "', 'NAME C(20); CITY C(12)', codepage='cp" + std::to_string(code_page) +
        "', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n";
    for (const std::string& n : names)
        script += "t.append(('" + n + "', 'Köln'))\n";
    script += "t.close()\n";
    run_python(dir, script);
    return path;
}

// Runs idxtool build; true when it succeeded.
bool idxtool_build(const std::string& index, const std::string& dbf, const std::string& extra = "") {
    std::string tool = std::string(TARVELLO_BINARY_DIR) + "/tools/idxtool/idxtool";
    std::string out = test_support::command_output(tool + " build '" + index + "' --dbf '" + dbf + "' --field NAME " +
                                                   extra + " 2>&1 && echo BUILT");
    return out.find("BUILT") != std::string::npos;
}

std::string padded(const std::string& utf8, std::size_t characters) {
    std::size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return utf8 + std::string(characters > count ? characters - count : 0, ' ');
}

// A Windows directory of the test's own with the given KORVANE.INI text.
void use_windows_directory(const TempDir& dir, const std::string& korvane) {
    fs::create_directories(dir.path() / "windir");
    write_bytes((dir.path() / "windir" / "KORVANE.INI").string(), korvane);
    ::setenv("TARVELLO_WINDIR", (dir.path() / "windir").c_str(), 1);
}

std::string field(TZajem& z, const char* name, int size = 64) {
    std::vector<char> out(static_cast<std::size_t>(size), '#');
    if (z.Get_Rec_Field(name, size, out.data(), -1) != 0) return "<fail>";
    return out.data();
}

}  // namespace

// Each code page: the records read back as UTF-8, field by field and as
// lines, as python3-dbf reads them; exact and prefix searches typed in
// UTF-8 find them through NTX, NDX and MDX; keys come out in UTF-8; the
// data and index files are unchanged afterwards.
TEST(DbfCodePage, ReadAndSearchInUtf8ThroughEveryIndexKind) {
    for (const CodePageCase& c : cases()) {
        SCOPED_TRACE("code page " + std::to_string(c.code_page));
        TempDir dir;
        const std::string data = write_names(dir, "NAMES", c.code_page, c.names);
        ASSERT_TRUE(idxtool_build(dir.file("NAMES.NTX"), data));
        ASSERT_TRUE(idxtool_build(dir.file("NAMES.NDX"), data));
        ASSERT_TRUE(idxtool_build(dir.file("NAMES.mdx"), data, "--tag NAME"));
        std::map<std::string, std::string> before;
        for (const auto& e : fs::directory_iterator(dir.path()))
            before[e.path().string()] = read_bytes(e.path().string());

        // python3-dbf reads the same texts.
        std::vector<std::string> python = python_read(data);
        ASSERT_EQ(python.size(), c.names.size() + 1);

        struct Kind {
            int kind;
            std::string index;
        };
        for (const Kind& k : {Kind{KindDbfNtx, dir.file("NAMES.NTX")}, Kind{KindDbfNdx, dir.file("NAMES.NDX")},
                              Kind{KindDbfMdx, "NAME"}}) {
            SCOPED_TRACE("kind " + std::to_string(k.kind));
            TZajem z(k.kind, nullptr);
            ASSERT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, k.index.c_str(), 0), 0);
            EXPECT_EQ(z.Get_Code_Page(), c.code_page);
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                ASSERT_EQ(z.Get_N_Rec(static_cast<long>(i + 1)), 0);
                EXPECT_EQ(field(z, "name"), c.names[i]);
                EXPECT_EQ(field(z, "CITY"), "Köln");
                char line[128];
                ASSERT_EQ(z.Get_Field_Data(line, sizeof line, 0), 0);
                EXPECT_EQ(line, python[i + 1]);
            }
            for (std::size_t i = 0; i < c.names.size(); ++i) {
                const std::string& name = c.names[i];
                SCOPED_TRACE(name);
                // Exact: the key as stored (padded to the field's 20 characters).
                EXPECT_EQ(z.Search_Rec("NAME", padded(name, 20).c_str()), 0);
                EXPECT_EQ(z.GetRecNum(), static_cast<long>(i + 1));
                char key[64] = {};
                ASSERT_EQ(z.Get_Key_Value("NAME", key, sizeof key), 0);
                EXPECT_EQ(std::string(key), padded(name, 20));
                // Prefix: the name without its padding.
                std::string prefix = name;
                ASSERT_EQ(z.Search_Rec_Part("NAME", prefix.data()), 0);
                EXPECT_EQ(z.GetRecNum(), static_cast<long>(i + 1));
                long recNos[8] = {};
                char key_text[8][32] = {};
                char* keys[8];
                for (int j = 0; j < 8; ++j)
                    keys[j] = key_text[j];
                int found = z.ExtSearch_Rec_Part("NAME", prefix.data(), recNos, 8, keys, 30, 0);
                ASSERT_GE(found, 1);
                EXPECT_EQ(std::string(key_text[0]), padded(name, 20));
            }
            // Müller and Müllerová: the prefix "Mül" finds both in key order.
            if (c.code_page == 437) {
                char mul[] = "Mül";
                long recNos[8] = {};
                EXPECT_EQ(z.ExtSearch_Rec_Part("NAME", mul, recNos, 8, nullptr, 0, 0), 2);
                EXPECT_EQ(recNos[0], 1);
                EXPECT_EQ(recNos[1], 5);
            }
            z.Close_File(0);
        }
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(read_bytes(path), bytes) << path;
    }
}

// A search value that the file's code page cannot hold finds nothing (it
// is not turned into another text that might match).
TEST(DbfCodePage, ValuesTheCodePageCannotHoldFindNothing) {
    TempDir dir;
    const std::string data = write_names(dir, "NAMES", 850, {"Sustar", "Müller"});
    ASSERT_TRUE(idxtool_build(dir.file("NAMES.NTX"), data));
    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, dir.file("NAMES.NTX").c_str(), 0), 0);
    char sustar[] = "Šuštar";  // no Š in code page 850
    EXPECT_EQ(z.Search_Rec_Part("NAME", sustar), ErrDbf);
    EXPECT_EQ(z.Search_Rec("NAME", padded("Šuštar", 20).c_str()), ErrDbf);
    long recNos[4];
    EXPECT_EQ(z.ExtSearch_Rec_Part("NAME", sustar, recNos, 4, nullptr, 0, 0), -1);
    char bad[] = "M\xFFller";  // no UTF-8
    EXPECT_EQ(z.Search_Rec_Part("NAME", bad), ErrDbf);
    char star[] = "*";
    EXPECT_EQ(z.ExtSearch_Rec_Part("NAME", star, recNos, 4, nullptr, 0, 0), 2);
    z.Close_File(0);
}

// Language driver byte 0: the setting KORVANE.INI [dBASE] CodePage decides,
// 437 without it; Set_Code_Page overrides either for the open object.
TEST(DbfCodePage, ByteZeroFollowsTheSettingAndCallersOverride) {
    TempDir dir;
    const std::string data = write_names(dir, "EAST", 852, {"Šuštar"});
    std::string bytes = read_bytes(data);
    ASSERT_EQ(recsrc::CodePageOfLanguageDriver(static_cast<unsigned char>(bytes[29])), 852);
    bytes[29] = 0;
    write_bytes(data, bytes);

    struct Setting {
        std::string korvane;
        int code_page;
        std::string name;
    };
    // 0xE6 0x75 0xE7 0x74 0x61 0x72 in 437: µ u τ t a r.
    for (const Setting& s : {Setting{"", 437, "µuτtar"}, Setting{"[dBASE]\nCodePage=852\n", 852, "Šuštar"},
                             Setting{"[dbase]\ncodepage = 1250\n", 1250, "ćuçtar"}}) {
        SCOPED_TRACE(s.korvane);
        use_windows_directory(dir, s.korvane);
        TZajem z(KindDbfNdx, nullptr);
        ASSERT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, nullptr, 0), 0);
        EXPECT_EQ(z.Get_Code_Page(), s.code_page);
        EXPECT_EQ(field(z, "NAME"), s.name);
        EXPECT_EQ(z.Set_Code_Page(852), 0);
        EXPECT_EQ(field(z, "NAME"), "Šuštar");
        EXPECT_EQ(z.Set_Code_Page(0), 0);  // the bytes as stored
        EXPECT_EQ(field(z, "NAME"), "\xE6u\xE7tar");
        EXPECT_EQ(z.Set_Code_Page(12345), ErrDbf);
        EXPECT_EQ(z.Get_Code_Page(), 0);
        z.Close_File(0);
        EXPECT_EQ(z.Set_Code_Page(852), ErrDbf);  // nothing open
        EXPECT_EQ(z.Get_Code_Page(), ErrDbf);
    }
    ::unsetenv("TARVELLO_WINDIR");
    TZajem table(KindParadox, nullptr);
    EXPECT_EQ(table.Set_Code_Page(850), ErrKindUnsupported);
    TZajem unknown(7, nullptr);
    EXPECT_EQ(unknown.Get_Code_Page(), ErrKindUnsupported);
}

// Bytes that the code page has no character for come out as U+FFFD, one
// for each byte; texts are cut at whole characters.
TEST(DbfCodePage, UnmappableBytesAndCuts) {
    TempDir dir;
    const std::string twenty = "ÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜÜ";
    const std::string ten = "ÜÜÜÜÜÜÜÜÜÜ";
    const std::string data = write_names(dir, "WEST", 1252, {"Müller", "ÜÜÜÜÜÜ", twenty});
    ASSERT_TRUE(idxtool_build(dir.file("WEST.NTX"), data));
    std::string bytes = read_bytes(data);
    std::size_t at = bytes.find("M\xFCller");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = '\x81';  // undefined in 1252
    bytes[at + 2] = '\x8D';  // undefined in 1252
    write_bytes(data, bytes);

    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, dir.file("WEST.NTX").c_str(), 0), 0);
    ASSERT_EQ(z.Get_N_Rec(1), 0);
    EXPECT_EQ(field(z, "NAME"), "M\uFFFD\uFFFDler");
    ASSERT_EQ(z.Get_N_Rec(2), 0);
    EXPECT_EQ(field(z, "NAME", 21), "ÜÜÜÜÜÜ");
    // CITY C(12) "Köln" (5 bytes of UTF-8): a buffer of 13 bytes is taken.
    EXPECT_EQ(field(z, "CITY", 13), "Köln");
    EXPECT_EQ(field(z, "CITY", 12), "<fail>");  // the field's length decides, as ever

    // A field of twenty Ü (40 bytes of UTF-8) in a buffer of 21 bytes:
    // ten whole characters.
    ASSERT_EQ(z.Get_N_Rec(3), 0);
    EXPECT_EQ(field(z, "NAME", 64), twenty);
    EXPECT_EQ(field(z, "NAME", 21), ten);
    EXPECT_EQ(field(z, "NAME", 22), ten);  // 21 bytes of room: still ten
    char line[80];
    ASSERT_EQ(z.Get_Field_Data(line, 22, 0), 0);
    EXPECT_EQ(std::string(line), ten + "\t");  // no room left for CITY

    // The key under the cursor into a buffer of 5 bytes: "ÜÜ" (4 bytes),
    // terminated; into 4 bytes: "ÜÜ" filling it, not terminated.
    char six_u[] = "ÜÜ";
    ASSERT_EQ(z.Search_Rec_Part("NAME", six_u), 0);
    char key[8];
    std::memset(key, '#', sizeof key);
    ASSERT_EQ(z.Get_Key_Value("NAME", key, 5), 0);
    EXPECT_EQ(std::string(key, 5), std::string("ÜÜ\0", 5));
    std::memset(key, '#', sizeof key);
    ASSERT_EQ(z.Get_Key_Value("NAME", key, 3), 0);
    EXPECT_EQ(std::string(key, 4), std::string("\xC3\x9C\0#", 4));
    z.Close_File(0);

    // The conversion itself.
    EXPECT_EQ(recsrc::CodePageToUtf8(1252, "\x80\x81"), "€\uFFFD");
    EXPECT_EQ(recsrc::CodePageToUtf8(932, "\x82\xA0\x82"), "あ\uFFFD");
    EXPECT_EQ(recsrc::CodePageToUtf8(65001, "a\xC3"), "a\uFFFD");
    EXPECT_EQ(recsrc::CodePageToUtf8(895, "a\xA0"), "a\uFFFD");  // unknown to the C library
    EXPECT_FALSE(recsrc::CodePageKnown(895));
    std::string out;
    EXPECT_TRUE(recsrc::Utf8ToCodePage(932, "あ", out));
    EXPECT_EQ(out, "\x82\xA0");
    EXPECT_FALSE(recsrc::Utf8ToCodePage(437, "€", out));
    EXPECT_EQ(recsrc::CodePageOfLanguageDriver(0x02), 850);
    EXPECT_EQ(recsrc::CodePageOfLanguageDriver(0xC8), 1250);
    EXPECT_EQ(recsrc::CodePageOfLanguageDriver(0x00), 0);
    EXPECT_EQ(recsrc::CodePageOfLanguageDriver(0xFE), 0);
}

// The record selection dialog (offscreen) lists the UTF-8 texts of a CP850
// file found by a prefix typed in UTF-8.
TEST(DbfCodePage, RecordSelectionShowsUtf8) {
    TempDir dir;
    const std::string data = write_names(dir, "NAMES", 850, {"Müller", "Smith", "Müllerová"});
    ASSERT_TRUE(idxtool_build(dir.file("NAMES.NTX"), data));
    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, dir.file("NAMES.NTX").c_str(), 0), 0);
    std::vector<std::string> shown;
    std::string searched;
    {
        owl::ScopedModalHook hook([&](TDialog& d) {
            shown = owl::lines(d, 200);
            searched = owl::text(d, 202);
            // TARVELLO_SCREENSHOT_DIR set: a picture for a person to look at.
            if (const char* shots = std::getenv("TARVELLO_SCREENSHOT_DIR"); shots && *shots)
                owl::save_screenshot(d, fs::path(shots) / "recsrc-records-cp850.png");
            owl::click(d, 203);  // All
            owl::click(d, 1);    // OK
        });
        char value[] = "Mül";
        long recNos[4] = {};
        EXPECT_EQ(z.ExtSearch_Rec_Part("NAME", value, recNos, 4, nullptr, 0, 1), 2);
        EXPECT_EQ(recNos[0], 1);
        EXPECT_EQ(recNos[1], 3);
    }
    EXPECT_EQ(searched, "Mül");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[2], padded("Müller", 20) + "\tMüller\tKöln");
    EXPECT_EQ(shown[3], padded("Müllerová", 20) + "\tMüllerová\tKöln");
    z.Close_File(0);
}
