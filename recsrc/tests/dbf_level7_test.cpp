// TZajem over dBASE 7 tables (version 0x04, 0x8C with a memo file: 48-byte
// field descriptors from offset 68): a table built here byte by byte with
// every binary field type they add, and the tables of dBASE Plus, read
// against a decoding of their bytes written here.
#include "fixture.h"

#include <tarvello/recsrc/zajem.h>

#include <cstdint>
#include <cstring>

using namespace recsrc_test;

namespace {

// Builds dBASE 7 tables as byte strings, writes them to a temporary directory and checks what
// TZajem reads back from them. A list of these field descriptions drives level7_table, which lays
// out header and descriptors, while the small encoders below produce record bytes that must follow
// the same field order and lengths. The last test turns to the sample tables instead and decodes
// their raw bytes itself, so that the expected values do not come from TZajem.
struct Level7Field {
    std::string name;
    char type;
    int length;
};

// A dBASE 7 table: the 68-byte header, the descriptors, 0x0D, the records
// (each given without its deletion flag) and 0x1A.
std::string level7_table(const std::vector<Level7Field>& fields, const std::vector<std::string>& records) {
    // Starts at 1 for the deletion flag. The five fields of kTypes give 1 + 4 + 8 + 8 + 4 + 5 =
    // 30.
    int record_length = 1;
    for (const Level7Field& f : fields)
        record_length += f.length;
    const int header_length = 68 + 48 * static_cast<int>(fields.size()) + 1;
    std::string h(68, '\0');
    h[0] = 0x04;
    h[1] = 124;
    h[2] = 1;
    h[3] = 1;
    const std::uint32_t n = static_cast<std::uint32_t>(records.size());
    for (int i = 0; i < 4; ++i)
        h[4 + i] = static_cast<char>(n >> (8 * i));
    // Both lengths are stored low byte first. Five fields make a header of 68 + 5 * 48 + 1 = 309
    // bytes, 0x135, stored as 0x35 0x01.
    h[8] = static_cast<char>(header_length);
    h[9] = static_cast<char>(header_length >> 8);
    h[10] = static_cast<char>(record_length);
    h[11] = static_cast<char>(record_length >> 8);
    std::memcpy(&h[32], "DBWINUS0", 8);
    for (const Level7Field& f : fields) {
        std::string d(48, '\0');
        // The name may take at most 32 bytes, because the type follows at offset 32. Shorter names
        // stay padded with the zeros of d.
        std::memcpy(&d[0], f.name.data(), f.name.size());
        d[32] = f.type;
        d[33] = static_cast<char>(f.length);
        h += d;
    }
    h += '\x0d';
    // Records are not padded here: each must already hold exactly the sum of the field lengths, or
    // the records after it shift.
    for (const std::string& r : records)
        h += " " + r;
    h += '\x1a';
    return h;
}

std::string be32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

// A long as dBASE 7 stores it: big-endian, the sign bit inverted.
std::string long_field(std::int32_t v) {
    // -5 is 0xFFFFFFFB and becomes 0x7FFFFFFB, while 0 becomes 0x80000000, so comparing the bytes
    // as unsigned gives the numeric order.
    return be32(static_cast<std::uint32_t>(v) ^ 0x80000000u);
}

// A double: big-endian, the sign bit set for v >= 0, every bit inverted
// for negative v.
std::string double_field(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // -1.5 is 0xBFF8000000000000 and becomes 0x4007FFFFFFFFFFFF; 0.0 only gains the top bit.
    // Inverting all bits of a negative makes larger magnitudes sort lower.
    bits = (bits >> 63) ? ~bits : bits | (std::uint64_t(1) << 63);
    return be32(static_cast<std::uint32_t>(bits >> 32)) + be32(static_cast<std::uint32_t>(bits));
}

// Day number and milliseconds since midnight, both as plain big-endian values without the sign
// inversion of long_field.
std::string stamp(std::uint32_t julian_day, std::uint32_t ms) {
    return be32(julian_day) + be32(ms);
}

// A failed read comes back as its result code in angle brackets, so a mismatch shows the code in
// the test output.
std::string field(TZajem& z, const char* name) {
    char out[256];
    int r = z.Get_Rec_Field(name, sizeof out, out, -1);
    return r == 0 ? std::string(out) : "<" + std::to_string(r) + ">";
}

// The order here fixes the byte layout of the records in BinaryFieldsReadAsText and the columns of
// its expected values.
const std::vector<Level7Field> kTypes = {
    {"N_LONG", 'I', 4}, {"N_DOUBLE", 'O', 8}, {"N_STAMP", '@', 8}, {"N_AUTO", '+', 4}, {"NAME", 'C', 5}};

TEST(DbfLevel7, BinaryFieldsReadAsText) {
    TempDir dir;
    const std::string path = dir.file("types.dbf");
    write_bytes(
        path,
        level7_table(kTypes,
                     {
                         long_field(-5) + double_field(-1.5) + stamp(2460370, 49530000) + long_field(1) + "Ann  ",
                         long_field(2147483647) + double_field(1e10) + std::string(8, '\0') + long_field(2) + "Bob  ",
                         long_field(0) + double_field(0.0) + stamp(2440588, 0) + long_field(3) + "Cy   ",
                     }));
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(z.FieldCount, 5);
    char type[8] = {};
    // Field numbers count from 1, so 3 is N_STAMP, kTypes[2].
    ASSERT_EQ(z.FieldType(3, sizeof type, type), 0);
    EXPECT_EQ(type[0], '@');
    // Day 2460370 is 19782 days after 2440588, which is 1 January 1970, hence 29 February 2024;
    // 49530000 ms is 13:45:30. The stamp of eight zero bytes in the second record reads as an
    // empty text.
    const std::vector<std::vector<std::string>> want = {
        {"-5", "-1.5", "20240229 13:45:30", "1", "Ann"},
        {"2147483647", "10000000000", "", "2", "Bob"},
        {"0", "0", "19700101 00:00:00", "3", "Cy"},
    };
    ASSERT_EQ(z.Get_First_Rec(), 0);
    for (std::size_t r = 0; r < want.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r + 1));
        for (std::size_t f = 0; f < kTypes.size(); ++f)
            EXPECT_EQ(field(z, kTypes[f].name.c_str()), want[r][f]);
        if (r + 1 < want.size()) {
            ASSERT_EQ(z.Get_Next_Rec(), 0);
        }
    }
    // A buffer too small for the text is refused, nothing written behind.
    ASSERT_EQ(z.Get_First_Rec(), 0);
    // The call is told of 3 bytes only, so the fourth is a sentinel that shows a write past the
    // stated size. The stamp's text needs 17 characters.
    char small[4];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(z.Get_Rec_Field("N_STAMP", 3, small, -1), ErrDbf);
    EXPECT_EQ(small[3], '#');
    z.Close_File(0);
}

