// NDX indexes of numbers (key type 1, little-endian doubles as dBASE writes
// them; 256, big-endian as xBaseJ writes them): keys ordered by value in
// seek, add, remove and the checker; the layout of a built index equal to
// dBASE Plus's engineer.ndx over the same data.
#include <tarvello/idxkit/ndx.h>

#include "file_bytes.h"
#include "ndx_test_util.h"
#include "samples_dir.h"
#include "test_dir.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

using file_bytes::dbf_values;
using file_bytes::read_bytes;
using file_bytes::write_bytes;

namespace {

using Pair = std::pair<double, long>;

std::string key_bytes(double v, int kind) {
    std::string k(8, '\0');
    NdxIndex::number_key(v, kind, k.data());
    return k;
}

struct NumericCase {
    const char* name;
    int kind;
    std::size_t cache;
};

void PrintTo(const NumericCase& c, std::ostream* os) {
    *os << c.name;
}

class NdxNumbers : public TestDir, public ::testing::WithParamInterface<NumericCase> {
protected:
    // The index against the model: the walk in value order (equal values in
    // record order), seeks of present and absent values.
    void expect_matches(NdxIndex& ndx, const std::set<Pair>& model, std::mt19937& rng, int kind) {
        std::vector<Pair> got;
        for (const auto& [key, recno] : ndx_test::walk_forward(ndx))
            got.emplace_back(NdxIndex::key_number(key.data(), kind), recno);
        ASSERT_EQ(got, std::vector<Pair>(model.begin(), model.end()));
        for (int i = 0; i < 30; ++i) {
            const double probe = i % 2 && !model.empty()
                                     ? std::next(model.begin(), static_cast<long>(rng() % model.size()))->first
                                     : value(rng) + 0.5;
            const auto first = model.lower_bound(Pair(probe, LONG_MIN));
            const std::string k = key_bytes(probe, kind);
            const int r = ndx.seek(StrSpan(k.data(), 8));
            if (first == model.end()) {
                ASSERT_EQ(r, 2) << probe;
                ASSERT_TRUE(ndx.eof());
                continue;
            }
            ASSERT_EQ(r, first->first == probe ? 0 : 2) << probe;
            ASSERT_EQ(ndx.recno(), first->second) << probe;
        }
    }

