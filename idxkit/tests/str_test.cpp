// Strings: comparisons, fixed-length assignment, insert/replace when the
// length is refused, search, trim, null_ensure, number conversions and the
// growth of DBString.
#include <tarvello/idxkit/str.h>

#include "str_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Pins down the behaviour of the string classes, mostly with tables of cases run through one loop.
// The classes differ in who owns the bytes and whether the length may change: views over foreign
// bytes, strings of fixed capacity, and DBString, which allocates and grows. The rule that recurs
// is that an operation whose result does not fit answers -1 yet writes as much as there is room
// for. The tests share no state, and several place a guard byte behind the buffer to show that
// nothing is written past it.
TEST(Str, ComparesUnsignedBytesWithoutPadding) {
    struct Case {
        const char* a;
        const char* b;
        int order;  // -1 a < b, 0 equal, 1 a > b
    } cases[] = {
        {"abc", "abcd", -1},   {"abcd", "abc", 1}, {"abc", "abc", 0}, {"abc", "abc ", -1}, {"\xE9", "A", 1},
        {"A\xE9", "A\x41", 1}, {"", "", 0},        {"", "a", -1},     {"b", "abc", 1},
    };
    // The byte E9 must rank above 'A', which a comparison of signed chars would turn round. "abc"
    // is less than "abc " because the shorter string is not filled with blanks first.
    for (const auto& c : cases) {
        StrText a(c.a), b(c.b);
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(a == b, c.order == 0);
        EXPECT_EQ(a < b, c.order < 0);
        EXPECT_EQ(a > b, c.order > 0);
        EXPECT_EQ(a <= b, c.order <= 0);
        EXPECT_EQ(a >= b, c.order >= 0);
    }
}

TEST(Str, ComparesAcrossStorageClasses) {
    Str10 ten;
    ten.assign("ABC");
    DBString grown;
    grown.assign("ABC");
    char raw[] = "ABCxx";
    // The view ends before "xx", so equality has to go by length and not by a zero byte.
    StrSpan span(raw, 3);
    EXPECT_TRUE(ten == grown);
    EXPECT_TRUE(span == ten);
    EXPECT_TRUE(StrOneChar('A') < span);
}

// A view cannot change its length, so assign() fills the rest with blanks or cuts the source. It
// answers -1 even for "WXYZ", which fits exactly: here -1 does not mean that text was lost. The
// '|' behind the four bytes must survive.
TEST(Str, AssignIntoFixedLengthViewPadsOrCuts) {
    struct Case {
        const char* source;
        const char* expected;
        int result;
    } cases[] = {
        {"AB", "AB  ", -1},
        {"ABCDEF", "ABCD", -1},
        {"WXYZ", "WXYZ", -1},
        {"", "    ", -1},
    };
    for (const auto& c : cases) {
        char buf[] = "....|";
        StrSpan view(buf, 4);
        EXPECT_EQ(view.assign(c.source), c.result) << c.source;
        EXPECT_EQ(view.len(), 4u);
        EXPECT_EQ(std::string(buf), std::string(c.expected) + "|") << c.source;
    }
}

TEST(Str, AssignRefusedLengthKeepsWhatFits) {
    std::string long_text(300, 'x');
    // Index 254 is the last character that fits, so the 'L' shows that all 255 were kept. The zero
    // byte follows at index 255, outside the capacity.
    long_text[254] = 'L';
    Str255 s;
    EXPECT_EQ(s.assign(long_text.c_str()), -1);
    EXPECT_EQ(s.len(), 255u);
    EXPECT_EQ(s.ptr()[254], 'L');
    EXPECT_EQ(s.ptr()[255], 0);

    Str10 t;
    EXPECT_EQ(t.assign("0123456789ABC"), -1);
    EXPECT_EQ(str_text(t), "0123456789");
    EXPECT_EQ(t.assign("short"), 0);
    EXPECT_EQ(str_text(t), "short");
    EXPECT_EQ(t.ptr()[5], 0);
}

TEST(Str, AssignThroughSubstrWritesIntoTheString) {
    DBString s;
    s.assign("ABCDEFGH");
    // substr() shares the storage of s, so the view's padding lands in s as well: "CDE" becomes
    // "x" and two blanks.
    StrSpan middle = s.substr(2, 3);
    EXPECT_EQ(middle.assign("x"), -1);
    EXPECT_EQ(str_text(s), "ABx  FGH");
    // Past the end the view is cut to what exists.
    EXPECT_EQ(s.substr(6, 10).len(), 2u);
    EXPECT_EQ(s.substr(20, 1).len(), 0u);
}

