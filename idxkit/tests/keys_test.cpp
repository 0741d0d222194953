// Number and date keys: the encodings against keys that other programs
// wrote (a Clipper index over a negated field, dBASE Plus numeric tags),
// and the orders they must give.
#include "file_bytes.h"
#include "ntx_test_support.h"
#include "samples_dir.h"

#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/mdx.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives two lower-case digits per byte, high half first, so 0x35 becomes "35". Keys contain zero
// bytes, and as hex a mismatch is printed in full.
std::string hex(const unsigned char* bytes, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// One value with the width and decimals of its field, and the key expected for it, which is
// exactly len characters long.
struct NtxCase {
    double value;
    int len, dec;
    const char* key;
};

TEST(NtxNumberKeys, EncodeAndDecode) {
    // Positive values are padded with zeros on the left. In a negative key each digit becomes a
    // character below '0' in ASCII, a lower one for a higher digit, and the point stays: in four
    // places -5 gives three commas and an apostrophe. A value that rounds to zero, as -0.001 does
    // at two decimals, gets the plain zero key.
    const NtxCase cases[] = {
        {1012.66, 9, 2, "001012.66"}, {-1012.66, 9, 2, ",,+,+*.&&"},  {0, 6, 2, "000.00"},    {-0.001, 6, 2, "000.00"},
        {-5, 4, 0, ",,,'"},           {-499, 13, 2, ",,,,,,,(##.,,"}, {99999, 5, 0, "99999"}, {-9999, 5, 0, ",####"},
        {7.5, 3, 1, "7.5"},
    };
    for (const NtxCase& c : cases) {
        std::string key(static_cast<std::size_t>(c.len), '?');
        ASSERT_TRUE(idxkit::ntx_number_key(c.value, c.len, c.dec, key.data())) << c.value;
        EXPECT_EQ(key, c.key) << c.value;
        // No case has this value, so a decoder that returned true without setting back would fail
        // the comparison below.
        double back = 1e9;
        ASSERT_TRUE(idxkit::ntx_key_number(key.data(), key.size(), back)) << c.key;
        EXPECT_DOUBLE_EQ(back, c.value == -0.001 ? 0 : c.value) << c.key;
    }
    // The field's stored text gives the same key as its value.
    char key[9];
    idxkit::ntx_number_key(" -1012.66", 9, key);
    // The nine key characters fill the array and leave no room for a terminator, so the length is
    // given.
    EXPECT_EQ(std::string(key, 9), ",,+,+*.&&");
    // Too wide for the field, or no number: refused.
    char small[3];
    // The sign needs a place too: -100 takes four characters, just as 1000 does.
    EXPECT_FALSE(idxkit::ntx_number_key(-100, 3, 0, small));
    EXPECT_FALSE(idxkit::ntx_number_key(1000, 3, 0, small));
    double v;
    EXPECT_FALSE(idxkit::ntx_key_number("ABC", 3, v));
}

// Byte order of the keys is the numeric order, negatives first.
TEST(NtxNumberKeys, ByteOrderIsNumericOrder) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> cents(-99999999, 99999999);
    std::vector<std::pair<std::string, double>> keys;
    for (int i = 0; i < 2000; ++i) {
        const double value = cents(rng) / 100.0;
        std::string key(12, ' ');
        ASSERT_TRUE(idxkit::ntx_number_key(value, 12, 2, key.data()));
        keys.emplace_back(key, value);
    }
    // Pairs sort by key bytes first, and the value decides only between equal keys. A wrong byte
    // order therefore shows up as a value that drops from one pair to the next.
    std::sort(keys.begin(), keys.end());
    for (std::size_t i = 1; i < keys.size(); ++i)
        ASSERT_LE(keys[i - 1].second, keys[i].second) << keys[i - 1].first << " " << keys[i].first;
}

// A Clipper index over -Salary: every key decodes to minus its record's
// salary.
TEST(NtxNumberKeys, ClipperIndexOverANegatedField) {
    SKIP_WITHOUT_SAMPLES();
    const std::vector<std::string> salaries = file_bytes::dbf_values(sample_file("ntx", "TEST10K.DBF"), {"SALARY"});
    NtxIndex index(sample_file("ntx", "10kSalary.ntx").c_str());
    ASSERT_TRUE(index.open_ok);
    ASSERT_EQ(index.key_dec, 2);
    long n = 0;
    // Lies far below every negated salary, so the first entry passes the order check.
    double last = -1e300;
    for (const auto& [key, recno] : ntx_test::walk(index)) {
        double value = 0;
        ASSERT_TRUE(idxkit::ntx_key_number(key.data(), key.size(), value)) << key;
        // Record numbers start at 1 and the vector at 0, so a zero here would index before its
        // start.
        ASSERT_GE(recno, 1);
        EXPECT_DOUBLE_EQ(value, -std::stod(salaries[static_cast<std::size_t>(recno - 1)])) << recno;
        // Records with the same salary give equal keys, so the order need not be strict.
        EXPECT_LE(last, value);
        last = value;
        ++n;
    }
    EXPECT_EQ(n, 10000);
}

struct MdxCase {
    const char* text;
    const char* key;  // hex of the 12 bytes
};

