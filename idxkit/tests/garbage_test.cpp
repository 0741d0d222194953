// Arbitrary bytes through the conversions: every call gives a value and
// reads nothing outside its string. The buffers are allocated to their exact
// size, so that a sanitizer build catches any read past them.
#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/str.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace {

// Bytes biased towards the characters that the parsers look at.
char random_byte(std::mt19937& rng) {
    static const char interesting[] = " 0123456789+-.eE\t\nCYMDxy\x80\xff";
    std::uniform_int_distribution<int> pick(0, 3);
    if (pick(rng) == 0) return static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    return interesting[std::uniform_int_distribution<size_t>(0, sizeof interesting - 2)(rng)];
}

TEST(Garbage, ConversionsStayInsideTheString) {
    std::mt19937 rng(20261222);
    for (int round = 0; round < 3000; ++round) {
        size_t n = std::uniform_int_distribution<size_t>(0, 160)(rng);
        std::unique_ptr<char[]> bytes(new char[n ? n : 1]);
        for (size_t i = 0; i < n; ++i)
            bytes[i] = random_byte(rng);
        StrSpan s(bytes.get(), static_cast<unsigned>(n));
        long l = static_cast<long>(s);
        int i = static_cast<int>(s);
        double d = static_cast<double>(s);
        EXPECT_EQ(i, static_cast<short>(static_cast<unsigned short>(l)));
        EXPECT_FALSE(d != d) << "NaN from " << round;
        (void)static_cast<char>(s);
        (void)s.is_true();
        (void)s.search(s.substr(n / 2, 3));
    }
}

TEST(Garbage, DatesFromAnyBytes) {
    std::mt19937 rng(4711);
    for (int round = 0; round < 3000; ++round) {
        Date date;
        for (int k = 0; k < 8; ++k)
            date.ptr()[k] = random_byte(rng);
        long j = date.julian_day();
        EXPECT_GE(j, -1);
        int dow = date.dow();
        EXPECT_TRUE(dow >= 1 && dow <= 7);
        EXPECT_LE(date.cdow().len(), 9u);
        EXPECT_LE(date.cmonth().len(), 9u);
        (void)date.format_mdx();
        if (j > 0) {
            Date back(j);
            EXPECT_EQ(back.julian_day(), j);
        }

        // Text and picture end where their zero byte is, wherever that is.
        size_t tn = std::uniform_int_distribution<size_t>(0, 20)(rng);
        size_t pn = std::uniform_int_distribution<size_t>(0, 20)(rng);
        std::unique_ptr<char[]> text(new char[tn + 1]);
        std::unique_ptr<char[]> picture(new char[pn + 1]);
        for (size_t k = 0; k < tn; ++k)
            text[k] = random_byte(rng) ? random_byte(rng) : 'x';
        for (size_t k = 0; k < pn; ++k)
            picture[k] = random_byte(rng) ? random_byte(rng) : 'M';
        text[tn] = 0;
        picture[pn] = 0;
        date.init(text.get(), picture.get());
        DBString out;
        EXPECT_EQ(date.format(out, picture.get()), 0);
        Time t(text.get());
        EXPECT_EQ(t.len(), 8u);
    }
}

}  // namespace
