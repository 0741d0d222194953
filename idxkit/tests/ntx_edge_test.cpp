// Edge cases of the NTX cursor and maintenance on small trees: entries in
// branch pages, splits and their medians, successor replacement, released
// leaves and the free chain, header checks, and the change counter.
#include "ntx_test_support.h"
#include "samples_dir.h"

#include <tarvello/idxkit/ntx_check.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

using namespace ntx_test;

namespace {

// Keys of 100 bytes (8 items a page): the number in four digits, padded.
std::string key100(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", n);
    std::string k = text;
    k.resize(100, ' ');
    return k;
}

int add(NtxIndex& index, const std::string& k, long recno) {
    StrSpan key(k.data(), static_cast<unsigned>(k.size()));
    return index.add(key, recno);
}

int remove(NtxIndex& index, const std::string& k, long recno) {
    StrSpan key(k.data(), static_cast<unsigned>(k.size()));
    return index.remove(key, recno);
}

int seek(NtxIndex& index, const std::string& k) {
    StrSpan key(k.data(), static_cast<unsigned>(k.size()));
    return index.seek(key);
}

void expect_sound(const std::string& path, long entries) {
    std::string fault;
    NtxCheckStats stats;
    EXPECT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.entries, entries);
}

class NtxSmallTree : public NtxDir {
protected:
    void SetUp() override {
        NtxDir::SetUp();
        path = at("small.ntx");
    }

    std::string path;
    std::unique_ptr<NtxIndex> index;

    // The even numbers 2, 4, ..., 2 * count as keys, record number = key.
    void build(int count) {
        ASSERT_EQ(NtxIndex::create(path.c_str(), 100, 0), 0);
        index = std::make_unique<NtxIndex>(path.c_str());
        ASSERT_EQ(index->open_ok, 1);
        ASSERT_EQ(index->keys_max, 8);
        for (int i = 1; i <= count; ++i)
            ASSERT_EQ(add(*index, key100(2 * i), 2 * i), 0);
    }

    // The root page, with its first entry's key number.
    NtxBlock* root_page() {
        EXPECT_EQ(index->top(), 0);
        EXPECT_EQ(index->up_to_root(), 0);
        return index->block();
    }

    int number(const char* key_data) { return std::stoi(std::string(key_data, 4)); }
};

TEST_F(NtxSmallTree, SeekStopsOnABranchEntry) {
    build(40);
    NtxBlock* root = root_page();
    ASSERT_FALSE(root->leaf());
    const int k0 = number(root->key_data(0));
    const long r0 = root->recno(0);

    // Equal to a branch key: the cursor stands on the branch entry.
    ASSERT_EQ(seek(*index, key100(k0)), 0);
    EXPECT_FALSE(index->block()->leaf());
    EXPECT_EQ(index->recno(), r0);

    // Greater than every key of the leaf before it, smaller than the branch
    // key: 2, on the branch entry.
    ASSERT_EQ(seek(*index, key100(k0 - 1)), 2);
    EXPECT_FALSE(index->block()->leaf());
    EXPECT_EQ(index->recno(), r0);

    // From the leaf's last entry one step lands on the branch entry, and
    // one step back returns.
    ASSERT_EQ(seek(*index, key100(k0 - 2)), 0);
    ASSERT_TRUE(index->block()->leaf());
    EXPECT_EQ(index->skip(1), 1);
    EXPECT_EQ(index->recno(), r0);
    EXPECT_FALSE(index->block()->leaf());
    EXPECT_EQ(index->skip(-1), -1);
    EXPECT_EQ(index->recno(), k0 - 2);
    EXPECT_TRUE(index->block()->leaf());
}

