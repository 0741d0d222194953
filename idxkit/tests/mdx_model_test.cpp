// Randomised adds and removes on two tags of one MDX file at once,
// interleaved, against std::multiset / std::map as the model: after every
// round both tags walk (forwards and backwards) exactly as the model, seek
// lands where the model's lower bound is, a second reader of the same file
// sees the same after unlock(), and the whole-file checker passes.
#include "mdx_testing.h"

#include <map>
#include <random>
#include <set>

using namespace mdx_testing;

namespace {

using Entries = std::vector<std::pair<std::string, long>>;

Entries walk_back(MdxTag& t) {
    Entries out;
    if (t.bottom() != 0 || t.eof()) return out;
    do {
        out.emplace_back(std::string(t.key() + 4, static_cast<std::size_t>(t.key_len())), t.recno());
    } while (t.skip(-1) == -1);
    return Entries(out.rbegin(), out.rend());
}

struct Model {
    int key_len;
    bool unique;
    std::set<std::pair<std::string, long>> pairs;

    bool has_key(const std::string& key) const {
        auto it = pairs.lower_bound({key, LONG_MIN});
        return it != pairs.end() && it->first == key;
    }
    Entries entries() const { return Entries(pairs.begin(), pairs.end()); }
};

// One run: rounds of random steps on both tags, then the comparisons.
// cache_limit: the image cache's size (0: off; small: full often).
void run(const std::string& path, unsigned seed, std::size_t cache_limit) {
    MdxTagSpec specs[] = {{"DUPS", 12, 0}, {"UNIQ", 100, 1}};
    ASSERT_EQ(MdxIndex::create(path.c_str(), specs, 2, 1), 0);
    MdxIndex mdx(path.c_str());
    MdxIndex reader(path.c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    ASSERT_EQ(reader.open_ok, 1);
    mdx.set_cache_limit(cache_limit);
    Model models[2] = {{12, false, {}}, {100, true, {}}};
    const char* names[2] = {"DUPS", "UNIQ"};

    std::mt19937 rng(seed);
    auto random_key = [&](int len) {
        // Few letters, so that keys repeat and prefixes are shared.
        std::string k(1 + rng() % static_cast<unsigned>(len < 6 ? len : 6), 'a');
        for (char& c : k)
            c = static_cast<char>('a' + rng() % 4);
        return pad(k, len);
    };

    for (int round = 0; round < 30; ++round) {
        for (int step = 0; step < 400; ++step) {
            const int which = static_cast<int>(rng() % 2);
            Model& m = models[which];
            MdxTag* t = mdx.tag(names[which]);
            ASSERT_NE(t, nullptr);
            // Every fourth round mostly removes, so blocks empty and go.
            const unsigned op = round % 4 == 3 ? 30 + rng() % 70 : rng() % 100;
            if (op < 60 || m.pairs.empty()) {
                const std::string key = random_key(m.key_len);
                const long recno = 1 + static_cast<long>(rng() % 40);
                const bool present = m.pairs.count({key, recno}) || (m.unique && m.has_key(key));
                ASSERT_EQ(t->add(StrText(key.c_str()), recno), present ? -340 : 0) << key << " " << recno;
                if (!present) m.pairs.insert({key, recno});
            } else if (op < 90) {
                // Now and then the greatest pair: emptying rightmost children.
                auto it = m.pairs.begin();
                if (op < 80)
                    std::advance(it, static_cast<long>(rng() % m.pairs.size()));
                else
                    it = std::prev(m.pairs.end());
                const auto pair = *it;
                ASSERT_EQ(t->remove(StrText(pair.first.c_str()), pair.second), 0) << pair.first;
                m.pairs.erase(pair);
            } else if (op < 93) {
                const std::string key = random_key(m.key_len);
                const long recno = 41 + static_cast<long>(rng() % 5);
                ASSERT_EQ(t->remove(StrText(key.c_str()), recno), 5);
            } else {
                const std::string probe = random_key(m.key_len);
                auto it = m.pairs.lower_bound({probe, LONG_MIN});
                const int r = t->seek(StrText(probe.c_str()));
                if (it == m.pairs.end()) {
                    ASSERT_EQ(r, 2);
                    ASSERT_EQ(t->eof(), 1);
                } else {
                    ASSERT_EQ(r, it->first == probe ? 0 : 2) << probe;
                    ASSERT_EQ(t->recno(), it->second) << probe;
                }
            }
            // Now and then the caller takes the whole-file lock itself.
            if (rng() % 50 == 0) {
                ASSERT_EQ(mdx.lock_file(), 0);
            }
        }
        SCOPED_TRACE("round " + std::to_string(round));
        if (round % 3 == 2) {
            ASSERT_EQ(mdx.close(), 0);
            ASSERT_EQ(mdx.open(path.c_str()), 0);
        } else {
            ASSERT_EQ(mdx.unlock(), 0);
        }
        ASSERT_TRUE(sound(path));
        for (int which = 0; which < 2; ++which) {
            const Entries expected = models[which].entries();
            ASSERT_EQ(walk(*mdx.tag(names[which])), expected) << names[which];
            ASSERT_EQ(walk_back(*mdx.tag(names[which])), expected) << names[which];
            ASSERT_EQ(walk(*reader.tag(names[which])), expected) << names[which];
        }
    }
    MdxCheckReport report;
    ASSERT_TRUE(sound(path, &report));
    EXPECT_GE(report.tags[1].depth, 3);
    EXPECT_EQ(report.tags[0].keys, static_cast<long>(models[0].pairs.size()));
}

class MdxModel : public MdxDir {};

TEST_F(MdxModel, TwoTagsInterleavedAgreeWithTheModel) {
    const struct {
        unsigned seed;
        std::size_t cache_limit;
    } runs[] = {{20261222u, 16u << 20}, {7u, 0}, {4242u, 8u << 10}, {99991u, 16u << 20}};
    for (const auto& r : runs) {
        SCOPED_TRACE("seed " + std::to_string(r.seed) + ", cache " + std::to_string(r.cache_limit));
        run(at("MODEL" + std::to_string(r.seed) + ".MDX"), r.seed, r.cache_limit);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
