// Dates: Julian days both ways, day of the week, init by picture, format,
// format_mdx, and garbage that must give a value without reading outside
// the text.
#include <tarvello/idxkit/date.h>

#include "str_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Text that is no real date gives -1 and an all-blank date gives 0, so a caller can tell "no date"
// from "bad date". 19000229 is rejected because 1900 divides by 100 but not by 400, while 20000229
// stands.
TEST(Date, JulianDay) {
    struct Case {
        const char* date;
        long julian;
    } cases[] = {
        {"20000229", 2451604}, {"19000229", -1},      {"        ", 0},       {"20000101", 2451545},
        {"00010101", 1721426}, {"19991231", 2451544}, {"20001231", 2451910}, {"19700101", 2440588},
        {"20240301", 2460371}, {"20230229", -1},      {"20001301", -1},      {"20000100", -1},
        {"20000132", -1},      {"2000  01", -1},      {"ABCDEFGH", -1},      {"\xff\x80\x01-12345", -1},
        {"-0010101", -1},
    };
    for (const auto& c : cases) {
        Date d(c.date);
        EXPECT_EQ(d.julian_day(), c.julian) << c.date;
        // The conversion to long must agree with julian_day() for the 0 and -1 results too.
        EXPECT_EQ(static_cast<long>(d), c.julian) << c.date;
    }
}

// Only days from 1721426 to 5373484 survive the round trip. Zero, negative and later numbers turn
// into eight blanks, which read back as 0.
TEST(Date, InitFromJulianDayRoundTrips) {
    EXPECT_EQ(str_text(Date(2451545L)), "20000101");
    EXPECT_EQ(str_text(Date(0L)), "        ");
    EXPECT_EQ(str_text(Date(-5L)), "        ");
    // Every day over several centuries, leap days and year ends included.
    Date d;
    // The 73200 days end at 1800-05-31, so the loop crosses the leap February of 1600 and the
    // 28-day Februaries of 1700 and 1800.
    for (long j = 2305448; j < 2305448 + 200 * 366; ++j) {  // from 1600-01-01
        d.init(j);
        // ASSERT stops at the first wrong day; one arithmetic slip would otherwise report
        // thousands of failures.
        ASSERT_EQ(d.julian_day(), j) << str_text(d);
    }
    d.init(1721426);
    EXPECT_EQ(str_text(d), "00010101");
    d.init(5373484);  // 9999-12-31
    EXPECT_EQ(str_text(d), "99991231");
    d.init(5373485);  // year 10000 has no four-digit form
    EXPECT_EQ(str_text(d), "        ");
}

// Days count from Sunday = 1 to Saturday = 7. The expected values fit (julian + 1) % 7 + 1: day
// 2451545 leaves 5 on division by 7, which gives 7.
TEST(Date, DayOfWeekAndNames) {
    Date d("20000101");
    EXPECT_EQ(d.dow(), 7);
    EXPECT_EQ(str_text(d.cdow()), "Saturday");
    EXPECT_EQ(str_text(d.cmonth()), "January");
    Date blank;
    // A blank date has Julian day 0, so dow() still yields a weekday number, 2, and does not
    // signal that the date is missing.
    EXPECT_EQ(blank.dow(), 2);
    EXPECT_EQ(str_text(blank.cmonth()), "        ");
    EXPECT_EQ(str_text(Date("19951224").cdow()), "Sunday");
    EXPECT_EQ(str_text(Date("19951224").cmonth()), "December");
    // A month number outside 1 to 12 gives the same eight blanks as a blank date.
    EXPECT_EQ(str_text(Date("19951324").cmonth()), "        ");
    EXPECT_EQ(Date("19951224").day(), 24);
    EXPECT_EQ(Date("19951224").month(), 12);
    EXPECT_EQ(Date("19951224").year(), 1995);
}

// Parts that the picture lacks get defaults: "CCYY" alone yields month 01 and day 01, "DDMM" alone
// the year 1901. A part that the picture names but the text no longer reaches counts as zero, so
// "24.12" under DD.MM.YY becomes 1900. An unknown month name gives month 00, and blank text or an
// empty picture gives a blank date.
TEST(Date, InitByPicture) {
    struct Case {
        const char* text;
        const char* picture;
        const char* date;
    } cases[] = {
        {"24.12.95", "DD.MM.YY", "19951224"},
        {"Dec 24, 1995", "MMM DD, CCYY", "19951224"},
        {"DEC 24, 1995", "MMM DD, CCYY", "19951224"},
        {"may 01, 2001", "MMM DD, CCYY", "20010501"},
        {"Xyz 01, 2001", "MMM DD, CCYY", "20010001"},
        {"  .  .  ", "DD.MM.YY", "        "},
        {"            ", "MMM DD, CCYY", "        "},
        {"12/24/1995", "MM/DD/CCYY", "19951224"},
        {"1995", "CCYY", "19950101"},
        {"24.12", "DD.MM.YY", "19001224"},
        {"", "DD.MM.YY", "        "},
        {"24121995", "", "        "},
        {"2412", "DDMM", "19011224"},
        {"2412", "DDMMDDMM", "19010024"},
    };
    for (const auto& c : cases) {
        Date d;
        d.init(c.text, c.picture);
        EXPECT_EQ(str_text(d), c.date) << c.text << " / " << c.picture;
    }
}

