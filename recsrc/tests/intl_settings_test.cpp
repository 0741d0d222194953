/*
 * Pins how IntlSettings turns numbers, currency amounts and dates into text and back. Most tests
 * start from the built-in settings, overwrite the few fields that matter and compare the text or
 * the parsed values. The last test instead lets the constructor read a WIN.INI from a temporary
 * directory, which it names through an environment variable beforehand.
 */
#include "../src/intl_settings.h"

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using recsrc::IntlSettings;

// With 0 the object starts with a dollar sign, a comma between thousands and two decimals, as the
// currency test expects.
IntlSettings builtin() {
    return IntlSettings(0);
}

// FormatNumber is not told the buffer size, so the 64 bytes here must hold the longest text a test
// asks for.
std::string number(const IntlSettings& s, double v, int decimals, int withSign, int* result = nullptr) {
    char out[64];
    int r = s.FormatNumber(out, v, decimals, withSign);
    if (result) *result = r;
    return out;
}

// The result follows the sign of the value: -1 for a negative one even when withSign 0 drops the
// minus, otherwise 1, and 0 when no text was made. Zero without decimals and without a leading
// zero gives that empty text, while two decimals give .00.
TEST(IntlSettings, FormatNumberCases) {
    struct Case {
        double value;
        int decimals;
        int withSign;
        const char* thousand;
        const char* decimal;
        short lzero;
        const char* expected;
        int result;
    } cases[] = {
        {1234567.891, 2, 1, ".", ",", 1, "1.234.567,89", 1},
        {-1234.5, 2, 1, ",", ".", 1, "-1,234.50", -1},
        {-1234.5, 2, 0, ",", ".", 1, "1,234.50", -1},
        {0, 0, 1, ",", ".", 0, "", 0},
        {0, 0, 1, ",", ".", 1, "0", 1},
        {-0.25, 2, 1, ",", ".", 0, "-.25", -1},
        {0, 2, 1, ",", ".", 0, ".00", 1},
        {0, 2, 1, ",", ".", 1, "0.00", 1},
        {999, 0, 1, ",", ".", 1, "999", 1},
        {1000, 0, 1, "'", ".", 1, "1'000", 1},
        {123456, 1, 1, ",", ".", 1, "123,456.0", 1},
    };
    for (const Case& c : cases) {
        IntlSettings s = builtin();
        std::snprintf(s.sThousand, sizeof s.sThousand, "%s", c.thousand);
        std::snprintf(s.sDecimal, sizeof s.sDecimal, "%s", c.decimal);
        s.iLzero = c.lzero;
        int r = 99;
        EXPECT_EQ(number(s, c.value, c.decimals, c.withSign, &r), c.expected) << c.value;
        EXPECT_EQ(r, c.result) << c.value;
    }
}

TEST(IntlSettings, DefaultDecimalsAndHugeValues) {
    IntlSettings s = builtin();
    s.iDigits = 3;
    // Decimals of -1 stand for the iDigits field, here 3, so 1.5 is padded to 1.500.
    EXPECT_EQ(number(s, 1.5, -1, 1), "1.500");
    int r = 7;
    EXPECT_EQ(number(s, 1e300, 2, 1, &r), "");  // beyond the supported range: empty, never an overflow
    EXPECT_EQ(r, 0);
}

// Positive amounts follow iCurrency and negative ones iNegCurr, so the other column does not
// matter in a row. Numbers past the last pattern fall back to pattern 0: 7 prints $5.00 and 11
// prints ($5.00).
TEST(IntlSettings, FormatCurrencyPatterns) {
    struct Case {
        short pos;
        short neg;
        double value;
        const char* expected;
    } cases[] = {
        {0, 0, 5, "$5.00"},     {1, 0, 5, "5.00$"},     {2, 0, 5, "$ 5.00"},
        {3, 0, 5, "5.00 $"},    {7, 0, 5, "$5.00"},     {0, 0, -5, "($5.00)"},
        {0, 1, -5, "-$5.00"},   {0, 2, -5, "$-5.00"},   {0, 3, -5, "$5.00-"},
        {0, 4, -5, "(5.00$)"},  {0, 5, -5, "-5.00$"},   {0, 6, -5, "5.00-$"},
        {0, 7, -5, "5.00$-"},   {0, 8, -5, "-5.00 $"},  {0, 9, -5, "-$ 5.00"},
        {0, 10, -5, "5.00 $-"}, {0, 11, -5, "($5.00)"}, {0, 1, -1234.5, "-$1,234.50"},
    };
    for (const Case& c : cases) {
        IntlSettings s = builtin();
        s.iCurrency = c.pos;
        s.iNegCurr = c.neg;
        char out[64];
        s.FormatCurrency(out, c.value);
        EXPECT_STREQ(out, c.expected) << c.pos << "/" << c.neg << " " << c.value;
    }
}

