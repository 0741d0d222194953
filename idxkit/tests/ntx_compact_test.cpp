// NTX pages held in the image cache with their items together behind the
// offset table: a file whose pages have their items all over them (adds in
// random order and removals leave them so) reads the same through a cache
// that holds the pages compacted, every page held that way, and pages
// changed from there reach the file in a form that the checker and Perl's
// XBase::Index read as the model.

#include "image_cache.h"
#include "ntx_geometry.h"
#include "ntx_test_support.h"
#include "xbase_oracle.h"

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ntx_check.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <set>
#include <string>

using namespace ntx_test;

namespace {

constexpr int kKeyLen = 10;
using Model = std::set<std::pair<std::string, long>>;

std::string key_of(unsigned v) {
    char k[kKeyLen + 1];
    std::snprintf(k, sizeof k, "%010u", v);
    return k;
}

std::vector<std::pair<std::string, long>> entries_of(const Model& model) {
    return std::vector<std::pair<std::string, long>>(model.begin(), model.end());
}

class NtxCompact : public NtxDir {};

TEST_F(NtxCompact, PagesHeldCompactedReadAndChangeAsTheFile) {
    const std::string path = at("SCATTER.NTX");
    ASSERT_EQ(NtxIndex::create(path.c_str(), kKeyLen, 0), 0);
    std::mt19937 rng(29);
    Model model;
    {
        NtxIndex writer(path.c_str());
        writer.set_cache_limit(0);
        for (long r = 1; r <= 6000; ++r) {
            const std::string k = key_of(rng() % 100000);
            ASSERT_EQ(writer.add(StrSpan(k.data(), kKeyLen), r), 0);
            model.insert({k, r});
        }
        for (int i = 0; i < 2000; ++i) {
            auto it = model.begin();
            std::advance(it, static_cast<long>(rng() % model.size()));
            ASSERT_EQ(writer.remove(StrSpan(it->first.data(), kKeyLen), it->second), 0);
            model.erase(it);
        }
        ASSERT_EQ(writer.close(), 0);
    }

    NtxIndex reader(path.c_str());
    ASSERT_EQ(reader.open_ok, 1);
    ASSERT_EQ(walk(reader), entries_of(model));
    const int base = ntx_slot_base(reader.keys_max);
    long held = 0;
    for (long off = NtxBlock::page_size; off + NtxBlock::page_size <= reader.file.file_len();
         off += NtxBlock::page_size) {
        const unsigned char* page = reinterpret_cast<const unsigned char*>(reader.cache->peek(off / 512));
        if (!page) continue;
        ++held;
        for (int i = 0; i <= reader.keys_max; ++i)
            ASSERT_EQ(idxkit::le::u16(page + 2 + 2 * i), base + i * reader.item_size)
                << "page " << off << " entry " << i;
    }
    EXPECT_GT(held, 100);
    for (auto it = model.begin(); it != model.end(); ++it) {
        if (it != model.begin() && std::prev(it)->first == it->first) continue;
        ASSERT_EQ(reader.seek(StrSpan(it->first.data(), kKeyLen)), 0) << it->first;
        ASSERT_EQ(reader.recno(), it->second) << it->first;
    }

    // Changes made on the compacted pages.
    for (long r = 7000; r < 8500; ++r) {
        const std::string k = key_of(rng() % 100000);
        ASSERT_EQ(reader.add(StrSpan(k.data(), kKeyLen), r), 0);
        model.insert({k, r});
    }
    for (int i = 0; i < 1500; ++i) {
        auto it = model.begin();
        std::advance(it, static_cast<long>(rng() % model.size()));
        ASSERT_EQ(reader.remove(StrSpan(it->first.data(), kKeyLen), it->second), 0);
        model.erase(it);
    }
    ASSERT_EQ(reader.close(), 0);

    std::string fault;
    EXPECT_EQ(ntx_check(path.c_str(), fault), 0) << fault;
    NtxIndex again(path.c_str());
    again.set_cache_limit(0);
    EXPECT_EQ(walk(again), entries_of(model));
    ASSERT_EQ(again.close(), 0);
    if (xbase_oracle::available()) {
        std::string want;
        for (const auto& [k, r] : model)
            want += xbase_oracle::hex_line(r, k.data(), kKeyLen);
        EXPECT_EQ(xbase_oracle::entries(path, 'C'), want);
    }
}

}  // namespace
