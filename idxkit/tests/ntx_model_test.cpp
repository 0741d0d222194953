// Randomised maintenance against a model: random add and remove calls on an
// NTX file and on a std::multimap, compared after every batch (walks both
// ways, seeks of present and absent keys and prefixes), with the file closed
// and reopened in between and the whole-file check passing; released pages
// are taken again before the file grows.
#include "ntx_test_support.h"

#include <tarvello/idxkit/ntx_check.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

using namespace ntx_test;

namespace {

using Entry = std::pair<std::string, long>;

// One row of parameters for the random test. A case runs batches times ops_per_batch calls on one
// file, so ShortKeys makes 15 * 3000 = 45000. Rows that leave out the last two members keep the
// page cache at its default limit, and cache_bytes counts only while page_cache is true.
struct ModelCase {
    const char* name;
    int key_len;
    int unique;
    int batches;
    int ops_per_batch;
    bool page_cache = true;       // the cache of page images below the path
    std::size_t cache_bytes = 0;  // its limit (0: the default)
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

class NtxModel : public NtxDirWithParam<ModelCase> {
protected:
    // The fixed seed makes a failing batch and op repeatable. The probes of compare_with_model
    // draw from the same generator, so changing their number changes all later operations too.
    std::mt19937 rng{12345};

    // Keys of 1 to 4 characters from a small alphabet (with a byte above
    // 0x7f, which must sort last), padded with blanks: many duplicates.
    std::string random_key(int key_len) {
        // Four letters and at most four places give 4 + 16 + 64 + 256 = 340 distinct keys, or 84
        // when key_len is 3, so thousands of operations keep hitting the same keys.
        static const char alphabet[] = {'A', 'B', 'C', '\xe9'};
        const int n = std::uniform_int_distribution<int>(1, std::min(4, key_len))(rng);
        std::string k;
        for (int i = 0; i < n; ++i)
            k += alphabet[std::uniform_int_distribution<int>(0, 3)(rng)];
        k.resize(static_cast<size_t>(key_len), ' ');
        return k;
    }