TEST(IntlSettings, ParseNumber) {
    IntlSettings s = builtin();
    double v = 0;
    // The thousands sign is still the built-in comma, so the point in 1.234,50 is skipped without
    // being set as a separator. Parentheses mean a negative number.
    std::snprintf(s.sDecimal, sizeof s.sDecimal, ",");
    s.ParseNumber("1.234,50 DM", &v);
    EXPECT_DOUBLE_EQ(v, 1234.5);
    s.ParseNumber("(12)", &v);
    EXPECT_DOUBLE_EQ(v, -12);
    s.ParseNumber("", &v);
    EXPECT_DOUBLE_EQ(v, 0);
    std::string long_text(500, '9');
    s.ParseNumber(long_text.c_str(), &v);  // more than 49 digits: read what fits
    EXPECT_GT(v, 1e40);
}

std::string date(const char* picture, int d, int m, int y) {
    IntlSettings s = builtin();
    s.SetDatePicture(picture);
    char out[64];
    s.FormatDate(out, d, m, y);
    return out;
}

// A single letter prints without a leading zero. Two-digit years split at 80: 80 becomes 1980, 79
// becomes 2079. An unknown token prints nothing but its separator stays, so YYY-MM gives -02.
TEST(IntlSettings, FormatDateByPicture) {
    EXPECT_EQ(date("MM/DD/YY", 5, 3, 1995), "03/05/95");
    EXPECT_EQ(date("d.m.yyyy", 5, 3, 1995), "5.3.1995");
    EXPECT_EQ(date("DD.MM.YYYY", 1, 1, 80), "01.01.1980");
    EXPECT_EQ(date("DD.MM.YYYY", 1, 1, 79), "01.01.2079");
    EXPECT_EQ(date("DDMMYY", 1, 2, 2003), "");  // no separators: one unknown token
    EXPECT_EQ(date("YYY-MM", 1, 2, 2003), "-02");
    EXPECT_EQ(date("DDDDDDDDDDDD/MM", 1, 2, 2003), "/02");  // token longer than nine letters
}

TEST(IntlSettings, ParseDateByPicture) {
    IntlSettings s = builtin();
    s.CenturyBase = 1900;
    s.SetDatePicture("DD.MM.YY");
    int d = 0, m = 0, y = 0;
    EXPECT_EQ(s.ParseDate("12.3.95", &d, &m, &y), 0);
    EXPECT_EQ(d, 12);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 1995);
    // The separator in the text may differ from the one in the picture, and a missing year reads
    // as 1900.
    EXPECT_EQ(s.ParseDate("12-3", &d, &m, &y), 0);
    EXPECT_EQ(y, 1900);
    EXPECT_EQ(s.ParseDate("1.2", &d, &m, &y), 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(y, 1900);

    s.SetDatePicture("MM/DD/YYYY");
    EXPECT_EQ(s.ParseDate("3/5/2001", &d, &m, &y), 0);
    EXPECT_EQ(d, 5);
    EXPECT_EQ(m, 3);
    EXPECT_EQ(y, 2001);

    // Text without digits still returns 0 and yields 1 January 1900.
    std::string garbage(300, 'x');
    EXPECT_EQ(s.ParseDate(garbage.c_str(), &d, &m, &y), 0);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(y, 1900);

    s.SetDatePicture("DD.MM");
    // The 42s show that a failed parse leaves the three outputs as they were.
    d = m = y = 42;
    EXPECT_EQ(s.ParseDate("1.2.3", &d, &m, &y), -1);
    EXPECT_EQ(d, 42);
    EXPECT_EQ(m, 42);
    EXPECT_EQ(y, 42);
}

TEST(IntlSettings, PictureIsCutAndUpperCased) {
    IntlSettings s = builtin();
    s.SetDatePicture("dd.mm.yyyy and a very long tail beyond the room");
    char out[30];
    s.GetDatePicture(out);
    EXPECT_EQ(std::string(out).size(), 29u);
    EXPECT_EQ(std::string(out).substr(0, 10), "DD.MM.YYYY");
}

TEST(IntlSettings, ReadsWinIni) {
    const std::filesystem::path dir = test_support::make_temp_dir("intl");
    ASSERT_FALSE(dir.empty());
    setenv("TARVELLO_WINDIR", dir.c_str(), 1);
    {
        // The inner block closes the stream, so the text is in the file before the constructor
        // below reads it.
        std::ofstream ini(dir / "WIN.INI");
        ini << "[intl]\nsShortDate=dd/mm/yyyy\nsThousand=.\nsDecimal=,\niLzero=1\nsCurrency=EURO12345\n";
    }
    IntlSettings s(1);
    EXPECT_STREQ(s.DatePicture, "DD/MM/YYYY");
    EXPECT_STREQ(s.sThousand, ".");
    EXPECT_STREQ(s.sDecimal, ",");
    EXPECT_EQ(s.iLzero, 1);
    EXPECT_STREQ(s.sCurrency, "EURO");  // cut to its room
    EXPECT_EQ(s.iDigits, 2);            // missing key: default
    EXPECT_EQ(s.CenturyBase % 100, 0);

    // Without the file the currency symbol is empty, unlike the dollar sign of builtin().
    std::filesystem::remove(dir / "WIN.INI");
    IntlSettings defaults(1);
    EXPECT_STREQ(defaults.DatePicture, "DD.MM.YY");
    EXPECT_STREQ(defaults.sCurrency, "");
    EXPECT_EQ(defaults.iTLZero, 0);
    test_support::remove_temp_dir(dir);
}

}  // namespace
