// The image cache below the path cache, in both of its layouts: by block
// number (the whole file fits the limit) and packed (it does not, or the
// block size is no power of two times 512 bytes). The same contract holds
// in each: newest image answered, changed images written by write_back and
// never dropped unwritten, a full cache taking no more, zero slack behind
// every image, and images that stay where they are until clear().
#include "image_cache.h"

#include <tarvello/idxkit/file.h>

#include "test_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using idxkit_detail::ImageCache;

namespace {

struct Layout {
    const char* name;
    unsigned block_bytes;
    long file_blocks;  // file length in images, at the start
    std::size_t limit_images;
    bool by_block_number;
};

void PrintTo(const Layout& l, std::ostream* os) {
    *os << l.name;
}

class ImageCacheLayouts : public TestDir, public ::testing::WithParamInterface<Layout> {
protected:
    File file;
    unsigned units = 1;  // block numbers per image

    void SetUp() override {
        TestDir::SetUp();
        const Layout& l = GetParam();
        units = l.block_bytes / 512;
        file.assign(at("images.idx").c_str());
        ASSERT_EQ(file.create(), 0);
        for (long i = 0; i < l.file_blocks; ++i)
            ASSERT_EQ(write(block_number(i), 'f'), 0);
    }

    // Block number of the i-th image of the file (image 0 is a header the
    // cache is never asked for; block numbers start at 1 for NDX-sized
    // images).
    long block_number(long i) const { return (i + 1) * units; }

    std::string image(char fill) const { return std::string(GetParam().block_bytes, fill); }

    int write(long block, char fill) {
        const std::string bytes = image(fill);
        return file.write_at(block * 512, bytes.data(), GetParam().block_bytes) ==
                       static_cast<long>(GetParam().block_bytes)
                   ? 0
                   : -1;
    }

    std::string read_file(long block) {
        std::string bytes(GetParam().block_bytes, '\0');
        file.read_at(block * 512, bytes.data(), GetParam().block_bytes);
        return bytes;
    }
};

TEST_P(ImageCacheLayouts, KeepsWritesBackAndFillsUp) {
    const Layout& l = GetParam();
    ImageCache cache(file, l.block_bytes, l.limit_images * l.block_bytes, 16);
    EXPECT_EQ(cache.by_block_number(), l.by_block_number);

    // Images as read: answered from memory, the same through every call,
    // with zero slack behind them.
    const long first = block_number(0), second = block_number(1);
    cache.put_clean(first, image('a').data(), 100);
    const char* held = cache.fetch(first);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held, cache.peek(first));
    EXPECT_EQ(std::string(held, l.block_bytes), image('a'));
    EXPECT_EQ(std::string(held + l.block_bytes, 16), std::string(16, '\0'));
    std::string copy(l.block_bytes, '\0');
    EXPECT_TRUE(cache.get(first, copy.data()));
    EXPECT_EQ(copy, image('a'));
    EXPECT_EQ(cache.peek(second), nullptr);
    EXPECT_FALSE(cache.get(second, copy.data()));

    // A changed image: newer than the file, kept over a later clean copy,
    // in the same place, and in the file only after write_back.
    const std::string in_file = read_file(first);
    ASSERT_EQ(cache.put_dirty(first, image('b').data()), 0);
    cache.put_clean(first, image('a').data());
    EXPECT_EQ(cache.peek(first), held);
    EXPECT_EQ(std::string(held, l.block_bytes), image('b'));
    EXPECT_EQ(read_file(first), in_file);
    EXPECT_EQ(cache.write_back(), 0);
    EXPECT_EQ(read_file(first), image('b'));

    // Up to the limit images are held (by block number every block whose
    // place lies within it: all but the header's place); then no more, and
    // a changed image goes to the file at once.
    long i = 1;
    for (; i < 4 * static_cast<long>(l.limit_images); ++i) {
        cache.put_clean(block_number(i), image('c').data());
        if (!cache.peek(block_number(i))) break;
    }
    EXPECT_EQ(static_cast<std::size_t>(i), l.limit_images - (l.by_block_number ? 1 : 0));
    for (long k = 0; k < i; ++k)
        EXPECT_NE(cache.peek(block_number(k)), nullptr) << k;
    const long beyond = block_number(i);
    ASSERT_EQ(cache.put_dirty(beyond, image('e').data()), 0);
    EXPECT_EQ(cache.peek(beyond), nullptr);
    EXPECT_EQ(read_file(beyond), image('e'));

    // clear() drops everything held.
    cache.clear();
    EXPECT_EQ(cache.peek(first), nullptr);
    EXPECT_EQ(cache.write_back(), 0);
}

