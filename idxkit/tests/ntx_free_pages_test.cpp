// The free pages of NTX files as Clipper, Visual Objects and Harbour write
// them (the link in the child of the item that offset table entry 0 names)
// and as this library wrote them before (the link in the first 4 bytes):
// both are read and reused; pages released now follow the first layout. A
// Visual Objects file is maintained against a model. Conditional indexes
// (signature 7) open, keep their condition and are maintained.
#include "ntx_test_support.h"
#include "samples_dir.h"

#include <tarvello/idxkit/ntx_check.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

using namespace ntx_test;

namespace {

using Pair = std::pair<std::string, long>;

// The link of the free page at `page` in Clipper's layout.
long clipper_link(const std::vector<unsigned char>& f, long page) {
    return get32(f, static_cast<size_t>(page + get16(f, static_cast<size_t>(page) + 2)));
}

// The free chain read in Clipper's layout only: the pages, in order.
std::vector<long> clipper_chain(const std::string& path) {
    const auto f = read_bytes(path);
    std::vector<long> pages;
    for (long at = get32(f, 8); at != 0 && pages.size() < 10000; at = clipper_link(f, at)) {
        EXPECT_EQ(at % 512, 0);
        EXPECT_LE(static_cast<size_t>(at + 1024), f.size());
        if (at % 512 != 0 || static_cast<size_t>(at + 1024) > f.size()) break;
        pages.push_back(at);
    }
    return pages;
}

std::string padded(std::string k, int len) {
    k.resize(static_cast<size_t>(len), ' ');
    return k;
}

class NtxVisualObjects : public NtxDir {};

// test2Ansi1.ntx keeps its one free page (5120) with its count and table:
// the first split takes it, the file does not grow, and random changes
// against a model keep the file sound, with released pages readable in
// Clipper's layout.
TEST_F(NtxVisualObjects, FreePageIsTakenAndTheFileIsMaintained) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_writable(sample_file("more", "vo-xsharp/test2Ansi1.ntx"), "t.ntx");
    const auto size = std::filesystem::file_size(path);
    std::multiset<Pair> model;
    {
        NtxIndex index(path.c_str());
        ASSERT_EQ(index.open_ok, 1);
        EXPECT_EQ(index.free_page, 5120);
        for (const auto& e : walk(index))
            model.insert(e);
        ASSERT_EQ(model.size(), 224u);
        // Keys behind every key of the file until a page splits.
        for (long r = 1000; index.free_page != 0 && r < 1100; ++r) {
            const std::string k = padded("\xff" + std::to_string(r), index.key_len);
            ASSERT_EQ(index.add(StrSpan(k.data(), static_cast<unsigned>(k.size())), r), 0);
            model.insert(Pair(k, r));
        }
        EXPECT_EQ(index.free_page, 0);
    }
    EXPECT_EQ(std::filesystem::file_size(path), size);
    std::string fault;
    NtxCheckStats stats;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.free_pages, 0);
    EXPECT_EQ(stats.lost_pages, 0);

    std::mt19937 rng(16);
    for (int batch = 0; batch < 8; ++batch) {
        {
            NtxIndex index(path.c_str());
            ASSERT_EQ(index.open_ok, 1);
            for (int op = 0; op < 400; ++op) {
                const bool removing = !model.empty() && rng() % 100 < (batch % 2 ? 75u : 35u);
                if (removing) {
                    auto it = std::next(model.begin(), static_cast<long>(rng() % model.size()));
                    ASSERT_EQ(
                        index.remove(StrSpan(it->first.data(), static_cast<unsigned>(it->first.size())), it->second),
                        0);
                    model.erase(it);
                } else {
                    const std::string k =
                        padded(std::string(1, static_cast<char>('A' + rng() % 26)) + std::to_string(rng() % 500),
                               index.key_len);
                    const long r = 2000 + batch * 1000 + op;
                    ASSERT_EQ(index.add(StrSpan(k.data(), static_cast<unsigned>(k.size())), r), 0);
                    model.insert(Pair(k, r));
                }
            }
            ASSERT_EQ(walk(index), std::vector<Pair>(model.begin(), model.end())) << "batch " << batch;
        }
        ASSERT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault << " after batch " << batch;
        EXPECT_EQ(stats.entries, static_cast<long>(model.size()));
        EXPECT_EQ(stats.lost_pages, 0);
        // Every free page in the layout those programs read: no keys, the
        // link behind table entry 0.
        const auto chain = clipper_chain(path);
        EXPECT_EQ(static_cast<long>(chain.size()), stats.free_pages);
        const auto f = read_bytes(path);
        for (long page : chain)
            EXPECT_EQ(get16(f, static_cast<size_t>(page)), 0) << "free page " << page;
    }
}

class NtxOldFreeChain : public NtxDir {};

