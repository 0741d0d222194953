// The shared decoder of the dBASE header and field descriptors: against the
// malformed files that TZajem refuses, and against files that idxtool once
// read otherwise than the record source (so that it indexed them wrongly
// or refused what the record source reads).
#include "dbf_bytes.h"
#include "fixture.h"

#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/recsrc/zajem.h>

#include <functional>

using namespace recsrc_test;
using idxkit::dbf::Fault;

namespace {

const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 20}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}};

std::string person(const std::string& name) {
    std::string r = name;
    r.resize(20, ' ');
    return r + " 3019900305T";
}

std::string with(std::string s, const std::function<void(std::string&)>& change) {
    change(s);
    return s;
}

// Open_File's answer for the bytes; the field count when it opened.
int open_answer(const TempDir& dir, const std::string& bytes, int* num_fields = nullptr) {
    const std::string path = dir.file("layout.dbf");
    write_bytes(path, bytes);
    TZajem z(KindDbfNdx, nullptr);
    const int r = z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0);
    if (num_fields) *num_fields = z.FieldCount;
    z.Close_File(0);
    return r;
}

// idxtool build of an NDX on NAME: its output, "BUILT" at the end when it built.
std::string idxtool_build(const TempDir& dir, const std::string& bytes) {
    const std::string path = dir.file("tool.dbf");
    write_bytes(path, bytes);
    const std::string tool = std::string(TARVELLO_BINARY_DIR) + "/tools/idxtool/idxtool";
    return test_support::command_output(tool + " build '" + dir.file("tool.ndx") + "' --dbf '" + path +
                                        "' --field NAME 2>&1 && echo BUILT");
}

}  // namespace