// A two-letter YY is filled once, so "YYYY" gives "95YY". A run of M longer than the month name is
// padded with blanks to the run's length, and separators are copied even for a blank date.
TEST(Date, Format) {
    struct Case {
        const char* date;
        const char* picture;
        const char* out;
    } cases[] = {
        {"19951224", "MM/DD/YY", "12/24/95"},
        {"19951224", "CCYY.MM.DD", "1995.12.24"},
        {"19951224", "DD.MM.YY", "24.12.95"},
        {"19951224", "MMM DD, CCYY", "Dec 24, 1995"},
        {"19951224", "YYYY", "95YY"},
        {"19950524", "MMMMMMMMMMM", "May        "},
        {"19950924", "MMMMMMMMMMM", "September  "},
        {"19951324", "MMM", "Dec"},
        {"        ", "DD.MM.YY", "  .  .  "},
        {"19951224", "", ""},
    };
    for (const auto& c : cases) {
        Date d(c.date);
        DBString out;
        EXPECT_EQ(d.format(out, c.picture), 0) << c.picture;
        EXPECT_EQ(str_text(out), c.out) << c.date << " " << c.picture;
    }
    Date d("19951224");
    // Ten characters are exactly what this picture needs.
    Str10 ten;
    EXPECT_EQ(d.format(ten, "MM/DD/CCYY"), 0);
    EXPECT_EQ(str_text(ten), "12/24/1995");
    char raw[5] = "xxxx";
    // The view holds four characters but the picture needs eight, so format must report the cut
    // with -1.
    StrSpan four(raw, 4);
    EXPECT_EQ(d.format(four, "DD.MM.YY"), -1);
    // A longer fixed view: the picture, then a zero byte.
    char wide[12];
    // Filling with 'x' first proves that the zero byte at index 8 was written by format and was
    // not there before.
    std::memset(wide, 'x', sizeof wide);
    StrSpan view(wide, 12);
    EXPECT_EQ(d.format(view, "DD.MM.YY"), 0);
    // The explicit length 9 keeps the zero byte in the expected string; a plain C string would end
    // before it.
    EXPECT_EQ(std::string(wide, 9), std::string("24.12.95\0", 9));
}

// A blank date becomes 1.0e100, larger than any Julian day, so as a numeric key it sorts behind
// all real dates.
TEST(Date, FormatMdx) {
    EXPECT_EQ(Date().format_mdx(), 1.0e100);
    EXPECT_EQ(Date("20000101").format_mdx(), 2451545.0);
}

// assign returns -1 whenever the source is not exactly eight characters: longer text is cut,
// shorter text is padded with blanks, and the result is stored in both cases.
TEST(Date, IsAFixedLengthString) {
    Date d;
    EXPECT_EQ(d.assign("2000010199"), -1);
    EXPECT_EQ(str_text(d), "20000101");
    EXPECT_EQ(d.assign("1999"), -1);
    EXPECT_EQ(str_text(d), "1999    ");
    EXPECT_TRUE(Date("19991231") < Date("20000101"));
    EXPECT_EQ(d.ptr()[8], 0);
}

TEST(Date, TodayAndNow) {
    Date today;
    today.init_today();
    // Day 2460000 is 2023-02-24, 371 days before the 2460371 of the table above, so this relies on
    // a machine clock set later than that.
    EXPECT_GT(today.julian_day(), 2460000);
    Time t("");
    EXPECT_EQ(str_text(t), "        ");
    t.init_now();
    std::string now = str_text(t);
    // The size must hold before now[2] and now[5] are indexed, hence ASSERT.
    ASSERT_EQ(now.size(), 8u);
    EXPECT_EQ(now[2], ':');
    EXPECT_EQ(now[5], ':');
    // Only an hour stays below 24 all day; a count of minutes or seconds would pass it soon after
    // midnight.
    EXPECT_LT(static_cast<long>(t), 24);
    Time given("12:34:56 extra");
    EXPECT_EQ(str_text(given), "12:34:56");
    Time shorter("12:3");
    EXPECT_EQ(str_text(shorter), "12:3    ");
}

}  // namespace
