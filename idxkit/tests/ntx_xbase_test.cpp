// NTX files that the library builds and maintains, read by an independent
// reader (Perl's XBase::Index): it must list exactly the entries, record
// numbers and order of our own walk. That reader takes the record number of
// a branch page's pointer-only item for an entry unless it is 0, so stale
// items there show up as extra entries; the raw pages are checked too.
#include "ntx_test_support.h"
#include "xbase_oracle.h"

#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/ntx_check.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace ntx_test;

namespace {

std::string our_entries(NtxIndex& index) {
    std::string out;
    for (const auto& [key, recno] : walk(index))
        out += xbase_oracle::hex_line(recno, key.data(), key.size());
    return out;
}

// Every branch page reachable from the root: the item at position n (the
// pointer-only one) holds record number 0 and a zeroed key.
void expect_clean_pointer_items(const std::string& path, int key_len) {
    const std::vector<unsigned char> bytes = read_bytes(path);
    std::vector<long> pending{get32(bytes, 4)};
    long branches = 0;
    while (!pending.empty()) {
        const long page = pending.back();
        pending.pop_back();
        ASSERT_LE(static_cast<std::size_t>(page + 1024), bytes.size());
        const int n = get16(bytes, static_cast<std::size_t>(page));
        const auto item = [&](int i) {
            return static_cast<std::size_t>(page + get16(bytes, static_cast<std::size_t>(page + 2 + 2 * i)));
        };
        if (get32(bytes, item(0)) == 0) continue;  // a leaf
        ++branches;
        for (int i = 0; i <= n; ++i)
            pending.push_back(get32(bytes, item(i)));
        EXPECT_EQ(get32(bytes, item(n) + 4), 0) << "page " << page;
        const auto key = bytes.begin() + static_cast<long>(item(n) + 8);
        EXPECT_TRUE(std::all_of(key, key + key_len, [](unsigned char c) { return c == 0; })) << "page " << page;
    }
    EXPECT_GT(branches, 0);
}

struct MaintainCase {
    const char* name;
    int records;
    int key_len;
    int distinct;  // keys drawn from this many values: duplicates
};

void PrintTo(const MaintainCase& c, std::ostream* os) {
    *os << c.name;
}

class NtxXbase : public NtxDirWithParam<MaintainCase> {};

// Adds in random order (splits), removes a third (successor replacement,
// released leaves, merged parents), adds some again (pages taken back from
// the free chain); blanks are among the keys.
TEST_P(NtxXbase, MaintainedFileReadsTheSameThroughPerl) {
    SKIP_WITHOUT_XBASE();
    const MaintainCase& c = GetParam();
    const std::string path = at("MAINT.NTX");
    ASSERT_EQ(NtxIndex::create(path.c_str(), c.key_len, 0, "NAME"), 0);
    std::mt19937 rng(7);
    std::vector<long> order(static_cast<std::size_t>(c.records));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<long>(i) + 1;
    std::shuffle(order.begin(), order.end(), rng);
    const auto key_of = [&](long recno) {
        const long v = (recno * 7919) % c.distinct;
        std::string k = v == 0 ? std::string() : "K" + std::to_string(v);
        k.resize(static_cast<std::size_t>(c.key_len), ' ');
        return k;
    };
    {
        NtxIndex index(path.c_str());
        ASSERT_TRUE(index.open_ok);
        for (long r : order)
            ASSERT_EQ(index.add(StrSpan(key_of(r).data(), static_cast<unsigned>(c.key_len)), r), 0) << r;
        for (std::size_t i = 0; i < order.size(); i += 3)
            ASSERT_EQ(index.remove(StrSpan(key_of(order[i]).data(), static_cast<unsigned>(c.key_len)), order[i]), 0);
        for (std::size_t i = 0; i < order.size(); i += 9)
            ASSERT_EQ(index.add(StrSpan(key_of(order[i]).data(), static_cast<unsigned>(c.key_len)), order[i]), 0);
        ASSERT_EQ(index.close(), 0);
    }
    std::string fault;
    ASSERT_EQ(ntx_check(path.c_str(), fault, nullptr), 0) << fault;
    expect_clean_pointer_items(path, c.key_len);
    NtxIndex index(path.c_str());
    ASSERT_TRUE(index.open_ok);
    const std::string ours = our_entries(index);
    const std::string theirs = xbase_oracle::entries(path, 'C');
    EXPECT_EQ(std::count(theirs.begin(), theirs.end(), '\n'), std::count(ours.begin(), ours.end(), '\n'));
    EXPECT_TRUE(theirs == ours) << "the reader's first line: " << theirs.substr(0, theirs.find('\n'));
}

INSTANTIATE_TEST_SUITE_P(Sizes, NtxXbase,
                         ::testing::Values(MaintainCase{"r1000_dups_small_pages", 1000, 100, 97},
                                           MaintainCase{"r50000", 50000, 20, 40000}),
                         [](const auto& info) { return std::string(info.param.name); });

// Numbers of an N(9,2) field, a third of them negative, added, removed and
// sought by value: the reader decodes the keys to the same numbers in the
// same order, and the order is the numeric one.
TEST_F(NtxDir, NegativeNumbersReadByValueThroughPerl) {
    SKIP_WITHOUT_XBASE();
    const std::string path = at("AMOUNT.NTX");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 9, 0, "AMOUNT", 2), 0);
    const auto value_of = [](long recno) { return ((recno * 7907) % 300001 - 100000) / 100.0; };
    const auto key_of = [](double value) {
        std::string key(9, ' ');
        EXPECT_TRUE(idxkit::ntx_number_key(value, 9, 2, key.data()));
        return key;
    };
    const long records = 5000;
    {
        NtxIndex index(path.c_str());
        ASSERT_TRUE(index.open_ok);
        for (long r = 1; r <= records; ++r)
            ASSERT_EQ(index.add(StrSpan(key_of(value_of(r)).data(), 9), r), 0);
        for (long r = 1; r <= records; r += 4)
            ASSERT_EQ(index.remove(StrSpan(key_of(value_of(r)).data(), 9), r), 0);
        // A seek by value lands on the key of that value.
        const double sought = value_of(10);
        ASSERT_LT(sought, 0);
        ASSERT_EQ(index.seek(StrSpan(key_of(sought).data(), 9)), 0);
        double found = 0;
        ASSERT_TRUE(idxkit::ntx_key_number(index.key() + 8, 9, found));
        EXPECT_EQ(found, sought);
        ASSERT_EQ(index.close(), 0);
    }
    NtxIndex index(path.c_str());
    std::string ours;
    double last = -1e300;
    long negatives = 0;
    for (const auto& [key, recno] : walk(index)) {
        double value = 0;
        ASSERT_TRUE(idxkit::ntx_key_number(key.data(), key.size(), value)) << key;
        EXPECT_LE(last, value);
        last = value;
        negatives += value < 0;
        ours += xbase_oracle::number_line(recno, value);
    }
    EXPECT_GT(negatives, 1000);
    EXPECT_EQ(xbase_oracle::entries(path, 'N'), ours);
}

}  // namespace