    // Values of both signs, fractions, zero and large magnitudes, with many
    // repeats; their byte images do not sort like the numbers.
    static double value(std::mt19937& rng) {
        static const double values[] = {-1e9, -250.5, -3, -1, -0.25, 0, 0.125, 1, 2, 3, 10, 255, 256, 1e12};
        if (rng() % 3 == 0) return values[rng() % (sizeof values / sizeof values[0])];
        return static_cast<double>(static_cast<int>(rng() % 2001) - 1000) / 4;
    }
};

TEST_P(NdxNumbers, AddAndRemoveAgainstAnOrderedSet) {
    const NumericCase& c = GetParam();
    std::mt19937 rng(21);
    const std::string path = at("n.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), 8, 0, "AMOUNT", c.kind), 0);
    auto ndx = std::make_unique<NdxIndex>(path.c_str());
    ASSERT_EQ(ndx->open_ok, 1);
    EXPECT_EQ(ndx->type(), 'N');
    ndx->set_cache_limit(c.cache);
    std::set<Pair> model;
    long next = 1;
    for (int batch = 0; batch < 12; ++batch) {
        for (int op = 0; op < 250; ++op) {
            const bool removing = !model.empty() && rng() % 100 < (batch % 4 == 3 ? 70u : 25u);
            if (removing) {
                auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
                const std::string k = key_bytes(it->first, c.kind);
                ASSERT_EQ(ndx->remove(StrSpan(k.data(), 8), it->second), 0) << it->first;
                model.erase(it);
                continue;
            }
            const double v = value(rng);
            const std::string k = key_bytes(v, c.kind);
            ASSERT_EQ(ndx->add(StrSpan(k.data(), 8), next), 0) << v;
            model.insert(Pair(v, next++));
        }
        expect_matches(*ndx, model, rng, c.kind);
        if (HasFatalFailure()) return;
        if (batch % 3 == 2) {
            ASSERT_EQ(ndx->close(), 0);
            ASSERT_EQ(ndx_test::check_file(path), "") << "batch " << batch;
            ndx = std::make_unique<NdxIndex>(path.c_str());
            ASSERT_EQ(ndx->open_ok, 1);
            ndx->set_cache_limit(c.cache);
        }
    }
    // A number is sought by all of its bytes.
    EXPECT_EQ(ndx->seek(StrSpan("\x01\x02", 2)), -1);
    ASSERT_EQ(ndx->close(), 0);
    NdxCheckStats stats;
    std::string fault;
    ASSERT_EQ(ndx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.entries, static_cast<long>(model.size()));
    EXPECT_EQ(stats.key_kind, c.kind);
    EXPECT_GE(stats.depth, 3);
}

const NumericCase numeric_cases[] = {
    {"LittleEndian", NdxHeader::number_keys, 16u << 20},
    {"LittleEndianWithoutImageCache", NdxHeader::number_keys, 0},
    {"BigEndian", NdxHeader::number_keys_big_endian, 4 * 512},
};

INSTANTIATE_TEST_SUITE_P(Kinds, NdxNumbers, ::testing::ValuesIn(numeric_cases),
                         [](const auto& info) { return std::string(info.param.name); });

class NdxNumberFiles : public TestDir {};

// The checker compares numbers by value: an index whose byte images ascend
// but whose values do not is out of order; a numeric header with another
// key length is refused by the index and named by the checker.
TEST_F(NdxNumberFiles, CheckerOrdersByValueAndRefusesOtherKeyLengths) {
    const std::string path = at("v.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), 8, 0, nullptr, NdxHeader::number_keys), 0);
    {
        NdxIndex ndx(path.c_str());
        for (double v : {-2.0, 1.0, 3.0}) {
            const std::string k = key_bytes(v, NdxHeader::number_keys);
            ASSERT_EQ(ndx.add(StrSpan(k.data(), 8), static_cast<long>(v + 10)), 0);
        }
    }
    EXPECT_EQ(ndx_test::check_file(path), "");
    auto b = read_bytes(path);
    // Swap the first two entries: 1.0 before -2.0 ascends byte-wise.
    for (int i = 0; i < 16; ++i)
        std::swap(b[static_cast<size_t>(512 + 4 + i)], b[static_cast<size_t>(512 + 4 + 16 + i)]);
    write_bytes(path, b);
    EXPECT_NE(ndx_test::check_file(path).find("out of order"), std::string::npos);

    b[12] = 4;  // key_len 4 with key type 1
    write_bytes(path, b);
    NdxIndex refused(path.c_str());
    EXPECT_EQ(refused.open_ok, 0);
    EXPECT_NE(ndx_test::check_file(path).find("key type 1"), std::string::npos);

    EXPECT_EQ(NdxIndex::create(at("w.ndx").c_str(), 4, 0, nullptr, NdxHeader::number_keys), -1);
    EXPECT_EQ(NdxIndex::create(at("w.ndx").c_str(), 8, 0, nullptr, 7), -1);
}

// Built over the Engineer_No of qaid.DBF (a dBASE 7 table), the index has
// dBASE Plus's header layout and the very entries of its engineer.ndx.
TEST_F(NdxNumberFiles, BuiltLikeDbasePlusEngineerNdx) {
    SKIP_WITHOUT_SAMPLES();
    const std::string theirs = sample_file("more", "dbaseplus/engineer.ndx");
    const auto values = dbf_values(sample_file("more", "dbaseplus/qaid.DBF"), {"Engineer_No"});
    ASSERT_EQ(values.size(), 18u);
    const std::string path = at("engineer.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), 8, 0, "Engineer_No", NdxHeader::number_keys), 0);
    {
        NdxIndex ndx(path.c_str());
        for (size_t r = 0; r < values.size(); ++r) {
            const std::string k = key_bytes(std::strtod(values[r].c_str(), nullptr), NdxHeader::number_keys);
            ASSERT_EQ(ndx.add(StrSpan(k.data(), 8), static_cast<long>(r + 1)), 0);
        }
    }
    const auto ours = read_bytes(path), dbase = read_bytes(theirs);
    // Root, next_free, key_len, keys_max, key type, entry_size; the
    // expression.
    for (size_t at : {0u, 4u, 12u, 14u, 16u, 18u})
        EXPECT_EQ(file_bytes::get16(ours, at), file_bytes::get16(dbase, at)) << "header byte " << at;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&ours[24])),
              std::string(reinterpret_cast<const char*>(&dbase[24])));
    // Block 1: the count and the 18 entries of 16 bytes.
    EXPECT_TRUE(std::equal(ours.begin() + 512, ours.begin() + 512 + 4 + 18 * 16, dbase.begin() + 512));
}

}  // namespace