TEST(DbfLevel7, FieldNamesLongerThanElevenAreRefused) {
    TempDir dir;
    const std::string path = dir.file("long.dbf");
    // The 16-byte name fits the descriptor's 32-byte name area, so the table itself is well laid
    // out and only the name's length is at issue.
    write_bytes(path, level7_table({{"A_VERY_LONG_NAME", 'C', 3}}, {"abc"}));
    TZajem z(KindDbfNdx, nullptr);
    EXPECT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), ErrBadDbfVersion);
    z.Close_File(0);
}

// The dBASE Plus tables: every record's fields equal their bytes (the
// autoincrement decoded here), in record order and in the order of
// engineer.ndx, an index of numbers.
TEST(DbfLevel7, DbasePlusTables) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    const std::string qaid = (samples_dir() / "more" / "dbaseplus" / "qaid.DBF").string();
    const std::string bytes = read_bytes(qaid);
    ASSERT_EQ(static_cast<unsigned char>(bytes[0]), 0x8C);
    // The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the higher
    // bits.
    const unsigned header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const unsigned length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    // Records count from 1, and offset 0 within a record is the deletion flag, so the first field
    // starts at 1.
    auto raw = [&](int record, unsigned at, unsigned n) {
        return bytes.substr(header + (record - 1) * length + at, n);
    };
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        while (!s.empty() && s.front() == ' ')
            s.erase(0, 1);
        return s;
    };
    {
        // The block ends this object's life before the same table is opened again with an index.
        TZajem z(KindDbfNdx, nullptr);
        ASSERT_EQ(z.Open_File(qaid.c_str(), nullptr, 0, 0, nullptr, 0), 0);
        ASSERT_EQ(z.FieldCount, 6);
        char name[16] = {};
        ASSERT_EQ(z.FieldName(2, sizeof name, name), 0);
        // Exactly eleven characters, the longest name still accepted.
        EXPECT_STREQ(name, "Engineer_No");
        ASSERT_EQ(z.Get_First_Rec(), 0);
        for (int r = 1; r <= 18; ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            const std::string autoinc = raw(r, 1, 4);
            // Reverses long_field: the bytes 80 00 00 01 join to 0x80000001, and flipping the top
            // bit gives 1.
            const std::int32_t id = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(static_cast<unsigned char>(autoinc[0])) << 24 |
                 static_cast<unsigned char>(autoinc[1]) << 16 | static_cast<unsigned char>(autoinc[2]) << 8 |
                 static_cast<unsigned char>(autoinc[3])) ^
                0x80000000u);
            EXPECT_EQ(field(z, "QAID_No"), std::to_string(id));
            // Offset 5 follows the flag and the four autoincrement bytes. The field is one byte
            // wide.
            EXPECT_EQ(field(z, "Engineer_No"), trimmed(raw(r, 5, 1)));
            EXPECT_EQ(field(z, "Summary"), trimmed(raw(r, 8, 95)));
            if (r < 18) {
                ASSERT_EQ(z.Get_Next_Rec(), 0);
            }
        }
        z.Close_File(0);
    }
    TZajem z(KindDbfNdx, nullptr);
    const std::string ndx = (samples_dir() / "more" / "dbaseplus" / "engineer.ndx").string();
    ASSERT_EQ(z.Open_File(qaid.c_str(), nullptr, 0, 0, ndx.c_str(), 0), 0);
    ASSERT_EQ(z.Get_First_Rec(), 0);
    std::string last;
    int count = 0;
    do {
        const std::string e = field(z, "Engineer_No");
        // Comparing texts gives the numeric order here because the number has a single digit
        // position. The empty starting value of last lets the first record pass.
        EXPECT_LE(last, e);
        last = e;
        ++count;
    } while (z.Get_Next_Rec() == 0 && count < 100);
    EXPECT_EQ(count, 18);
    z.Close_File(0);
}

}  // namespace
