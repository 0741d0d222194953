// The byte-wise block search that every format's seek uses, against the
// plain binary search with the byte-wise comparison: the same entry and the
// same answer for keys that share their first 8 bytes or more, bytes above 0x7F,
// keys shorter than 8 bytes, prefixes, and sought keys before, between and
// behind the entries.
#include "btree_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace idxkit_detail;

namespace {

// A block of sorted keys of one length, as the search sees a block.
struct Block {
    std::vector<std::string> keys;
    short key_on = -1;
    int n() const { return static_cast<int>(keys.size()); }
    const char* key_data(int i) const { return keys[static_cast<size_t>(i)].data(); }
};

struct Case {
    const char* name;
    size_t key_len;
    std::string alphabet;     // few letters: many keys share their first bytes
    std::string prefix = {};  // the first bytes of every key
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class BlockSearch : public ::testing::TestWithParam<Case> {};

TEST_P(BlockSearch, AnswersAsThePlainBinarySearch) {
    const Case& c = GetParam();
    std::mt19937 rng(18);
    auto random_key = [&](size_t len) {
        std::string k(len, ' ');
        for (char& ch : k)
            ch = c.alphabet[rng() % c.alphabet.size()];
        const size_t shared = std::min(len, c.prefix.size());
        return k.replace(0, shared, c.prefix, 0, shared);
    };
    for (int n : {0, 1, 2, 3, 7, 8, 16, 17, 25, 44, 63}) {
        for (int round = 0; round < 20; ++round) {
            Block b;
            for (int i = 0; i < n; ++i)
                b.keys.push_back(random_key(c.key_len));
            std::sort(b.keys.begin(), b.keys.end());
            // Every entry, its prefixes, and keys that are not there.
            std::vector<std::string> sought;
            for (const std::string& k : b.keys) {
                sought.push_back(k);
                for (size_t len : {size_t(1), size_t(7), size_t(8), size_t(9), c.key_len - 1})
                    if (len >= 1 && len < c.key_len) sought.push_back(k.substr(0, len));
            }
            for (int i = 0; i < 20; ++i)
                sought.push_back(random_key(c.key_len));
            sought.push_back(std::string(c.key_len, '\0'));
            sought.push_back(std::string(c.key_len, '\xff'));
            for (const std::string& s : sought) {
                const size_t m = std::min(s.size(), c.key_len);
                Block expected = b;
                const int want = block_seek(expected, bytewise_compare_inline, s.data(), m);
                const int got = bytewise_block_seek(b, s.data(), m);
                ASSERT_EQ(got, want) << c.name << " n " << n << " sought " << testing::PrintToString(s);
                ASSERT_EQ(b.key_on, expected.key_on) << c.name << " n " << n << " sought " << testing::PrintToString(s);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, BlockSearch,
                         ::testing::Values(Case{"ShortKeys", 3, "AB"}, Case{"EightByteKeys", 8, "AB\x80"},
                                           Case{"TenCharKeys", 10, "AB"},
                                           Case{"TenByteKeysHighBytes", 10, std::string("\x01\x7f\x80\xff", 4)},
                                           Case{"LongKeys", 20, "AB"},
                                           Case{"LongKeysWithZeros", 20, std::string("\0\x01\xfe", 3)}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Keys shaped like names: every key of a block shares its first 9 or 12
// bytes, blanks pad them, or one key fills the block.
INSTANTIATE_TEST_SUITE_P(SharedBytes, BlockSearch,
                         ::testing::Values(Case{"SixteenByteKeys", 16, "AB"},
                                           Case{"TwelveByteKeysSharingNineBytes", 12, "AB ", "MACDONALD"},
                                           Case{"SixteenByteKeysSharingTwelveBytes", 16, "AB ", "ANDERSONSSON"},
                                           Case{"LongKeysSharingTwelveBytes", 20, "AB ", "ANDERSONSSON"},
                                           Case{"OneKeyRepeated", 10, "A"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