// When the result is too long, the source is written first and the old tail gets what room is
// left. Inserting "wxyz1" at 2 into "ABCDEF" needs 11 bytes of 10: "AB" and the source take 7, and
// "CDE" fills the other 3. A replace overwrites instead of shifting, and lengthens the string only
// when it runs past the end, as "xyz" at 3 in "ABCD" does.
TEST(Str, InsertAndReplace) {
    struct Case {
        const char* name;
        unsigned max;        // capacity of the StrMax (0: a DBString)
        const char* before;  // length = strlen
        bool replace;
        const char* source;
        unsigned position;
        int result;
        const char* after;
    } cases[] = {
        {"insert grows", 0, "ABCDEF", false, "xyz", 2, 0, "ABxyzCDEF"},
        {"insert at end", 0, "AB", false, "cd", 2, 0, "ABcd"},
        {"insert refused keeps length", 8, "ABCDEFGH", false, "xyz", 2, -1, "ABxyzCDE"},
        {"insert refused near end", 8, "ABCDEFGH", false, "xyz", 7, -1, "ABCDEFGx"},
        {"insert fits in room", 10, "ABCDEF", false, "xy", 1, 0, "AxyBCDEF"},
        {"insert refused fills the room", 10, "ABCDEF", false, "wxyz1", 2, -1, "ABwxyz1CDE"},
        {"replace inside", 8, "ABCDEFGH", true, "xy", 3, 0, "ABCxyFGH"},
        {"replace grows", 0, "ABCD", true, "xyz", 3, 0, "ABCxyz"},
        {"replace refused", 6, "ABCDEF", true, "xyz", 5, -1, "ABCDEx"},
        {"replace refused fills the room", 8, "ABCDEF", true, "xyz", 6, -1, "ABCDEFxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32] = {};
        StrMax fixed(buf, c.max);
        DBString grown;
        // The cast gives both arms the type Str&, so the conditional picks one of the two objects
        // rather than making a copy.
        Str& s = c.max ? static_cast<Str&>(fixed) : grown;
        s.assign(c.before);
        ASSERT_EQ(str_text(s), c.before);
        StrText source(c.source);
        int r = c.replace ? s.replace(source, c.position) : s.insert(source, c.position);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(str_text(s), c.after);
    }
}

// 65535 is the greatest length, even for a string that grows. The refused add() leaves the text
// alone, but replace() at 65534 still writes the one 'z' that fits.
TEST(Str, LengthsPast65535AreRefusedBeforeAnyChange) {
    DBString big;
    ASSERT_EQ(big.set_len(65535), 0);
    big.set('a');
    EXPECT_EQ(big.add(StrText("b")), -1);
    EXPECT_EQ(big.len(), 65535u);
    EXPECT_EQ(big.ptr()[65534], 'a');
    EXPECT_EQ(big.replace(StrText("zz"), 65534), -1);
    EXPECT_EQ(big.len(), 65535u);
    EXPECT_EQ(big.ptr()[65534], 'z');
    EXPECT_EQ(big.set_len(65536), -1);
    EXPECT_EQ(big.set_max(70000), -1);
    EXPECT_EQ(big.len(), 65535u);
}

TEST(Str, AddOfItselfAndOfItsOwnPieces) {
    DBString s;
    s.assign("abcdef");
    // Source and target are the same object, so both its length and its bytes must be taken as
    // they were before the add.
    ASSERT_EQ(s.add(s), 0);
    EXPECT_EQ(str_text(s), "abcdefabcdef");
    // A view into the string that the growth moves away.
    DBString t;
    t.assign("0123456789abcde");  // 15 bytes: capacity 15, the add must grow
    ASSERT_EQ(t.add(t.substr(2, 3)), 0);
    EXPECT_EQ(str_text(t), "0123456789abcde234");
    // An insert whose source lies behind the insertion point.
    DBString u;
    u.assign("abcdef");
    ASSERT_EQ(u.insert(u.substr(2, 2), 0), 0);
    EXPECT_EQ(str_text(u), "cdabcdef");
    // Empty into empty: no storage is touched.
    DBString none;
    EXPECT_EQ(none.add(StrText("")), 0);
    EXPECT_EQ(none.insert(none, 0), 0);
    EXPECT_EQ(none.replace(none, 0), 0);
    EXPECT_EQ(none.assign(none), 0);
    EXPECT_EQ(none.len(), 0u);
}

// 65535 stands for "not found". An empty needle is found at 0, even in an empty string.
TEST(Str, Search) {
    struct Case {
        const char* hay;
        const char* needle;
        unsigned at;
    } cases[] = {
        {"abcabc", "", 0},   {"abc", "abcd", 65535}, {"abcabc", "ca", 2}, {"abcabc", "abc", 0},
        {"abcabc", "bc", 1}, {"aab", "ab", 1},       {"abc", "x", 65535}, {"", "", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrText(c.hay).search(StrText(c.needle)), c.at) << c.hay << " / " << c.needle;
    // Lengths bound the search, so a zero byte is matched like any other byte.
    char withzero[] = {'a', 0, 'b', 'c'};
    char pattern[] = {0, 'b'};
    EXPECT_EQ(StrSpan(withzero, 4).search(StrSpan(pattern, 2)), 1u);
}

TEST(Str, TrimSetUpperLower) {
    struct Case {
        const char* before;
        const char* after;
    } cases[] = {
        {"AB  ", "AB"},
        {"    ", ""},
        {" A B ", " A B"},
        {"", ""},
    };
    for (const auto& c : cases) {
        DBString s;
        s.assign(c.before);
        EXPECT_EQ(s.trim(), 0);
        EXPECT_EQ(str_text(s), c.after);
        // ptr() may be null for a string that never held text, hence the test before the
        // terminator is read.
        EXPECT_EQ(s.ptr() ? s.ptr()[s.len()] : 0, 0);
    }
    // trim() drops trailing zero bytes as well as blanks: the view starts at length 4 and ends at
    // 2.
    char buf[] = {'A', 'B', 0, 0, 'x'};
    StrMax m(buf, 4);
    EXPECT_EQ(m.trim(), 0);
    EXPECT_EQ(m.len(), 2u);

    DBString mixed;
    // Only the letters a to z and A to Z change case; E9 stays as it is in both directions.
    mixed.assign("aZ\xE9-q");
    mixed.upper();
    EXPECT_EQ(str_text(mixed), "AZ\xE9-Q");
    mixed.lower();
    EXPECT_EQ(str_text(mixed), "az\xE9-q");
    mixed.set('#');
    EXPECT_EQ(str_text(mixed), "#####");
}

TEST(Str, NullEnsure) {
    // Room behind the text.
    char roomy[8] = "ABCDEFG";
    StrMax with_room(roomy, 8);
    with_room.set_len(3);
    // set_len() has already put a zero here, so it is overwritten to prove that null_ensure()
    // writes its own.
    roomy[3] = 'x';
    EXPECT_EQ(with_room.null_ensure(), 0);
    EXPECT_EQ(roomy[3], 0);
    // No room and no growth: the last character is sacrificed.
    char full[4] = {'A', 'B', 'C', 'D'};
    StrMax no_room(full, 4);
    EXPECT_EQ(no_room.null_ensure(), -1);
    EXPECT_EQ(full[3], 0);
    EXPECT_EQ(full[2], 'C');
    // An empty view: nothing written.
    char one = 'q';
    StrSpan empty(&one, 0);
    EXPECT_EQ(empty.null_ensure(), -1);
    EXPECT_EQ(one, 'q');
    // Classes that always keep the zero byte.
    EXPECT_EQ(StrText("abc").null_ensure(), 0);
    Str10 ten;
    EXPECT_EQ(ten.null_ensure(), 0);
    // A DBString grows to make room.
    DBString grown;
    grown.set_len(15);
    EXPECT_EQ(grown.len_max(), 15u);
    EXPECT_EQ(grown.null_ensure(), 0);
}

// The current length of the string is the field width: numbers are set to the right, and one that
// does not fit becomes all asterisks, never a cut number. The sign takes a place, so -99 fits in 3
// and -100 does not. With zero fill, 7 gives "007" but -7 gives asterisks, although it would fit.
TEST(Str, AssignLong) {
    struct Case {
        long value;
        unsigned width;
        int zero_fill;
        const char* expected;
    } cases[] = {
        {42, 5, 0, "   42"},
        {-42, 5, 0, "  -42"},
        {0, 5, 0, "    0"},
        {123456, 5, 0, "*****"},
        {-999999, 5, 0, "*****"},
        {7, 3, 1, "007"},
        {-7, 3, 1, "***"},
        {-99, 3, 0, "-99"},
        {-100, 3, 0, "***"},
        {99999, 5, 0, "99999"},
        {1, 1, 0, "1"},
        {10, 1, 0, "*"},
        {-2147483647L - 1, 11, 0, "-2147483648"},
    };
    for (const auto& c : cases) {
        char buf[16];
        // The filler makes any place of the field that assign_long() leaves unwritten show up in
        // the comparison.
        std::memset(buf, '?', sizeof buf);
        StrMax s(buf, sizeof buf);
        s.set_len(c.width);
        s.assign_long(c.value, c.zero_fill);
        EXPECT_EQ(str_text(s), c.expected) << c.value;
        EXPECT_EQ(buf[c.width], 0);
    }
    char untouched = 'u';
    StrSpan empty(&untouched, 0);
    empty.assign_long(5, 0);
    EXPECT_EQ(untouched, 'u');
}

// The value is rounded to the decimals asked for, so 0.999 gives 1.00. The zero before the point
// is dropped when the field is too narrow for it: -0.5 with two decimals would need 5 places and
// becomes "-.50" in 4. If that does not help, the field is filled with asterisks.
TEST(Str, AssignDouble) {
    struct Case {
        double value;
        unsigned width;
        int decimals;
        const char* expected;
    } cases[] = {
        {3.14159, 6, 2, "  3.14"}, {-0.5, 4, 2, "-.50"},
        {0.05, 5, 2, " 0.05"},     {1234.5, 5, 1, "*****"},
        {1234.5, 6, 1, "1234.5"},  {-1234.5, 7, 1, "-1234.5"},
        {-1234.5, 6, 1, "******"}, {0.0, 5, 2, " 0.00"},
        {42.0, 4, 0, "  42"},      {-42.0, 4, 0, " -42"},
        {0.999, 5, 2, " 1.00"},    {12.0, 3, -1, " 12"},  // negative: the string's own decimals (0)
        {0.001, 6, 3, " 0.001"},   {1e300, 10, 2, "**********"},
    };
    for (const auto& c : cases) {
        char buf[24];
        std::memset(buf, '?', sizeof buf);
        StrMax s(buf, sizeof buf);
        s.set_len(c.width);
        s.assign_double(c.value, c.decimals);
        EXPECT_EQ(str_text(s), c.expected) << c.value << " w" << c.width << " d" << c.decimals;
    }
    char untouched = 'u';
    StrSpan empty(&untouched, 0);
    empty.assign_double(1.5, 2);
    EXPECT_EQ(untouched, 'u');
}

// Leading blanks are skipped and reading stops at the first byte that cannot belong to the number,
// so " 3.5e2x" is 3 as a long and 350 as a double. An exponent without digits is ignored, and too
// large a value stops at the greatest long (64 bits here). Unlike strtod, hexadecimal and "inf"
// are not taken.
TEST(Str, Conversions) {
    struct Case {
        const char* text;
        long as_long;
        double as_double;
    } cases[] = {
        {"  42abc", 42, 42.0}, {"-17", -17, -17.0}, {"+8", 8, 8.0},
        {"abc", 0, 0.0},       {"", 0, 0.0},        {" 3.5e2x", 3, 350.0},
        {"-.25", 0, -0.25},    {"1e", 1, 1.0},      {"99999999999999999999999", 9223372036854775807L, 1e23},
        {"0x10", 0, 0.0},      {"inf", 0, 0.0},
    };
    for (const auto& c : cases) {
        StrText s(c.text);
        EXPECT_EQ(static_cast<long>(s), c.as_long) << c.text;
        EXPECT_DOUBLE_EQ(static_cast<double>(s), c.as_double) << c.text;
    }
    // The int conversion wraps at 65536, so 70000 comes out as 4464.
    EXPECT_EQ(static_cast<int>(StrText("70000")), 70000 - 65536);
    EXPECT_EQ(static_cast<char>(StrText("xy")), 'x');
    EXPECT_EQ(static_cast<char>(StrText("")), 0);

    // Only the first 127 (long) and 49 (double) bytes are read; the bytes
    // behind a view are never looked at.
    std::string digits(127, '0');
    digits += "5";
    EXPECT_EQ(static_cast<long>(StrText(digits.c_str())), 0);
    // "0." and 47 zeros make 49 bytes, so the 5 is the fiftieth and no longer counts; above, the 5
    // is byte 128 in the same way.
    std::string fraction = "0." + std::string(47, '0') + "5";
    EXPECT_EQ(static_cast<double>(StrText(fraction.c_str())), 0.0);
    char unterminated[3] = {'1', '2', '3'};
    EXPECT_EQ(static_cast<long>(StrSpan(unterminated, 2)), 12);
    EXPECT_EQ(static_cast<double>(StrSpan(unterminated, 1)), 1.0);
}

TEST(Str, IsTrue) {
    const char* yes[] = {"Y", "y", "T", "true", "t"};
    // Neither a leading blank nor the digit 1 counts as true.
    const char* no[] = {"", "N", "F", "1", " Y"};
    for (const char* t : yes)
        EXPECT_EQ(StrText(t).is_true(), 1) << t;
    for (const char* t : no)
        EXPECT_EQ(StrText(t).is_true(), 0) << t;
}

TEST(Str, EndPtr) {
    EXPECT_EQ(StrText("").end_ptr(), nullptr);
    const char* t = "abc";
    // end_ptr() points at the last character, not one past it as an end iterator would; an empty
    // string has none and gives null.
    EXPECT_EQ(StrText(t).end_ptr(), t + 2);
}

// The capacity is a power of two less one, which leaves a byte for the zero: 20 gives 31, and 32
// gives 63. A smaller length keeps the buffer, as the step from 32 to 5 shows.
TEST(DBString, GrowsInPowersOfTwo) {
    struct Step {
        unsigned set_len;
        unsigned max;
    } steps[] = {{20, 31}, {31, 31}, {32, 63}, {5, 63}, {64, 127}, {1000, 1023}};
    DBString s;
    EXPECT_EQ(s.len_max(), 0u);
    for (const auto& st : steps) {
        ASSERT_EQ(s.set_len(st.set_len), 0);
        EXPECT_EQ(s.len(), st.set_len);
        EXPECT_EQ(s.len_max(), st.max) << st.set_len;
        EXPECT_EQ(s.ptr()[s.len_max()], 0);
    }
    // set_max shrinks and cuts the text; 0 releases everything.
    s.assign("0123456789abcdefghijKLMNOPQRSTUVWXYZ");
    // The request for 10 is rounded up to 15, and the text is cut to that capacity, not to 10.
    ASSERT_EQ(s.set_max(10), 0);
    EXPECT_EQ(s.len_max(), 15u);
    EXPECT_EQ(str_text(s), "0123456789abcde");
    ASSERT_EQ(s.set_max(0), 0);
    EXPECT_EQ(s.len(), 0u);
    EXPECT_EQ(s.len_max(), 0u);
    EXPECT_EQ(s.ptr(), nullptr);
}

TEST(DBString, CopyAndMove) {
    DBString a;
    a.assign("hello");
    DBString b(a);
    EXPECT_EQ(str_text(b), "hello");
    // A copy has storage of its own, so freeing b further down leaves a untouched.
    EXPECT_NE(b.ptr(), a.ptr());
    DBString c;
    c = a;
    EXPECT_EQ(str_text(c), "hello");
    // The cast has the effect of std::move: d is built by the move constructor, and c is left
    // empty.
    DBString d(static_cast<DBString&&>(c));
    EXPECT_EQ(str_text(d), "hello");
    EXPECT_EQ(c.len(), 0u);
    b.free();
    EXPECT_EQ(b.ptr(), nullptr);
    EXPECT_EQ(b.len(), 0u);
    EXPECT_EQ(b.set_len(3), 0);
    EXPECT_EQ(b.set_max(4), 0);  // a freed string takes a new buffer
}

// A StrMax starts with the length of its whole buffer, here 6 with the literal's zero byte counted
// in. set_len() puts a zero behind a shorter text, which overwrites the 'd', while the full length
// of 6 is accepted although no room for a zero remains.
TEST(StrMax, PresentsTheWholeBufferAndNeverGrows) {
    char buf[6] = "abcde";
    StrMax m(buf, 6);
    EXPECT_EQ(m.len(), 6u);
    EXPECT_EQ(m.set_len(7), -1);
    EXPECT_EQ(m.set_len(3), 0);
    EXPECT_EQ(buf[3], 0);
    EXPECT_EQ(m.set_len(6), 0);
}

}  // namespace