TEST_F(NtxSmallTree, DuplicatesAcrossABranchEntrySeekToTheLeftmost) {
    build(10);
    for (long r = 100; r < 140; ++r)
        ASSERT_EQ(add(*index, key100(7), r), 0);
    // Some of them went up into branch pages.
    bool in_branch = false;
    ASSERT_EQ(index->top(), 0);
    do
        in_branch = in_branch || (!index->block()->leaf() && number(index->key() + 8) == 7);
    while (index->skip(1) == 1);
    ASSERT_TRUE(in_branch);
    ASSERT_EQ(seek(*index, key100(7)), 0);
    EXPECT_EQ(index->recno(), 100);
    // A prefix finds them too; the walk from there is in record order.
    ASSERT_EQ(seek(*index, "0007"), 0);
    for (long r = 100; r < 140; ++r) {
        ASSERT_EQ(index->recno(), r);
        index->skip(1);
    }
    EXPECT_EQ(index->recno(), 8);
}

TEST_F(NtxSmallTree, SkipCountsAndStopsAtTheEnds) {
    build(3);
    ASSERT_EQ(index->top(), 0);
    EXPECT_EQ(index->skip(5), 2);
    EXPECT_EQ(index->recno(), 6);
    ASSERT_EQ(index->top(), 0);
    ASSERT_EQ(index->skip(1), 1);
    EXPECT_EQ(index->skip(-5), -1);
    EXPECT_EQ(index->recno(), 2);
    EXPECT_EQ(index->position(0.0), 0);
    EXPECT_EQ(index->recno(), 2);
    EXPECT_EQ(index->position(1.0), 0);
    EXPECT_EQ(index->recno(), 6);
}

TEST_F(NtxSmallTree, EmptyIndexAndOneEntry) {
    build(0);
    EXPECT_EQ(index->recno(), -2);  // no page yet
    EXPECT_EQ(index->key(), nullptr);
    EXPECT_EQ(index->top(), 0);
    EXPECT_EQ(index->eof(), 1);
    EXPECT_EQ(index->bottom(), 0);
    EXPECT_EQ(index->eof(), 1);
    EXPECT_EQ(index->skip(1), 0);
    EXPECT_EQ(seek(*index, key100(1)), 2);
    ASSERT_EQ(add(*index, key100(1), 1), 0);
    ASSERT_EQ(index->top(), 0);
    EXPECT_DOUBLE_EQ(index->position(), 0.5);
    // Removing the only entry leaves an empty root page.
    ASSERT_EQ(remove(*index, key100(1), 1), 0);
    ASSERT_EQ(index->close(), 0);
    const auto f = read_bytes(path);
    const long root = get32(f, 4);
    EXPECT_EQ(get16(f, root), 0);
    expect_sound(path, 0);
}

TEST_F(NtxSmallTree, AFullLeafSplitsAroundTheFirstEntryOfTheRightPage) {
    build(9);  // 2 .. 18: the ninth key splits the root leaf
    NtxBlock* root = root_page();
    ASSERT_EQ(root->n(), 1);
    EXPECT_EQ(number(root->key_data(0)), 10);
    ASSERT_EQ(index->close(), 0);
    const auto f = read_bytes(path);
    EXPECT_EQ(get16(f, 0), 6);
    EXPECT_EQ(get32(f, 4), 3 * 1024);  // the new root came after the new right page
    EXPECT_NE(get16(f, 2), 1);         // the counter moved
    expect_sound(path, 9);
}

class NtxSplit : public NtxDir {};

TEST_F(NtxSplit, TwoItemsAPagePromoteTheLastEntryOfTheLeftPage) {
    const std::string path = at("wide.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 250, 0), 0);
    NtxIndex index(path.c_str());
    ASSERT_EQ(index.keys_max, 2);
    auto k = [](char c) { return std::string(250, c); };
    ASSERT_EQ(add(index, k('B'), 1), 0);
    ASSERT_EQ(add(index, k('C'), 2), 0);
    ASSERT_EQ(add(index, k('A'), 3), 0);
    ASSERT_EQ(index.top(), 0);
    ASSERT_EQ(index.up_to_root(), 0);
    ASSERT_EQ(index.block()->n(), 1);
    EXPECT_EQ(index.block()->key_data(0)[0], 'B');
    for (char c = 'D'; c <= 'Z'; ++c)
        ASSERT_EQ(add(index, k(c), c), 0);
    ASSERT_EQ(index.close(), 0);
    std::string fault;
    NtxCheckStats stats;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.entries, 26);
    // Splits keep every leaf at one depth.
    EXPECT_EQ(stats.min_depth, stats.depth);
}