TEST(DbfLayout, MalformedFilesAsTheRecordSourceRefusesThem) {
    TempDir dir;
    const std::string good = make_dbf(kPeople, {person("Ann")});
    std::string level7_long = make_dbf({}, {}, 0x04);  // a dBASE 7 file whose one name has 12 bytes
    level7_long.resize(68, '\0');
    level7_long += std::string("TWELVE_BYTES") + std::string(20, '\0') + "C\x05" + std::string(14, '\0') + "\x0D";
    put_le(level7_long, 8, static_cast<std::uint32_t>(level7_long.size()), 2);
    put_le(level7_long, 10, 6, 2);
    struct Case {
        const char* what;
        std::string bytes;
        Fault fault;
        int open;  // Open_File's result
    };
    const Case cases[] = {
        {"well formed", good, Fault::none, 0},
        {"version 0x01", with(good, [](std::string& s) { s[0] = 0x01; }), Fault::bad_version, ErrBadDbfVersion},
        {"empty file", "", Fault::short_header, ErrDbf},
        {"header cut", good.substr(0, 20), Fault::short_header, ErrDbf},
        {"ends behind the descriptors, no 0x0D", good.substr(0, 32 + 4 * 32), Fault::short_descriptors, ErrDbf},
        {"header length beyond the file",
         with(good,
              [](std::string& s) {
                  put_le(s, 8, 0xFFF0, 2);
                  s.resize(32 + 4 * 32);
              }),
         Fault::short_descriptors, ErrDbf},
        {"header length 0xFFFF", with(good, [](std::string& s) { put_le(s, 8, 0xFFFF, 2); }), Fault::bad_header_length,
         ErrDbf},
        {"record length shorter than its fields", with(good, [](std::string& s) { put_le(s, 10, 10, 2); }),
         Fault::fields_outside_record, ErrDbf},
        {"record length 0", with(good, [](std::string& s) { put_le(s, 10, 0, 2); }), Fault::fields_outside_record,
         ErrDbf},
        {"dBASE 7 name longer than 11 bytes", level7_long, Fault::long_name, ErrBadDbfVersion},
        {"header length below the descriptors", with(good, [](std::string& s) { put_le(s, 8, 40, 2); }), Fault::none,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const idxkit::dbf::Layout layout = idxkit::dbf::decode(c.bytes);
        EXPECT_EQ(layout.fault, c.fault) << idxkit::dbf::fault_text(layout.fault);
        int num_fields = -1;
        EXPECT_EQ(open_answer(dir, c.bytes, &num_fields), c.open);
        if (layout.ok()) {
            EXPECT_EQ(static_cast<std::size_t>(num_fields), layout.fields.size());
        }
        // Every prefix decodes without reading past its end (the sanitizers
        // of the fuzzer watch the same).
        for (std::size_t n = 0; n < c.bytes.size(); n += 7)
            idxkit::dbf::decode(std::string(c.bytes, 0, n));
    }

    const idxkit::dbf::Layout layout = idxkit::dbf::decode(good);
    ASSERT_EQ(layout.fields.size(), 4u);
    EXPECT_EQ(layout.records, 1u);
    EXPECT_EQ(layout.header_length, 32u + 4 * 32 + 1);
    EXPECT_EQ(layout.record_length, 33u);
    EXPECT_EQ(layout.fields[2].name, "BORN");
    EXPECT_EQ(layout.fields[2].type, 'D');
    EXPECT_EQ(layout.fields[2].offset, 23u);
    EXPECT_EQ(layout.record_offset(2), 32u + 4 * 32 + 1 + 33);
}

// Files on which idxtool and the record source used to disagree: idxtool
// now builds an index exactly where the record source reads the file, and
// from the same fields.
TEST(DbfLayout, IdxtoolReadsWhatTheRecordSourceReads) {
    TempDir dir;
    const std::string good = make_dbf(kPeople, {person("Ann"), person("Bob")});
    // A character field with byte 17 set: its decimals, not a high length byte.
    std::string decimals = make_dbf({{"NAME", 'C', 20, 1}, {"AGE", 'N', 3}}, {"Ann", "Bob"});

    EXPECT_NE(idxtool_build(dir, good).find("BUILT"), std::string::npos);

    std::string out = idxtool_build(dir, with(good, [](std::string& s) { s[0] = 0x01; }));
    EXPECT_EQ(out.find("BUILT"), std::string::npos) << out;
    EXPECT_NE(out.find("not a known dBASE version"), std::string::npos) << out;
    EXPECT_EQ(open_answer(dir, with(good, [](std::string& s) { s[0] = 0x01; })), ErrBadDbfVersion);

    EXPECT_EQ(open_answer(dir, decimals), 0);
    const idxkit::dbf::Layout layout = idxkit::dbf::decode(decimals);
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(layout.fields[0].length, 20u);
    EXPECT_EQ(layout.fields[0].decimals, 1u);
    out = idxtool_build(dir, decimals);
    EXPECT_NE(out.find("BUILT"), std::string::npos) << out;

    // No fields: a sound file to both; idxtool finds no NAME in it.
    const std::string empty = make_dbf({}, {});
    int num_fields = -1;
    EXPECT_EQ(open_answer(dir, empty, &num_fields), 0);
    EXPECT_EQ(num_fields, 0);
    out = idxtool_build(dir, empty);
    EXPECT_EQ(out.find("BUILT"), std::string::npos) << out;
    EXPECT_NE(out.find("no field NAME"), std::string::npos) << out;
}

// Every version that a program of the dBASE family writes opens in the
// record source and in idxtool, with the same fields; the bytes no such
// program writes are refused by both (1001).
TEST(DbfLayout, VersionsOfTheDbaseFamily) {
    TempDir dir;
    const std::string good = make_dbf(kPeople, {person("Ann"), person("Bob")});
    for (const int version : {0x02, 0x03, 0x07, 0x30, 0x31, 0x32, 0x43, 0x83, 0x87, 0x8B, 0xCB, 0xF5, 0xFB}) {
        SCOPED_TRACE(version);
        const std::string bytes = with(good, [&](std::string& s) { s[0] = static_cast<char>(version); });
        int num_fields = -1;
        EXPECT_EQ(open_answer(dir, bytes, &num_fields), 0);
        EXPECT_EQ(num_fields, 4);
        const std::string out = idxtool_build(dir, bytes);
        EXPECT_NE(out.find("BUILT"), std::string::npos) << out;
    }
    for (const int version : {0x00, 0x01, 0x05, 0x06, 0x8A, 0xE5, 0xFF}) {
        SCOPED_TRACE(version);
        const std::string bytes = with(good, [&](std::string& s) { s[0] = static_cast<char>(version); });
        EXPECT_EQ(open_answer(dir, bytes), ErrBadDbfVersion);
        EXPECT_EQ(idxtool_build(dir, bytes).find("BUILT"), std::string::npos);
    }
}

// A Visual FoxPro system field (flag 0x01, _NullFlags) is in no list and
// reads as no text; the binary fields beside it read as numbers.
TEST(DbfLayout, VisualFoxProSystemFieldStaysOutOfTheLists) {
    TempDir dir;
    std::string qty("\x18\xfc\xff\xff", 4);  // -1000, little-endian
    std::string bytes = make_dbf({{"NAME", 'C', 5}, {"QTY", 'I', 4}, {"_NullFlags", '0', 1}},
                                 {"Ann  " + qty + std::string(1, '\x01')}, 0x30);
    bytes[32 + 2 * 32 + 18] = 0x01;  // the third descriptor's flags: a system field
    const std::string path = dir.file("vfp.dbf");
    write_bytes(path, bytes);
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(z.Get_First_Rec(), 0);
    char line[128];
    ASSERT_EQ(z.Get_Field_Data(line, sizeof line, 1), 0);
    EXPECT_STREQ(line, "NAME\tQTY\t");
    ASSERT_EQ(z.Get_Field_Data(line, sizeof line, 0), 0);
    EXPECT_STREQ(line, "Ann\t-1000\t");
    int widths[8];
    EXPECT_EQ(z.Get_Field_Lens(widths, 8), 2);
    char text[16] = "junk";
    EXPECT_EQ(z.Get_Rec_Field("_NullFlags", sizeof text, text, -1), 0);
    EXPECT_STREQ(text, "");
    z.Close_File(0);
}
