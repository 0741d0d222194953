// Keys shaped like names in label data, in all three formats: blank padded,
// many sharing their first 8 bytes and more (MACDONALD, MACDONALDSON), each
// value many times. Random adds and removes against an ordered set, with the
// image cache at its default (following the file), tiny and off: the walk
// is the model's, every present key's seek lands on its first duplicate,
// and seeks of absent keys and of prefixes land on the model's lower bound.

#include "index_faces.h"
#include "test_dir.h"

#include <climits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kKeyLen = 12;
using Entry = std::pair<std::string, long>;

std::string pad(std::string k) {
    k.resize(kKeyLen, ' ');
    return k;
}

// A name: one of a few stems that share long prefixes, sometimes with a
// letter or two behind it, cut to the key length.
std::string random_name(std::mt19937& rng) {
    static const char* const stems[] = {"MACDONALD",  "MACDONALDSON", "MACDONALDS", "MACDOUGALL", "SMITH", "SMITHERS",
                                        "SMITHERSON", "ANDERSEN",     "ANDERSON",   "ANDERSSON",  "LI",    "LEE"};
    std::string k = stems[rng() % std::size(stems)];
    const unsigned more = rng() % 4;
    for (unsigned i = 0; i < more && i < 2; ++i)
        k += static_cast<char>('A' + rng() % 3);
    if (k.size() > kKeyLen) k.resize(kKeyLen);
    return pad(k);
}

template <class Format>
class NameKeysModel : public TestDir {
protected:
    // Adds and removes in rounds; after each round (and once after a
    // reopen) the index is compared with the model.
    void run(std::size_t cache_limit, unsigned seed) {
        const std::string path = at(std::string("NAMES.") + Format::extension);
        ASSERT_EQ(Format::create(path, kKeyLen), 0);
        Format f;
        ASSERT_TRUE(f.open(path));
        f.set_cache_limit(cache_limit);
        std::mt19937 rng(seed);
        std::set<Entry> model;
        long next_recno = 1;
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < 1500; ++i) {
                if (!model.empty() && rng() % 4 == 0) {
                    auto it = model.begin();
                    std::advance(it, static_cast<long>(rng() % model.size()));
                    ASSERT_EQ(f.cursor().remove(StrSpan(it->first.data(), kKeyLen), it->second), 0);
                    model.erase(it);
                } else {
                    // Record numbers mostly ascending, as a build from a data
                    // file adds them, and now and then one out of order.
                    const long recno = rng() % 8 == 0 ? 1 + static_cast<long>(rng() % 100000) : next_recno++;
                    const std::string k = random_name(rng);
                    if (model.count({k, recno})) continue;
                    ASSERT_EQ(f.cursor().add(StrSpan(k.data(), kKeyLen), recno), 0);
                    model.insert({k, recno});
                }
            }
            ASSERT_EQ(f.unlock(), 0);
            compare(f, model, rng);
            if (HasFatalFailure()) return;
        }
        f.index.reset();
        ASSERT_TRUE(f.open(path));
        f.set_cache_limit(cache_limit);
        compare(f, model, rng);
    }

    void compare(Format& f, const std::set<Entry>& model, std::mt19937& rng) {
        const std::vector<Entry> want(model.begin(), model.end());
        std::vector<Entry> got;
        auto& c = f.cursor();
        ASSERT_EQ(c.top(), 0);
        if (!c.eof()) {
            do {
                got.emplace_back(f.key(), c.recno());
            } while (c.skip(1) == 1);
        }
        ASSERT_EQ(got, want);
        // Every distinct key, a prefix of it at every length, and keys just
        // behind it (absent unless the model holds them).
        std::set<std::string> probes;
        for (const Entry& e : want) {
            probes.insert(e.first);
            if (rng() % 8 == 0) {
                const std::string trimmed = e.first.substr(0, e.first.find_last_not_of(' ') + 1);
                for (std::size_t cut = 1; cut < kKeyLen; ++cut)
                    probes.insert(e.first.substr(0, cut));
                if (trimmed.size() < kKeyLen) probes.insert(pad(trimmed + "Z"));
            }
        }
        for (const std::string& p : probes) {
            auto first = std::lower_bound(want.begin(), want.end(), Entry(p, LONG_MIN));
            const int r = c.seek(StrSpan(p.data(), static_cast<unsigned>(p.size())));
            if (first == want.end()) {
                ASSERT_EQ(r, 2) << "'" << p << "'";
                ASSERT_TRUE(c.eof()) << "'" << p << "'";
                continue;
            }
            const bool equal = first->first.compare(0, p.size(), p) == 0;
            ASSERT_EQ(r, equal ? 0 : 2) << "'" << p << "'";
            ASSERT_EQ(f.key(), first->first) << "'" << p << "'";
            ASSERT_EQ(c.recno(), first->second) << "'" << p << "'";
        }
    }
};

using Formats = ::testing::Types<index_faces::Ndx, index_faces::Ntx, index_faces::Mdx>;
TYPED_TEST_SUITE(NameKeysModel, Formats);

TYPED_TEST(NameKeysModel, DefaultCache) {
    this->run(idxkit::cache_follows_file, 1);
}

TYPED_TEST(NameKeysModel, TinyCache) {
    this->run(4 * 1024, 2);
}

TYPED_TEST(NameKeysModel, NoCache) {
    this->run(0, 3);
}

}  // namespace
