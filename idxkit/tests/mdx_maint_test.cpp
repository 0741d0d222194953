// Adding and removing entries of MDX tags: block geometry of splits, the free
// chain, removal of emptied blocks and single-child branches, the results.
#include "mdx_testing.h"

using namespace mdx_testing;

namespace {

// Files of 512-byte blocks with one tag of 100-byte keys: entries of 104
// bytes, 4 keys per block. The header and tag table fill units 0 to 3, the
// tag header is unit 4, the empty root unit 5, next_free 6.
class MdxMaint : public MdxDir {
protected:
    void SetUp() override {
        MdxDir::SetUp();
        path = at("M.MDX");
        MdxTagSpec specs[] = {{"K", 100, 0}, {"U", 10, 1}};
        ASSERT_EQ(MdxIndex::create(path.c_str(), specs, 2, 1), 0);
        ASSERT_EQ(mdx.open(path.c_str()), 0);
        k = mdx.tag("K");
        u = mdx.tag("U");
        ASSERT_NE(k, nullptr);
        ASSERT_NE(u, nullptr);
    }
    void add(MdxTag* t, const std::string& key, long recno) {
        ASSERT_EQ(t->add(StrText(key.c_str()), recno), 0) << key;
    }
    void remove(MdxTag* t, const std::string& key, long recno) {
        ASSERT_EQ(t->remove(StrText(key.c_str()), recno), 0) << key;
    }
    // The file as it stands after writing everything out.
    std::vector<unsigned char> written() {
        EXPECT_EQ(mdx.unlock(), 0);
        return read_bytes(path);
    }
    // Entry i of the 512-byte block b: pointer and the first key byte.
    static long ptr(const std::vector<unsigned char>& f, long b, int i) { return get32(f, b * 512 + 8 + i * 104); }
    static char key0(const std::vector<unsigned char>& f, long b, int i) {
        return static_cast<char>(f[b * 512 + 12 + i * 104]);
    }
    static int count(const std::vector<unsigned char>& f, long b) { return f[b * 512] | f[b * 512 + 1] << 8; }
    static long root(const std::vector<unsigned char>& f) { return get32(f, 4 * 512); }