TEST_F(NtxSmallTree, AKeyBeforeABranchEntryGoesToTheEndOfTheLeftSubtree) {
    build(40);
    NtxBlock* root = root_page();
    const int k0 = number(root->key_data(0));
    ASSERT_EQ(seek(*index, key100(k0 - 2)), 0);
    const long leaf_page = index->block()->file_block;
    ASSERT_EQ(add(*index, key100(k0 - 1), 999), 0);
    ASSERT_EQ(seek(*index, key100(k0 - 1)), 0);
    NtxBlock* b = index->block();
    EXPECT_TRUE(b->leaf());
    EXPECT_EQ(b->file_block, leaf_page);
    EXPECT_EQ(b->key_on, b->n() - 1);
    EXPECT_EQ(index->recno(), 999);
}

TEST_F(NtxSmallTree, RemovingABranchEntryTakesItsSuccessor) {
    build(40);
    NtxBlock* root = root_page();
    const int k0 = number(root->key_data(0));
    ASSERT_EQ(remove(*index, key100(k0), k0), 0);
    root = root_page();
    EXPECT_EQ(number(root->key_data(0)), k0 + 2);
    ASSERT_EQ(seek(*index, key100(k0 + 2)), 0);
    EXPECT_FALSE(index->block()->leaf());
    EXPECT_EQ(index->skip(1), 1);
    EXPECT_EQ(number(index->key() + 8), k0 + 4);
    ASSERT_EQ(index->close(), 0);
    expect_sound(path, 39);
}

TEST_F(NtxSmallTree, AnEmptiedLeafGoesToTheFreeChainAndIsTakenFirst) {
    build(9);  // root [10], left [2 4 6 8] at 1024, right [12 .. 18] at 2048
    for (int k = 2; k <= 8; k += 2)
        ASSERT_EQ(remove(*index, key100(k), k), 0);
    ASSERT_EQ(index->close(), 0);
    auto f = read_bytes(path);
    // The leaf went first, then its parent with its one key; the right
    // page is the root, and the separator came back into it.
    // Free pages as Clipper writes them: no keys, the link to the next free
    // page in the child of the item that offset table entry 0 names.
    auto link = [&f](long page) {
        return get32(f, static_cast<size_t>(page + get16(f, static_cast<size_t>(page) + 2)));
    };
    EXPECT_EQ(get32(f, 8), 3 * 1024);
    EXPECT_EQ(get16(f, 3 * 1024), 0);
    EXPECT_EQ(link(3 * 1024), 1024);
    EXPECT_EQ(link(1024), 0);
    EXPECT_EQ(get32(f, 4), 2048);
    expect_sound(path, 5);
    const auto size = f.size();

    index = std::make_unique<NtxIndex>(path.c_str());
    for (int k = 20; k <= 28; k += 2)
        ASSERT_EQ(add(*index, key100(k), k), 0);
    ASSERT_EQ(index->close(), 0);
    f = read_bytes(path);
    EXPECT_EQ(f.size(), size);
    EXPECT_EQ(get32(f, 8), 0);
    EXPECT_EQ(get32(f, 4), 1024);  // the root came from the chain's second page
    expect_sound(path, 10);
}

class NtxHeader : public NtxDir {};