TEST(MdxNumberKeys, PackedDecimal) {
    // Byte 1 holds the width of the text (a field's), at most 20.
    const MdxCase cases[] = {
        {"1", "350510000000000000000000"},          {"   5", "351150000000000000000000"},
        {"12.5", "361112500000000000000000"},       {"-12.5", "369512500000000000000000"},
        {"0", "340500000000000000000000"},          {"  ", "340900000000000000000000"},
        {"-0.00", "341500000000000000000000"},      {"0.05", "331150000000000000000000"},
        {"100", "370d10000000000000000000"},        {"1012.66", "381d10126600000000000000"},
        {"        10", "362910000000000000000000"}, {"12345678901234567890", "485112345678901234567890"},
    };
    for (const MdxCase& c : cases) {
        unsigned char key[12];
        ASSERT_TRUE(idxkit::mdx_number_key(c.text, std::strlen(c.text), key)) << c.text;
        EXPECT_EQ(hex(key, 12), c.key) << c.text;
        EXPECT_DOUBLE_EQ(idxkit::mdx_key_number(key), std::atof(c.text)) << c.text;
        // From a number, the same key apart from the width.
        unsigned char from_double[12];
        idxkit::mdx_number_key(std::atof(c.text), from_double);
        // A double is sure to keep only 15 decimal digits, so the 20-digit case cannot come back
        // exactly; only its first byte is compared, below.
        if (std::strlen(c.text) <= 15) {
            EXPECT_EQ(idxkit::compare_mdx_numbers(from_double, key, 12), 0) << c.text;
        }
        EXPECT_EQ(hex(from_double, 1), hex(key, 1)) << c.text;
    }
    unsigned char key[12];
    // A second point, a sign without digits, a letter, and 21 digits where 20 is the most.
    for (const char* bad : {"1.2.3", "-", "12a", "123456789012345678901"})
        EXPECT_FALSE(idxkit::mdx_number_key(bad, std::strlen(bad), key)) << bad;
}

TEST(MdxNumberKeys, CompareByValue) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> any(-1e6, 1e6);
    std::vector<double> values{0, -0.5, 0.5, 1e-9, -1e-9, 1e12, -1e12, 10, 9.99, -10, -9.99};
    for (int i = 0; i < 500; ++i)
        values.push_back(std::round(any(rng) * 1000) / 1000);
    // Each value meets six others: zero, a tiny one, a huge one, 9.99 and two random ones (the
    // first 11 places are the fixed values). These six also meet themselves, which tests equality.
    for (double a : values)
        for (double b : {values[0], values[3], values[5], values[8], values[20], values[300]}) {
            unsigned char x[12], y[12];
            idxkit::mdx_number_key(a, x);
            idxkit::mdx_number_key(b, y);
            const int c = idxkit::compare_mdx_numbers(x, y, 12);
            ASSERT_EQ(c < 0, a < b) << a << " " << b;
            ASSERT_EQ(c == 0, a == b) << a << " " << b;
        }
}

// Numeric tags written by dBASE Plus (N(1,0) fields) and by the writer of
// the mdx samples (an N(10,0) field): each key is our encoding of its
// record's field, byte for byte.
TEST(MdxNumberKeys, OtherWritersTagsHoldOurEncoding) {
    SKIP_WITHOUT_SAMPLES();
    struct Tag {
        // The field name must be spelled as in the data file, since dbf_values compares names
        // exactly; the tag name is given separately.
        const char *dir, *dbf, *mdx, *name, *field;
    };
    const Tag tags[] = {{"more/dbaseplus", "qaid.DBF", "qaid.MDX", "IMPORTANCE", "Importance"},
                        {"more/dbaseplus", "qaid.DBF", "qaid.MDX", "ENGINEER_NO", "Engineer_No"},
                        {"mdx", "TEST.DBF", "TEST.MDX", "TEST2", "TEST2"}};
    for (const auto& [dir, dbf_name, mdx_name, name, field] : tags) {
        const std::string dbf = sample_file(dir, dbf_name);
        MdxIndex mdx(sample_file(dir, mdx_name).c_str());
        ASSERT_TRUE(mdx.open_ok);
        const std::vector<std::string> values = file_bytes::dbf_values(dbf, {field});
        MdxTag* tag = mdx.tag(name);
        ASSERT_NE(tag, nullptr) << name;
        ASSERT_EQ(tag->type(), 'N');
        ASSERT_EQ(tag->top(), 0);
        long n = 0;
        // top() already stands on the first entry, so that one is checked before the first skip.
        do {
            const std::string& text = values[static_cast<std::size_t>(tag->recno() - 1)];
            unsigned char key[12];
            // The text keeps its blanks and so has the full field width, which byte 1 of the key
            // needs in order to match.
            ASSERT_TRUE(idxkit::mdx_number_key(text.data(), text.size(), key)) << text;
            // The key bytes start behind the entry's four-byte record number. Comparing hex, not
            // compare_mdx_numbers, also catches a different width.
            EXPECT_EQ(hex(key, 12), hex(reinterpret_cast<const unsigned char*>(tag->key() + 4), 12)) << text;
            ++n;
        } while (tag->skip(1) == 1);
        EXPECT_EQ(n, static_cast<long>(values.size())) << name;
    }
}

TEST(DateKeys, DayNumbers) {
    unsigned char key[8];
    ASSERT_TRUE(idxkit::date_key("20000101", 0, key));
    EXPECT_EQ(idxkit::double_key(key), 2451545.0);
    // The second argument is the number stored for a blank date: 1e100 puts blanks behind every
    // real day, 0 puts them in front.
    ASSERT_TRUE(idxkit::date_key("        ", 1e100, key));
    EXPECT_EQ(idxkit::double_key(key), 1e100);
    ASSERT_TRUE(idxkit::date_key("        ", 0, key));
    EXPECT_EQ(idxkit::double_key(key), 0.0);
    EXPECT_FALSE(idxkit::date_key("2000XX01", 0, key));
    unsigned char later[8];
    idxkit::date_key("19991231", 0, later);
    idxkit::date_key("20000101", 0, key);
    // 19991231 is day 2451544, one less than 20000101, so the first key compares greater.
    EXPECT_GT(idxkit::compare_double_keys(key, later, 8), 0);
}

}  // namespace