    std::string path;
    MdxIndex mdx;
    MdxTag* k = nullptr;
    MdxTag* u = nullptr;
};

TEST_F(MdxMaint, CreatedFileIsSoundAndEmpty) {
    const auto f = read_bytes(path);
    EXPECT_EQ(f.size(), 8u * 512);  // header, then header and root of each tag
    EXPECT_EQ(get32(f, 32), 8);     // next_free
    EXPECT_EQ(get32(f, 544), 4);
    EXPECT_EQ(get32(f, 576), 6);
    EXPECT_EQ(f[24], 1);
    EXPECT_EQ(k->key_len(), 100);
    EXPECT_EQ(k->keys_max(), 4);
    EXPECT_EQ(k->entry_size(), 104);
    EXPECT_EQ(u->unique(), 1);
    MdxCheckReport report;
    ASSERT_TRUE(sound(path, &report));
    ASSERT_EQ(report.tags.size(), 2u);
    EXPECT_EQ(report.tags[0].name, "K");
    EXPECT_EQ(report.tags[0].keys, 0);
    EXPECT_EQ(report.tags[0].depth, 1);
    // The empty tag: top, bottom succeed at the end position.
    EXPECT_EQ(k->top(), 0);
    EXPECT_EQ(k->eof(), 1);
    EXPECT_EQ(k->skip(1), 0);
    EXPECT_EQ(k->seek(StrText("a")), 2);
    EXPECT_EQ(k->bottom(), 0);
    EXPECT_EQ(k->eof(), 1);
}

TEST_F(MdxMaint, SplitPutsTheLowerHalfIntoTheNewBlockBeforeTheOldOne) {
    for (const char* key : {"a", "b", "c", "d", "e"})
        add(k, key, key[0] - 'a' + 1);
    auto f = written();
    // The full root leaf 5 split: new block 8 holds a, b; block 5 keeps
    // c, d, e; the new root 9 holds (8, "b") and the rightmost pointer 5.
    EXPECT_EQ(root(f), 9);
    EXPECT_EQ(count(f, 8), 2);
    EXPECT_EQ(key0(f, 8, 0), 'a');
    EXPECT_EQ(key0(f, 8, 1), 'b');
    EXPECT_EQ(count(f, 5), 3);
    EXPECT_EQ(key0(f, 5, 0), 'c');
    EXPECT_EQ(count(f, 9), 1);
    EXPECT_EQ(ptr(f, 9, 0), 8);
    EXPECT_EQ(key0(f, 9, 0), 'b');
    EXPECT_EQ(ptr(f, 9, 1), 5);
    EXPECT_EQ(get32(f, 32), 10);

    for (const char* key : {"f", "g"})
        add(k, key, key[0] - 'a' + 1);
    f = written();
    // Block 5 (c d e f) split again: block 10 takes c, d and stands in the
    // root just before the entry of block 5.
    EXPECT_EQ(count(f, 9), 2);
    EXPECT_EQ(ptr(f, 9, 0), 8);
    EXPECT_EQ(ptr(f, 9, 1), 10);
    EXPECT_EQ(key0(f, 9, 1), 'd');
    EXPECT_EQ(ptr(f, 9, 2), 5);
    EXPECT_TRUE(sound(path));
    EXPECT_EQ(walk(*k).size(), 7u);
}

TEST_F(MdxMaint, ReleasedBlocksChainAndAreTakenBackBySplits) {
    for (const char* key : {"a", "b", "c", "d", "e", "f", "g"})
        add(k, key, key[0] - 'a' + 1);
    // Leaves: 8 (a b), 10 (c d), 5 (e f g); root 9.
    for (const char* key : {"a", "b"})
        remove(k, key, key[0] - 'a' + 1);
    auto f = written();
    EXPECT_EQ(get32(f, 36), 8);           // free_block: the emptied leaf
    EXPECT_EQ(get32(f, 8 * 512 + 4), 0);  // the chain ends there
    for (const char* key : {"c", "d"})
        remove(k, key, key[0] - 'a' + 1);
    f = written();
    // Block 10 emptied, then the root was left with one child and went:
    // leaf 5 is the root, the chain is 9 -> 10 -> 8.
    EXPECT_EQ(root(f), 5);
    EXPECT_EQ(get32(f, 36), 9);
    EXPECT_EQ(get32(f, 9 * 512 + 4), 10);
    EXPECT_EQ(get32(f, 10 * 512 + 4), 8);
    EXPECT_TRUE(sound(path));

    const long next_free = get32(f, 32);
    for (const char* key : {"h", "i"})
        add(k, key, key[0] - 'a' + 1);
    f = written();
    // The split of leaf 5 took block 9 and the new root block 10.
    EXPECT_EQ(get32(f, 32), next_free);
    EXPECT_EQ(get32(f, 36), 8);
    EXPECT_EQ(root(f), 10);
    EXPECT_EQ(ptr(f, 10, 0), 9);
    EXPECT_EQ(ptr(f, 10, 1), 5);
    MdxCheckReport report;
    EXPECT_TRUE(sound(path, &report));
    EXPECT_EQ(report.free_blocks, 1);
}

TEST_F(MdxMaint, RemovingTheOnlyEntryLeavesAnEmptyRootInPlace) {
    add(k, "x", 7);
    remove(k, "x", 7);
    const auto f = written();
    EXPECT_EQ(root(f), 5);
    EXPECT_EQ(count(f, 5), 0);
    EXPECT_EQ(get32(f, 36), 0);
    EXPECT_TRUE(sound(path));
    EXPECT_EQ(k->top(), 0);
    EXPECT_EQ(k->eof(), 1);
}

TEST_F(MdxMaint, ResultsOfAddAndRemove) {
    add(k, "same", 5);
    add(k, "same", 3);
    EXPECT_EQ(k->add(StrText("same"), 5), -340);  // the pair is present
    add(u, "one", 1);
    EXPECT_EQ(u->add(StrText("one"), 2), -340);  // unique tag, key present
    EXPECT_EQ(k->remove(StrText("same"), 4), 5);
    EXPECT_EQ(k->remove(StrText("other"), 5), 5);
    EXPECT_EQ(k->go(StrText("same"), 5), 0);
    EXPECT_EQ(k->go(StrText("same"), 4), 1);
    EXPECT_EQ(k->go(StrText("sam"), 4), 2);
    // Equal keys in ascending record number.
    const auto entries = walk(*k);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].second, 3);
    EXPECT_EQ(entries[1].second, 5);
    EXPECT_EQ(k->remove(), k->seek(StrText("same")) == 0 ? 0 : -99);
    EXPECT_EQ(walk(*k).size(), 1u);
    EXPECT_TRUE(sound((mdx.unlock(), path)));
}

