// MDX tags of numbers (N) and dates (D), as dBASE IV makes them, beside a
// character tag: keys ordered by value through adds, removes and splits,
// sought by value, sound for the checker and read the same by Perl's
// XBase::Index; the header dates in years since 1900.
#include "mdx_testing.h"
#include "xbase_oracle.h"

#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/keys.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <random>

using namespace mdx_testing;

namespace {

// The key of one record of the N and D tags.
struct TypedKeys {
    static std::string number(long recno) {
        // A third negative, many duplicates, blanks (0) among them.
        const long cents = (recno * 7907) % 30001 - 10000;
        if (recno % 50 == 0) return key_of(std::string(9, ' '));
        char text[16];
        std::snprintf(text, sizeof text, "%9.2f", cents / 100.0);
        return key_of(text);
    }
    static std::string key_of(const std::string& text) {
        unsigned char key[12];
        EXPECT_TRUE(idxkit::mdx_number_key(text.data(), text.size(), key)) << text;
        return std::string(reinterpret_cast<char*>(key), 12);
    }
    static std::string name(long recno) {
        // Duplicates and blanks.
        const long v = (recno * 7919) % 701;
        std::string k = v == 0 ? std::string() : "N" + std::to_string(v);
        k.resize(12, ' ');
        return k;
    }
    static std::string date(long recno) {
        unsigned char key[8];
        if (recno % 40 == 0) {
            idxkit::date_key("        ", 1.0e100, key);  // blank: after every date
        } else {
            const Date d(2440000 + (recno * 389) % 20000);
            EXPECT_TRUE(idxkit::date_key(d.ptr(), 1.0e100, key));
        }
        return std::string(reinterpret_cast<char*>(key), 8);
    }
};

struct TypedCase {
    const char* name;
    long records;
};

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << c.name;
}

class MdxTypedTags : public MdxDir, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(MdxTypedTags, OrderedByValueAndReadTheSameThroughPerl) {
    const long records = GetParam().records;
    const std::string path = at("TYPED.MDX");
    const MdxTagSpec specs[] = {
        {"AMOUNT", 12, 0, 'N', "AMOUNT"}, {"DAY", 8, 0, 'D', "DAY"}, {"NAME", 12, 0, 'C', "NAME"}};
    ASSERT_EQ(MdxIndex::create(path.c_str(), specs, 3), 0);
    {
        MdxIndex mdx(path.c_str());
        ASSERT_TRUE(mdx.open_ok);
        MdxTag* amount = mdx.tag("AMOUNT");
        MdxTag* day = mdx.tag("DAY");
        MdxTag* name = mdx.tag("NAME");
        ASSERT_TRUE(amount && day && name);
        ASSERT_EQ(mdx.lock_file(), 0);
        std::vector<long> order(static_cast<std::size_t>(records));
        for (long r = 1; r <= records; ++r)
            order[static_cast<std::size_t>(r - 1)] = r;
        std::shuffle(order.begin(), order.end(), std::mt19937(11));
        for (long r : order) {
            ASSERT_EQ(amount->add(StrSpan(TypedKeys::number(r).data(), 12), r), 0) << r;
            ASSERT_EQ(day->add(StrSpan(TypedKeys::date(r).data(), 8), r), 0) << r;
            ASSERT_EQ(name->add(StrSpan(TypedKeys::name(r).data(), 12), r), 0) << r;
        }
        for (long r = 1; r <= records; r += 5) {
            ASSERT_EQ(amount->remove(StrSpan(TypedKeys::number(r).data(), 12), r), 0) << r;
            ASSERT_EQ(day->remove(StrSpan(TypedKeys::date(r).data(), 8), r), 0) << r;
            ASSERT_EQ(name->remove(StrSpan(TypedKeys::name(r).data(), 12), r), 0) << r;
        }
        // A seek by value stands on the first entry not less than -1.5.
        const std::string sought = TypedKeys::key_of("    -1.50");
        ASSERT_GE(amount->seek(StrSpan(sought.data(), 12)), 0);
        ASSERT_FALSE(amount->eof());
        EXPECT_GE(idxkit::mdx_key_number(reinterpret_cast<const unsigned char*>(amount->key() + 4)), -1.5);
        EXPECT_EQ(amount->seek(StrSpan(sought.data(), 5)), -1);  // a key compared by value is read whole
        ASSERT_EQ(mdx.close(), 0);
    }
    EXPECT_TRUE(sound(path));

    MdxIndex mdx(path.c_str());
    ASSERT_TRUE(mdx.open_ok);
    for (const char* name : {"AMOUNT", "DAY"}) {
        MdxTag* t = mdx.tag(name);
        const bool number = t->type() == 'N';
        std::string ours;
        double last = -1e300;
        long n = 0;
        for (const auto& [key, recno] : walk(*t)) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
            const double value = number ? idxkit::mdx_key_number(bytes) : idxkit::double_key(bytes);
            EXPECT_LE(last, value) << name << " record " << recno;
            last = value;
            ours += xbase_oracle::number_line(recno, value);
            ++n;
        }
        EXPECT_EQ(n, records - (records + 4) / 5) << name;
        if (xbase_oracle::available()) {
            EXPECT_TRUE(xbase_oracle::entries(path, number ? 'N' : 'D', name) == ours) << name;
        }
    }

    // The header's dates count years since 1900, as the data file's do.
    const std::vector<unsigned char> bytes = read_bytes(path);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    EXPECT_EQ(bytes[1], local.tm_year);
    EXPECT_EQ(bytes[44], local.tm_year);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MdxTypedTags, ::testing::Values(TypedCase{"r1000", 1000}, TypedCase{"r50000", 50000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Numeric and date keys have their fixed sizes.
TEST_F(MdxDir, TypedTagsNeedTheirKeyLength) {
    const MdxTagSpec bad_n[] = {{"AMOUNT", 10, 0, 'N', "AMOUNT"}};
    const MdxTagSpec bad_d[] = {{"DAY", 12, 0, 'D', "DAY"}};
    EXPECT_EQ(MdxIndex::create(at("N.MDX").c_str(), bad_n, 1), -1);
    EXPECT_EQ(MdxIndex::create(at("D.MDX").c_str(), bad_d, 1), -1);
}

}  // namespace