    // The multimap keeps equal keys in the order of their insertion, while the index is expected
    // to return them by ascending record number. Hence the second sort criterion: ("A", 9) added
    // before ("A", 2) must come out behind it.
    static std::vector<Entry> sorted(const std::multimap<std::string, long>& model) {
        std::vector<Entry> v(model.begin(), model.end());
        std::sort(v.begin(), v.end(), [](const Entry& a, const Entry& b) {
            const int c = a.first.compare(b.first);
            // Keys compare as unsigned bytes, like the index.
            if (c != 0)
                return std::lexicographical_compare(
                    a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                    [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
            return a.second < b.second;
        });
        return v;
    }

    void compare_with_model(NtxIndex& index, const std::multimap<std::string, long>& model, int key_len) {
        const std::vector<Entry> expect = sorted(model);
        ASSERT_EQ(walk(index), expect);
        std::vector<Entry> back = walk_back(index);
        std::reverse(back.begin(), back.end());
        ASSERT_EQ(back, expect);
        // Seeks: present keys land on their first entry; absent keys and
        // prefixes on the first entry not less than them.
        for (int i = 0; i < 20; ++i) {
            // Every third probe is cut to a prefix, of one byte for even i and two for odd i: i =
            // 0 gives 1, i = 3 gives 2. The others have the full key length. No probe may be
            // longer than a key, because the search below steps probe.size() bytes into each
            // entry.
            std::string probe = random_key(key_len);
            if (i % 3 == 0) probe = probe.substr(0, 1 + static_cast<size_t>(i % 2));
            // Finds the first entry whose leading bytes are greater than the probe or equal to it.
            // As expect is sorted, that is where the seek must land.
            const auto at = std::find_if(expect.begin(), expect.end(), [&](const Entry& e) {
                return std::lexicographical_compare(probe.begin(), probe.end(), e.first.begin(),
                                                    e.first.begin() + static_cast<long>(probe.size()),
                                                    [](char x, char y) {
                                                        return static_cast<unsigned char>(x) <
                                                               static_cast<unsigned char>(y);
                                                    }) ||
                       e.first.compare(0, probe.size(), probe) == 0;
            });
            StrSpan key(probe.data(), static_cast<unsigned>(probe.size()));
            const int r = index.seek(key);
            if (at == expect.end()) {
                ASSERT_EQ(r, 2) << probe;
                ASSERT_EQ(index.eof(), 1) << probe;
            } else {
                // 0 means the entry starts with the probe, 2 that the cursor stands on the next
                // greater entry. With duplicates the record number must be the lowest one, since
                // expect lists that first.
                ASSERT_EQ(r, at->first.compare(0, probe.size(), probe) == 0 ? 0 : 2) << probe;
                ASSERT_EQ(index.recno(), at->second) << probe;
                // The key text begins 8 bytes behind the pointer that key() returns. The whole key
                // is compared, even if the probe was only a prefix.
                ASSERT_EQ(std::string(index.key() + 8, static_cast<size_t>(key_len)), at->first);
            }
        }
    }
};

TEST_P(NtxModel, RandomAddAndRemoveMatchTheModel) {
    const ModelCase& c = GetParam();
    const std::string path = at("model.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), c.key_len, c.unique), 0);
    std::multimap<std::string, long> model;
    auto index = std::make_unique<NtxIndex>(path.c_str());
    ASSERT_EQ(index->open_ok, 1);
    if (!c.page_cache)
        index->set_cache_limit(0);
    else if (c.cache_bytes)
        index->set_cache_limit(c.cache_bytes);

    for (int batch = 0; batch < c.batches; ++batch) {
        // Batches alternate between growing and shrinking the index, so that
        // pages are released and taken again.
        const bool growing = batch % 3 != 2;
        for (int op = 0; op < c.ops_per_batch; ++op) {
            // Three of four operations are adds in a growing batch, one of four in a shrinking
            // one.
            const bool add = growing ? rng() % 4 != 0 : rng() % 4 == 0;
            if (add) {
                const std::string k = random_key(c.key_len);
                const long rec = std::uniform_int_distribution<long>(1, 400)(rng);
                const auto range = model.equal_range(k);
                const bool pair =
                    std::any_of(range.first, range.second, [&](const auto& e) { return e.second == rec; });
                // The order of the cases matters: a key and record already present give -340 even
                // in a unique index, where the same key with another record gives 20. Only an add
                // that returns 0 may change the model.
                const int expect = pair ? -340 : (c.unique && range.first != range.second) ? 20 : 0;
                StrSpan key(k.data(), static_cast<unsigned>(k.size()));
                ASSERT_EQ(index->add(key, rec), expect) << "batch " << batch << " op " << op;
                if (expect == 0) model.emplace(k, rec);
            } else {
                std::string k;
                long rec;
                // About one removal in eight asks for an entry that cannot exist. Record 401 lies
                // outside the 1 to 400 of the adds, so 5 is expected even if the key itself is
                // present.
                if (!model.empty() && rng() % 8 != 0) {
                    auto it = model.begin();
                    std::advance(it, static_cast<long>(rng() % model.size()));
                    k = it->first;
                    rec = it->second;
                } else {
                    k = random_key(c.key_len);
                    rec = 401;  // never added
                }
                StrSpan key(k.data(), static_cast<unsigned>(k.size()));
                const auto range = model.equal_range(k);
                auto found = std::find_if(range.first, range.second, [&](const auto& e) { return e.second == rec; });
                ASSERT_EQ(index->remove(key, rec), found == range.second ? 5 : 0) << "batch " << batch << " op " << op;
                // Erasing by iterator drops this one entry; erasing by key would drop its
                // duplicates as well.
                if (found != range.second) model.erase(found);
            }
        }
        compare_with_model(*index, model, c.key_len);
        if (batch % 2 == 1) {
            // Closed explicitly, because the assignment below builds the new object before it
            // destroys the old one, and the check reads the file by its path in between.
            ASSERT_EQ(index->close(), 0);
            std::string fault;
            NtxCheckStats stats;
            ASSERT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault << " after batch " << batch;
            ASSERT_EQ(stats.entries, static_cast<long>(model.size()));
            index = std::make_unique<NtxIndex>(path.c_str());
            ASSERT_EQ(index->open_ok, 1);
            // The limit belongs to the object, so it has to be set again after each reopening.
            if (!c.page_cache)
                index->set_cache_limit(0);
            else if (c.cache_bytes)
                index->set_cache_limit(c.cache_bytes);
            // The same comparison as before the close, now against what was written to the file.
            compare_with_model(*index, model, c.key_len);
        }
    }
    ASSERT_EQ(index->close(), 0);
    std::string fault;
    EXPECT_EQ(ntx_check(path.c_str(), fault), 0) << fault;
}

// The tiny cache holds 4096 bytes, the size of four 1024-byte pages. UniqueKeys has only 340
// possible keys, so many of its adds are refused with 20.
const ModelCase model_cases[] = {
    {"ShortKeys", 3, 0, 15, 3000},
    {"TenCharKeys", 10, 0, 12, 2000},
    {"UniqueKeys", 4, 1, 9, 1000},
    {"LongKeysEightPerPage", 100, 0, 12, 1000},
    {"LongKeysWithoutPageCache", 100, 0, 9, 1000, false},
    {"TenCharKeysTinyPageCache", 10, 0, 12, 2000, true, 4 * 1024},
    {"LongestKeysTwoPerPage", 250, 0, 12, 600},
};

// The case name becomes the end of the test name, so it must be unique and free of blanks and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Keys, NtxModel, ::testing::ValuesIn(model_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Pages released by removals are taken again before the file grows.
class NtxFreePages : public NtxDir {};

// Adds 400 entries, removes every second one and adds the same 200 again, comparing free pages and
// file size around the last step.
TEST_F(NtxFreePages, ReleasedPagesAreReusedBeforeTheFileGrows) {
    const std::string path = at("reuse.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 100, 0), 0);
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    {
        NtxIndex index(path.c_str());
        for (int i = 0; i < 400; ++i) {
            std::string k = std::to_string(rng() % 100000);
            k.resize(100, ' ');
            // Keys may repeat, but record i + 1 differs each time, so every add must succeed. The
            // vector keeps the pairing for the removals and the second round of adds.
            keys.push_back(k);
            StrSpan key(k.data(), 100);
            ASSERT_EQ(index.add(key, i + 1), 0);
        }
        for (int i = 0; i < 400; i += 2) {
            StrSpan key(keys[static_cast<size_t>(i)].data(), 100);
            ASSERT_EQ(index.remove(key, i + 1), 0);
        }
    }
    std::string fault;
    NtxCheckStats before;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &before), 0) << fault;
    // Without a released page the rest of the test would prove nothing.
    ASSERT_GT(before.free_pages, 0);
    const auto size_before = std::filesystem::file_size(path);
    {
        NtxIndex index(path.c_str());
        for (int i = 0; i < 400; i += 2) {
            StrSpan key(keys[static_cast<size_t>(i)].data(), 100);
            ASSERT_EQ(index.add(key, i + 1), 0);
        }
    }
    NtxCheckStats after;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &after), 0) << fault;
    EXPECT_EQ(after.entries, 400);
    EXPECT_EQ(after.lost_pages, 0);
    // Growth is allowed only once the free pages are used up; if the size stayed the same, some of
    // them must have been taken.
    if (std::filesystem::file_size(path) > size_before)
        EXPECT_EQ(after.free_pages, 0) << "the file grew while free pages were left";
    else
        EXPECT_LT(after.free_pages, before.free_pages);
}

}  // namespace