// Deep trees emptied from either end and from the middle: every step leaves
// a sound tree (no branch with a single child, exact branch keys) and seek
// finds what is left.
TEST_F(MdxMaint, EmptyingDeepTreesKeepsThemSound) {
    struct Order {
        const char* what;
        int (*at)(int step, int n);
    };
    const Order orders[] = {
        {"from the start", [](int s, int) { return s; }},
        {"from the end", [](int s, int n) { return n - 1 - s; }},
        {"from the middle out", [](int s, int n) { return (n / 2 + (s % 2 ? (s + 1) / 2 : -(s / 2)) + n) % n; }},
    };
    const int n = 60;
    for (const Order& o : orders) {
        SCOPED_TRACE(o.what);
        std::vector<std::string> keys;
        for (int i = 0; i < n; ++i) {
            char text[8];
            std::snprintf(text, sizeof text, "k%03d", i);
            keys.push_back(text);
            add(k, text, i + 1);
        }
        MdxCheckReport report;
        ASSERT_TRUE(sound((mdx.unlock(), path), &report));
        EXPECT_GE(report.tags[0].depth, 3);
        std::vector<bool> gone(n, false);
        for (int s = 0; s < n; ++s) {
            const int i = o.at(s, n);
            remove(k, keys[static_cast<std::size_t>(i)], i + 1);
            gone[static_cast<std::size_t>(i)] = true;
            ASSERT_TRUE(sound((mdx.unlock(), path))) << "after removing " << keys[static_cast<std::size_t>(i)];
            // The first remaining key at or after each removed one.
            int next = i;
            while (next < n && gone[static_cast<std::size_t>(next)])
                ++next;
            const int r = k->seek(StrText(keys[static_cast<std::size_t>(i)].c_str()));
            if (next == n) {
                EXPECT_EQ(r, 2);
                EXPECT_EQ(k->eof(), 1);
            } else {
                EXPECT_EQ(r, 2);
                EXPECT_EQ(k->recno(), next + 1);
            }
        }
        EXPECT_TRUE(walk(*k).empty());
    }
}

}  // namespace

namespace {

class MdxCreate : public MdxDir {};

TEST_F(MdxCreate, RefusesBadArguments) {
    const MdxTagSpec good{"A", 10, 0};
    struct Case {
        const char* what;
        MdxTagSpec tag_spec;
        int count;
        int units;
    };
    const Case cases[] = {
        {"empty name", {"", 10, 0}, 1, 2},
        {"name of 11 characters", {"ABCDEFGHIJK", 10, 0}, 1, 2},
        {"name with a blank", {"A B", 10, 0}, 1, 2},
        {"key length 0", {"A", 0, 0}, 1, 2},
        {"key length 101", {"A", 101, 0}, 1, 2},
        {"48 tags", good, 48, 2},
        {"block units 0", good, 1, 0},
        {"block units 33", good, 1, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MdxTagSpec> specs(static_cast<std::size_t>(c.count), c.tag_spec);
        EXPECT_EQ(MdxIndex::create(at("X.MDX").c_str(), specs.data(), c.count, c.units), -1);
    }
    const MdxTagSpec twice[] = {{"SAME", 5, 0}, {"same", 5, 0}};
    EXPECT_EQ(MdxIndex::create(at("X.MDX").c_str(), twice, 2), -1);
    EXPECT_FALSE(std::filesystem::exists(at("X.MDX")));
}

// Every block size, with the largest key and many tags: the file opens with
// the geometry asked for, takes keys into every tag and stays sound.
TEST_F(MdxCreate, EveryBlockSizeAndManyTagsWork) {
    for (int units : {1, 2, 7, 32}) {
        SCOPED_TRACE("block units " + std::to_string(units));
        const std::string path = at("G" + std::to_string(units) + ".MDX");
        std::vector<std::string> names;
        std::vector<MdxTagSpec> specs;
        for (int i = 0; i < 47; ++i)
            names.push_back("T" + std::to_string(i));
        for (int i = 0; i < 47; ++i)
            specs.push_back({names[static_cast<std::size_t>(i)].c_str(), i % 2 ? 100 : 4 + i, i % 3 == 0});
        ASSERT_EQ(MdxIndex::create(path.c_str(), specs.data(), 47, units), 0);
        MdxIndex mdx(path.c_str());
        ASSERT_EQ(mdx.open_ok, 1);
        EXPECT_EQ(mdx.block_size(), units * 512L);
        EXPECT_EQ(mdx.tag_count(), 47);
        for (int i = 0; i < 47; i += 5) {
            MdxTag* t = mdx.tag(names[static_cast<std::size_t>(i)].c_str());
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->key_len(), specs[static_cast<std::size_t>(i)].key_len);
            EXPECT_EQ(t->keys_max(), (units * 512 - 12) / t->entry_size());
            for (int k = 0; k < 300; ++k)
                ASSERT_EQ(t->add(StrText(std::to_string(k * 7919 % 1000).c_str()), k + 1), 0);
        }
        ASSERT_EQ(mdx.close(), 0);
        MdxCheckReport report;
        ASSERT_TRUE(sound(path, &report));
        EXPECT_EQ(report.tags[5].keys, 300);
        EXPECT_EQ(report.tags[6].keys, 0);
    }
}

}  // namespace