TEST_P(ImageCacheLayouts, AnOffCacheHoldsNothingAndWritesAtOnce) {
    const Layout& l = GetParam();
    ImageCache cache(file, l.block_bytes, 0);
    EXPECT_FALSE(cache.by_block_number());
    cache.put_clean(block_number(0), image('a').data());
    EXPECT_EQ(cache.peek(block_number(0)), nullptr);
    ASSERT_EQ(cache.put_dirty(block_number(0), image('b').data()), 0);
    EXPECT_EQ(read_file(block_number(0)), image('b'));
}

TEST_P(ImageCacheLayouts, ChangedImagesThatCannotBeWrittenStayChanged) {
    const Layout& l = GetParam();
    ImageCache cache(file, l.block_bytes, l.limit_images * l.block_bytes);
    ASSERT_EQ(cache.put_dirty(block_number(0), image('b').data()), 0);
    file.close();
    EXPECT_EQ(cache.write_back(), -1);
    // A larger limit while they cannot be written: the images stay, and
    // the cache still holds only what its memory has room for.
    cache.set_limit(4 * l.limit_images * l.block_bytes);
    for (long i = 1; i < 3 * static_cast<long>(l.limit_images); ++i)
        cache.put_clean(block_number(i), image('c').data());
    EXPECT_EQ(cache.write_back(), -1);
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(cache.write_back(), 0);
    EXPECT_EQ(read_file(block_number(0)), image('b'));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageCacheLayouts,
                         ::testing::Values(
                             // The file fits the limit: places by block number.
                             Layout{"Ndx512ByNumber", 512, 4, 8, true}, Layout{"Ntx1024ByNumber", 1024, 4, 8, true},
                             // An empty file fits any limit.
                             Layout{"EmptyFileByNumber", 1024, 0, 3, true},
                             // The file is larger than the limit: packed.
                             Layout{"LargerFilePacked", 512, 12, 6, false},
                             // 1536-byte blocks: no power of two of 512 bytes.
                             Layout{"OddBlockSizePacked", 1536, 2, 5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The layout follows the file at every clear(): a file that grew past the
// limit is held packed, one that shrank back by block number; images held
// before a change of layout were dropped, none was lost unwritten.
class ImageCacheLayout : public TestDir {};

TEST_F(ImageCacheLayout, FollowsTheFileAtClear) {
    File file;
    file.assign(at("grow.idx").c_str());
    ASSERT_EQ(file.create(), 0);
    const std::string bytes(512, 'g');
    ImageCache cache(file, 512, 4 * 512);
    EXPECT_TRUE(cache.by_block_number());
    ASSERT_EQ(cache.put_dirty(2, bytes.data()), 0);
    ASSERT_EQ(cache.write_back(), 0);
    for (long block = 0; block < 10; ++block)
        ASSERT_EQ(file.write_at(block * 512, bytes.data(), 512), 512);
    cache.clear();
    EXPECT_FALSE(cache.by_block_number());
    cache.put_clean(9, bytes.data());
    EXPECT_NE(cache.peek(9), nullptr);
    ASSERT_EQ(file.set_file_len(3 * 512), 0);
    cache.clear();
    EXPECT_TRUE(cache.by_block_number());
    EXPECT_EQ(cache.peek(9), nullptr);
    cache.put_clean(2, bytes.data());
    EXPECT_NE(cache.peek(2), nullptr);
}

// A limit raised while changed images could not be written leaves the
// packed chunks that hold them as they are; after the next clear() the
// images still go into those chunks and the ones added for them, each in
// a place of its own.
TEST_F(ImageCacheLayout, ChunksKeepTheirSizeAcrossALimitRaisedWhileImagesWereHeld) {
    File file;
    file.assign(at("large.idx").c_str());
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(file.set_file_len(32L << 20), 0);  // larger than every limit here: packed
    ImageCache cache(file, 512, 64 * 512);
    ASSERT_FALSE(cache.by_block_number());
    ASSERT_EQ(cache.put_dirty(1, std::string(512, 'a').data()), 0);
    file.close();
    cache.set_limit(8u << 20);  // the write fails: the images and chunks stay
    ASSERT_EQ(file.open(), 0);
    ASSERT_EQ(cache.write_back(), 0);
    cache.clear();
    EXPECT_FALSE(cache.by_block_number());
    constexpr long kImages = 300;
    for (long block = 1; block <= kImages; ++block)
        cache.put_clean(block, std::string(512, static_cast<char>('A' + block % 50)).data());
    for (long block = 1; block <= kImages; ++block) {
        const char* held = cache.peek(block);
        ASSERT_NE(held, nullptr) << block;
        EXPECT_EQ(std::string(held, 512), std::string(512, static_cast<char>('A' + block % 50))) << block;
    }
}

// A cache that follows its file: the limit starts at the file's size and
// grows as blocks beyond it come (a file that grows while it is being
// built), by block number up to the cap, and holds a file larger than the
// cap packed within it; set_limit() switches between a fixed limit and
// following.
class ImageCacheFollowingTheFile : public TestDir {
protected:
    File file;
    void SetUp() override {
        TestDir::SetUp();
        file.assign(at("follow.idx").c_str());
        ASSERT_EQ(file.create(), 0);
    }
    static std::string image(long block) { return std::string(512, static_cast<char>('A' + block % 50)); }
};

TEST_F(ImageCacheFollowingTheFile, GrowsWithTheFileUpToTheCap) {
    constexpr std::size_t kCap = 4u << 20;
    constexpr long kCapBlocks = static_cast<long>(kCap / 512);
    ASSERT_EQ(file.set_file_len(4 * 512), 0);
    ImageCache cache(file, 512, idxkit::cache_follows_file, 0, kCap);
    EXPECT_TRUE(cache.follows_file());
    EXPECT_TRUE(cache.by_block_number());
    EXPECT_LT(cache.limit(), kCap);
    const std::size_t small_memory = cache.memory_bytes();
    // Written as a build writes: every block a changed image, past the
    // limit the cache started with.
    for (long block = 1; block < kCapBlocks; ++block)
        ASSERT_EQ(cache.put_dirty(block, image(block).data()), 0) << block;
    EXPECT_EQ(cache.limit(), kCap);
    EXPECT_GT(cache.memory_bytes(), small_memory);
    for (long block = 1; block < kCapBlocks; ++block) {
        const char* held = cache.peek(block);
        ASSERT_NE(held, nullptr) << block;
        ASSERT_EQ(std::string(held, 512), image(block)) << block;
    }
    EXPECT_EQ(file.file_len(), 4 * 512);  // nothing written yet
    // Past the cap: written at once, not held.
    ASSERT_EQ(cache.put_dirty(kCapBlocks + 10, image(7).data()), 0);
    EXPECT_EQ(cache.peek(kCapBlocks + 10), nullptr);
    ASSERT_EQ(cache.write_back(), 0);
    std::string back(512, '\0');
    for (long block : {1L, 777L, kCapBlocks - 1}) {
        ASSERT_EQ(file.read_at(block * 512, back.data(), 512), 512);
        EXPECT_EQ(back, image(block)) << block;
    }
    EXPECT_LE(cache.memory_bytes(), kCap * 2);
}

TEST_F(ImageCacheFollowingTheFile, AFileLargerThanTheCapIsHeldWithinIt) {
    constexpr std::size_t kCap = 256u << 10;
    ASSERT_EQ(file.set_file_len(64L << 20), 0);  // sparse: 64 MiB of zeros
    ImageCache cache(file, 512, idxkit::cache_follows_file, 16, kCap);
    EXPECT_FALSE(cache.by_block_number());
    EXPECT_EQ(cache.limit(), kCap);
    long held = 0;
    for (long block = 1; block < 4000; block += 3) {
        cache.put_clean(block, image(block).data());
        if (const char* at = cache.peek(block)) {
            ++held;
            EXPECT_EQ(std::string(at, 512), image(block));
        }
    }
    EXPECT_EQ(held, static_cast<long>(kCap / 512));
    // The images and their tables: the cap and a few hundred bytes per
    // image of tables, far from the file's 64 MiB.
    EXPECT_LE(cache.memory_bytes(), 2 * kCap + 4000 * 8);
}

TEST_F(ImageCacheFollowingTheFile, SetLimitSwitchesBetweenAFixedLimitAndFollowing) {
    ASSERT_EQ(file.set_file_len(2000 * 512), 0);
    ImageCache cache(file, 512, 8 * 512, 0, 64u << 20);
    EXPECT_FALSE(cache.follows_file());
    EXPECT_FALSE(cache.by_block_number());
    cache.set_limit(idxkit::cache_follows_file);
    EXPECT_TRUE(cache.follows_file());
    EXPECT_TRUE(cache.by_block_number());
    EXPECT_GE(cache.limit(), 2000u * 512);
    cache.put_clean(1999, image(1999).data());
    EXPECT_NE(cache.peek(1999), nullptr);
    cache.set_limit(8 * 512);
    EXPECT_FALSE(cache.follows_file());
    EXPECT_EQ(cache.limit(), 8u * 512);
    EXPECT_EQ(cache.peek(1999), nullptr);
}

}  // namespace
