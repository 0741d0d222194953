// A randomised model test of NDX maintenance: thousands of add and remove
// calls checked against an ordered set of (key, record) pairs after every
// batch, with walks in both directions, seeks of present keys, absent keys
// and prefixes, positions, reopening from disk and the independent check.

#include <tarvello/idxkit/ndx.h>

#include "ndx_test_util.h"
#include "test_dir.h"

#include <random>
#include <set>

using namespace ndx_test;

namespace {

struct Config {
    const char* what;
    int key_len;
    int unique;
    int alphabet;       // letters used in keys: few letters, many equal keys
    // Must lie between 1 and key_len, since random_key writes up to this many letters into a
    // string of key_len bytes. With 3 letters and 3 used bytes there are only 3 + 9 + 27 = 39
    // keys, so thousands of adds keep meeting equal ones.
    int used_len;       // key bytes that vary (the rest blank)
    std::size_t cache;  // image cache limit in bytes (0: off)
    // Makes a run repeatable and also names the test case, so no two configs may share one.
    unsigned seed;
};

const Config configs[] = {
    {"short keys, many duplicates", 3, 0, 3, 3, 16u << 20, 1}, {"one-byte keys", 1, 0, 4, 1, 16u << 20, 2},
    {"ten-byte unique keys", 10, 1, 26, 6, 16u << 20, 3},      {"long keys, no image cache", 100, 0, 5, 4, 0, 4},
    {"unique, tiny image cache", 20, 1, 10, 5, 4 * 512, 5},
};

void PrintTo(const Config& c, std::ostream* os) {
    *os << c.what;
}

// Takes WithParamInterface instead of TestWithParam because TestDir already brings in the gtest
// base class.
class NdxModel : public TestDir, public ::testing::WithParamInterface<Config> {};

// Blanks sort below the letters, so a key with fewer letters comes before its own extensions.
std::string random_key(std::mt19937& rng, const Config& c) {
    std::string k(static_cast<size_t>(c.key_len), ' ');
    int n = std::uniform_int_distribution<int>(1, c.used_len)(rng);
    for (int i = 0; i < n; ++i)
        k[static_cast<size_t>(i)] = static_cast<char>('A' + rng() % static_cast<unsigned>(c.alphabet));
    return k;
}

// Its ASSERTs return from this function only; the caller has to test HasFatalFailure to stop.
void expect_matches(NdxIndex& ndx, const std::set<Entry>& model, std::mt19937& rng, const Config& c) {
    std::vector<Entry> want(model.begin(), model.end());
    // Forward, with positions that never go back.
    std::vector<Entry> got;
    // top() returns 0 on an empty index too, so eof() decides whether there is an entry to read.
    ASSERT_EQ(ndx.top(), 0);
    double last_position = 0.0;
    if (!ndx.eof()) {
        do {
            got.emplace_back(key_of(ndx), ndx.recno());
            double p = ndx.position();
            ASSERT_GE(p, last_position);
            ASSERT_LE(p, 1.0);
            last_position = p;
        } while (ndx.skip(1) == 1);
    }
    ASSERT_EQ(got, want);
    ASSERT_EQ(walk_backward(ndx), want);

    // Seeks of present keys, absent keys and prefixes.
    for (int i = 0; i < 40; ++i) {
        std::string probe = random_key(rng, c);
        size_t cut = (i % 3 == 0) ? 1 + rng() % probe.size() : probe.size();
        probe.resize(cut);
        // Every fourth probe becomes a whole stored key, replacing any prefix cut above.
        if (i % 4 == 0 && !want.empty()) probe = want[rng() % want.size()].first;
        // LONG_MIN sorts before every record number, so this finds the first entry of an equal
        // key, or else the next larger key.
        auto first = std::lower_bound(want.begin(), want.end(), Entry(probe, LONG_MIN));
        StrSpan s(probe.data(), static_cast<unsigned>(probe.size()));
        int r = ndx.seek(s);
        if (first == want.end()) {
            ASSERT_EQ(r, 2) << probe;
            ASSERT_TRUE(ndx.eof());
            continue;
        }
        // Only the probe's own length is compared, so a prefix counts as found. With "AB " and "B
        // " stored, "A" gives 0 on "AB ", while "AC" gives 2 and leaves the cursor on "B  ".
        bool equal = first->first.compare(0, probe.size(), probe) == 0;
        ASSERT_EQ(r, equal ? 0 : 2) << "[" << probe << "]";
        ASSERT_EQ(key_of(ndx), first->first);
        ASSERT_EQ(ndx.recno(), first->second);
    }
    if (!want.empty()) {
        ASSERT_EQ(ndx.position(0.0), 0);
        ASSERT_EQ(std::make_pair(key_of(ndx), ndx.recno()), want.front());
        ASSERT_EQ(ndx.position(1.0), 0);
        ASSERT_EQ(std::make_pair(key_of(ndx), ndx.recno()), want.back());
    }
}

TEST_P(NdxModel, AddAndRemoveAgainstModel) {
    const Config& c = GetParam();
    std::mt19937 rng(c.seed);
    std::string path = at("m.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), c.key_len, c.unique), 0);
    auto ndx = std::make_unique<NdxIndex>(path.c_str());
    ndx->set_cache_limit(c.cache);
    std::set<Entry> model;
    long next_recno = 1;
    for (int batch = 0; batch < 16; ++batch) {
        for (int op = 0; op < 300; ++op) {
            // Batches 3, 7, 11 and 15 mostly remove, so the tree shrinks as well as grows.
            bool removing = !model.empty() && rng() % 100 < static_cast<unsigned>(batch % 4 == 3 ? 70 : 30);
            if (removing) {
                auto it = model.begin();
                std::advance(it, static_cast<long>(rng() % model.size()));
                Entry e = *it;
                // At most 4800 adds are made, so no record number in the model reaches 100000 and
                // the shifted pair is surely absent.
                if (rng() % 10 == 0) {
                    // A pair that is not there: another record number.
                    ASSERT_EQ(ndx->remove(StrSpan(e.first.data(), e.first.size()), e.second + 100000), 5);
                    continue;
                }
                ASSERT_EQ(ndx->remove(StrSpan(e.first.data(), e.first.size()), e.second), 0) << e.first;
                model.erase(it);
                continue;
            }
            std::string k = random_key(rng, c);
            // About one add in eight takes a number from 1 to next_recno without advancing it, so
            // exact pairs can recur.
            long recno = (rng() % 8 == 0 && next_recno > 1) ? 1 + static_cast<long>(rng() % next_recno) : next_recno++;
            StrSpan s(k.data(), static_cast<unsigned>(k.size()));
            auto same_key = model.lower_bound(Entry(k, LONG_MIN));
            bool key_there = same_key != model.end() && same_key->first == k;
            // The exact pair is tested first: even a unique index answers -340 for it, and 20 only
            // for another record under a present key. Both refusals leave the model unchanged.
            int want = model.count(Entry(k, recno)) ? -340 : (c.unique && key_there) ? 20 : 0;
            ASSERT_EQ(ndx->add(s, recno), want) << k << " " << recno;
            if (want == 0) model.insert(Entry(k, recno));
        }
        expect_matches(*ndx, model, rng, c);
        if (HasFatalFailure()) return;
        if (batch % 3 == 2) {
            // Closed before the check, which reads the file by its path; the cache limit belongs
            // to the object and is set again after reopening.
            ASSERT_EQ(ndx->close(), 0);
            ASSERT_EQ(check_file(path), "") << "batch " << batch;
            ndx = std::make_unique<NdxIndex>(path.c_str());
            ASSERT_EQ(ndx->open_ok, 1);
            ndx->set_cache_limit(c.cache);
        }
    }
    ASSERT_EQ(ndx->close(), 0);
    NdxCheckStats stats;
    std::string fault;
    ASSERT_EQ(ndx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.entries, static_cast<long>(model.size()));
    // Equal keys must also lie in record order, as they do in the model.
    EXPECT_EQ(stats.unordered_equal_keys, 0);
}

INSTANTIATE_TEST_SUITE_P(Configs, NdxModel, ::testing::ValuesIn(configs),
                         [](const ::testing::TestParamInfo<Config>& info) {
                             return "seed" + std::to_string(info.param.seed);
                         });

}  // namespace