TEST_F(NtxHeader, UniqueFlagSurvivesChanges) {
    const std::string path = at("uniq.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 100, 1), 0);
    {
        NtxIndex index(path.c_str());
        for (int i = 1; i <= 30; ++i)
            ASSERT_EQ(add(index, key100(i), i), 0);
        EXPECT_EQ(add(index, key100(5), 99), 20);
        EXPECT_EQ(add(index, key100(5), 5), -340);
    }
    const auto f = read_bytes(path);
    EXPECT_NE(get16(f, 278), 0);
    NtxIndex again(path.c_str());
    EXPECT_EQ(again.unique, 1);
    EXPECT_EQ(add(again, key100(7), 70), 20);
}

struct HeaderPatch {
    const char* name;
    long offset;
    int value;
};

class NtxBadHeader : public NtxDirWithParam<HeaderPatch> {};

TEST_P(NtxBadHeader, IsRefused) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("Custnum.ntx");
    auto f = read_bytes(path);
    put16(f, GetParam().offset, GetParam().value);
    write_bytes(path, f);
    NtxIndex index(path.c_str());
    EXPECT_EQ(index.open_ok, 0);
    EXPECT_EQ(index.open(), -1);
}

const HeaderPatch bad_headers[] = {
    {"Signature5", 0, 5},
    {"KeysMaxNotTwiceHalfPage", 18, 65},
    {"HalfPageZero", 20, 0},
    {"KeyLengthZero", 14, 0},
    {"KeyLength339", 14, 339},
    {"ItemSizeNotKeyPlus8", 12, 14},
    {"KeysMaxBeyondThePage", 18, 1000},
};

INSTANTIATE_TEST_SUITE_P(Headers, NtxBadHeader, ::testing::ValuesIn(bad_headers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NtxHeader, Signature262OpensAndAMissingFileAnswers70) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("Custnum.ntx");
    auto f = read_bytes(path);
    put16(f, 0, 262);
    write_bytes(path, f);
    NtxIndex index(path.c_str());
    EXPECT_EQ(index.open_ok, 1);
    NtxIndex missing(at("none").c_str());
    EXPECT_EQ(missing.open_ok, 0);
    EXPECT_EQ(missing.open(), 70);
}

class NtxSharing : public NtxDir {};

TEST_F(NtxSharing, AChangeByAnotherObjectIsSeenAtTheNextLock) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("Custnum.ntx");
    NtxIndex reader(path.c_str());
    NtxIndex writer(path.c_str());
    ASSERT_EQ(reader.top(), 0);
    const long first = reader.recno();
    ASSERT_EQ(add(writer, "00000", 77), 0);
    ASSERT_EQ(writer.unlock(), 0);
    // Still locked: the cached pages stand.
    ASSERT_EQ(reader.top(), 0);
    EXPECT_EQ(reader.recno(), first);
    ASSERT_EQ(reader.unlock(), 0);
    ASSERT_EQ(reader.top(), 0);
    EXPECT_EQ(reader.recno(), 77);
}

// Damaged pages answer -1; nothing crashes or hangs.
struct PageDamage {
    const char* name;
    // Changes the file image; root is the offset of the root page.
    void (*apply)(std::vector<unsigned char>& f, long root);
};

const PageDamage damages[] = {
    {"RootOutsideTheFile", [](auto& f, long) { put32(f, 4, static_cast<long>(f.size())); }},
    {"RootOffPageBoundary", [](auto& f, long) { put32(f, 4, 1000); }},
    {"RootIsTheHeader", [](auto& f, long) { put32(f, 4, 0); }},
    {"CountAboveKeysMax", [](auto& f, long root) { put16(f, root, get16(f, 18) + 1); }},
    {"OffsetOutsideThePage", [](auto& f, long root) { put16(f, root + 2, 1020); }},
    {"OffsetFarOutsideThePage", [](auto& f, long root) { put16(f, root + 2, 65535); }},
    {"OffsetInsideTheTable", [](auto& f, long root) { put16(f, root + 4, 4); }},
    {"UnusedOffsetOutsideThePage", [](auto& f, long root) { put16(f, root + 2 + 2 * get16(f, 18), 2000); }},
    {"ChildOutsideTheFile",
     [](auto& f, long root) { put32(f, root + get16(f, root + 2), static_cast<long>(f.size()) + 1024); }},
    {"ChildIsItsOwnPage", [](auto& f, long root) { put32(f, root + get16(f, root + 2), root); }},
    {"GrandchildPointsToTheRoot",
     [](auto& f, long root) {
         const long child = get32(f, root + get16(f, root + 2));
         put32(f, child + get16(f, child + 2), root);
     }},
};