// A file whose free pages hold their link in the first 4 bytes, the rest
// of each page what it held in use (as this library wrote them before):
// the check accepts it and adds take those pages before the file grows.
TEST_F(NtxOldFreeChain, IsReadAndReused) {
    const std::string path = at("old.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 20, 0), 0);
    std::vector<std::string> keys;
    {
        NtxIndex index(path.c_str());
        for (int i = 0; i < 3000; ++i) {
            keys.push_back(padded(std::to_string(i * 7919 % 100000), 20));
            ASSERT_EQ(index.add(StrSpan(keys.back().data(), 20), i + 1), 0);
        }
    }
    const auto full = read_bytes(path);  // every page in use
    // The lower two thirds of the keys go: their leaves empty and are freed.
    std::vector<std::pair<std::string, long>> gone;
    for (int i = 0; i < 3000; ++i)
        gone.emplace_back(keys[static_cast<size_t>(i)], i + 1);
    std::sort(gone.begin(), gone.end());
    gone.resize(2000);
    {
        NtxIndex index(path.c_str());
        for (const auto& [k, r] : gone)
            ASSERT_EQ(index.remove(StrSpan(k.data(), 20), r), 0);
    }
    std::string fault;
    NtxCheckStats before;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &before), 0) << fault;
    ASSERT_GT(before.free_pages, 5);
    ASSERT_GT(full.size(), 65536u);

    // Rewrite the chain in the old layout.
    auto f = read_bytes(path);
    const auto chain = clipper_chain(path);
    ASSERT_EQ(static_cast<long>(chain.size()), before.free_pages);
    for (size_t i = 0; i < chain.size(); ++i) {
        const size_t page = static_cast<size_t>(chain[i]);
        std::copy(full.begin() + static_cast<long>(page), full.begin() + static_cast<long>(page + 1024),
                  f.begin() + static_cast<long>(page));
        put32(f, page, i + 1 < chain.size() ? chain[i + 1] : 0);
    }
    write_bytes(path, f);
    NtxCheckStats old;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &old), 0) << fault;
    EXPECT_EQ(old.free_pages, before.free_pages);

    const auto size = std::filesystem::file_size(path);
    {
        NtxIndex index(path.c_str());
        ASSERT_EQ(index.open_ok, 1);
        for (const auto& [k, r] : gone)
            ASSERT_EQ(index.add(StrSpan(k.data(), 20), r), 0);
    }
    NtxCheckStats after;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &after), 0) << fault;
    EXPECT_EQ(after.entries, 3000);
    EXPECT_EQ(after.lost_pages, 0);
    if (std::filesystem::file_size(path) > size)
        EXPECT_EQ(after.free_pages, 0) << "the file grew while free pages were left";
    else
        EXPECT_LT(after.free_pages, before.free_pages);
}

// A link that names no page in either layout is a damaged chain: the check
// names it and an add that needs a page fails without writing outside the
// file.
TEST_F(NtxOldFreeChain, LinkToNoPageIsDamage) {
    const std::string path = at("bad.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 100, 0), 0);
    {
        NtxIndex index(path.c_str());
        for (int i = 0; i < 60; ++i)
            ASSERT_EQ(index.add(StrSpan(padded(std::to_string(i + 100), 100).data(), 100), i + 1), 0);
        for (int i = 0; i < 30; ++i)
            ASSERT_EQ(index.remove(StrSpan(padded(std::to_string(i + 100), 100).data(), 100), i + 1), 0);
    }
    auto chain = clipper_chain(path);
    ASSERT_FALSE(chain.empty());
    auto f = read_bytes(path);
    const size_t page = static_cast<size_t>(chain[0]);
    put32(f, page + static_cast<size_t>(get16(f, page + 2)), 77);  // no page
    put32(f, page, 99);                                            // nor here
    write_bytes(path, f);
    std::string fault;
    EXPECT_EQ(ntx_check(path.c_str(), fault), 1);
    EXPECT_NE(fault.find("free chain link"), std::string::npos) << fault;
    const auto size = std::filesystem::file_size(path);
    {
        NtxIndex index(path.c_str());
        int r = 0;
        for (int i = 0; i < 60 && r == 0; ++i)
            r = index.add(StrSpan(padded(std::to_string(i + 500), 100).data(), 100), i + 100);
        EXPECT_EQ(r, -1);
    }
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

class NtxConditional : public NtxDir {};

TEST_F(NtxConditional, SampleOpensWithItsCondition) {
    SKIP_WITHOUT_SAMPLES();
    NtxIndex index(sample_file("more", "xsharp/10kName2.ntx").c_str());
    ASSERT_EQ(index.open_ok, 1);
    EXPECT_EQ(index.signature, 7);
    EXPECT_EQ(index.conditional(), 1);
    EXPECT_STREQ(index.condition(), "AGE>40");
    NtxIndex plain(sample_file("more", "xsharp/10kName1.ntx").c_str());
    ASSERT_EQ(plain.open_ok, 1);
    EXPECT_EQ(plain.conditional(), 0);
    EXPECT_STREQ(plain.condition(), "");
}

// A conditional index made here: signature 7 and the text at 282, both
// kept through maintenance; the keys are those the caller gives.
TEST_F(NtxConditional, CreatedAndMaintained) {
    const std::string path = at("cond.ntx");
    ASSERT_EQ(NtxIndex::create(path.c_str(), 10, 0, "NAME", 0, "AGE>40"), 0);
    {
        NtxIndex index(path.c_str());
        ASSERT_EQ(index.open_ok, 1);
        EXPECT_EQ(index.conditional(), 1);
        EXPECT_STREQ(index.condition(), "AGE>40");
        for (int i = 0; i < 500; ++i)
            ASSERT_EQ(index.add(StrSpan(padded(std::to_string(i * 37 % 1000), 10).data(), 10), i + 1), 0);
        for (int i = 0; i < 500; i += 2)
            ASSERT_EQ(index.remove(StrSpan(padded(std::to_string(i * 37 % 1000), 10).data(), 10), i + 1), 0);
    }
    const auto f = read_bytes(path);
    EXPECT_EQ(get16(f, 0), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[282])), "AGE>40");
    std::string fault;
    NtxCheckStats stats;
    ASSERT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.entries, 250);
    NtxIndex again(path.c_str());
    EXPECT_EQ(static_cast<long>(walk(again).size()), 250);
    EXPECT_STREQ(again.condition(), "AGE>40");
}

}  // namespace