class NtxDamagedPage : public NtxDirWithParam<PageDamage> {};

TEST_P(NtxDamagedPage, AnswersMinusOne) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("10kSalary.ntx");
    auto f = read_bytes(path);
    const long root = get32(f, 4);
    ASSERT_NE(get32(f, root + get16(f, root + 2)), 0);  // a branch root
    GetParam().apply(f, root);
    write_bytes(path, f);
    NtxIndex index(path.c_str());
    ASSERT_EQ(index.open_ok, 1);
    EXPECT_EQ(index.top(), -1);
    // The other calls reach the damage or not, depending on their path;
    // either way they answer and the walks end.
    for (long r : {static_cast<long>(index.bottom()), index.skip(1), static_cast<long>(seek(index, "0")),
                   static_cast<long>(index.position(0.5)), static_cast<long>(add(index, "1", 1))})
        EXPECT_TRUE(r >= -1 && r <= 2) << r;
    long steps = 0;
    if (index.bottom() == 0)
        while (index.skip(-1) == -1)
            ++steps;
    EXPECT_LE(steps, 10000);
    std::string fault;
    EXPECT_EQ(ntx_check(path.c_str(), fault), 1);
    EXPECT_FALSE(fault.empty());
}

INSTANTIATE_TEST_SUITE_P(Pages, NtxDamagedPage, ::testing::ValuesIn(damages),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChainDamage {
    const char* name;
    long link;  // what the free page at 2048 points to
};

class NtxDamagedFreeChain : public NtxDirWithParam<ChainDamage> {};

TEST_P(NtxDamagedFreeChain, AnswersMinusOneWhenAPageIsNeeded) {
    const std::string path = at("chain.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 100, 0), 0);
    {
        NtxIndex index(path.c_str());
        for (int i = 1; i <= 8; ++i)
            ASSERT_EQ(add(index, key100(i), i), 0);
    }
    auto f = read_bytes(path);
    ASSERT_EQ(f.size(), 2048u);
    f.resize(3072, 0);
    put32(f, 8, 2048);
    put32(f, 2048, GetParam().link);
    write_bytes(path, f);
    std::string fault;
    EXPECT_EQ(ntx_check(path.c_str(), fault), 1);

    NtxIndex index(path.c_str());
    ASSERT_EQ(index.open_ok, 1);
    EXPECT_EQ(add(index, key100(9), 9), -1);  // the split needs a page
}

const ChainDamage chain_damages[] = {
    {"LoopsToItself", 2048},
    {"PointsOffAPageBoundary", 1500},
    {"PointsIntoTheHeader", 512},
};

INSTANTIATE_TEST_SUITE_P(Chains, NtxDamagedFreeChain, ::testing::ValuesIn(chain_damages),
                         [](const auto& info) { return std::string(info.param.name); });

class NtxFreeChain : public NtxDir {};

TEST_F(NtxFreeChain, APageInTheTreeAndOnTheChainFailsTheCheck) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("10kSalary.ntx");
    auto f = read_bytes(path);
    put32(f, 8, get32(f, 4));  // the root page as the head of the chain
    write_bytes(path, f);
    std::string fault;
    EXPECT_EQ(ntx_check(path.c_str(), fault), 1);
    EXPECT_NE(fault.find("free"), std::string::npos) << fault;
}

}  // namespace
