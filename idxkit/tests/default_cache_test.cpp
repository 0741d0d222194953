// The image cache that an index takes without set_cache_limit: it holds an
// index of an ordinary size whole, by block number, also after another
// program has made the file several times larger, and a file larger than
// its cap keeps working with the cache's memory bounded (the file here is
// made larger by a sparse tail of zeros behind the tree).

#include "image_cache.h"
#include "index_faces.h"
#include "test_dir.h"

#include <cstdio>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kKeyLen = 10;
constexpr long kKeys = 20000;

std::string key_of(long i) {
    char k[kKeyLen + 1];
    std::snprintf(k, sizeof k, "K%09ld", (i * 7919) % kKeys);
    return k;
}

template <class Format>
class DefaultCache : public TestDir {
protected:
    std::string path;
    Format f;

    void SetUp() override {
        TestDir::SetUp();
        path = at(std::string("BIG.") + Format::extension);
        ASSERT_EQ(Format::create(path, kKeyLen), 0);
        ASSERT_TRUE(f.open(path));
        for (long i = 0; i < kKeys; ++i)
            ASSERT_EQ(f.cursor().add(StrSpan(key_of(i).data(), kKeyLen), i + 1), 0) << i;
        ASSERT_EQ(f.unlock(), 0);
        f.index.reset();
    }

    // Every key found with its record, and the walk in order.
    void expect_all_keys() {
        for (long i = 0; i < kKeys; i += 7) {
            const std::string k = key_of(i);
            ASSERT_EQ(f.cursor().seek(StrSpan(k.data(), kKeyLen)), 0) << k;
            ASSERT_EQ(f.cursor().recno(), i + 1) << k;
        }
        long n = 0;
        std::string last;
        ASSERT_EQ(f.cursor().top(), 0);
        do {
            const std::string k = f.key();
            ASSERT_LT(last, k);
            last = k;
            ++n;
        } while (f.cursor().skip(1) == 1);
        EXPECT_EQ(n, kKeys);
    }
};

using Formats = ::testing::Types<index_faces::Ndx, index_faces::Ntx, index_faces::Mdx>;
TYPED_TEST_SUITE(DefaultCache, Formats);

TYPED_TEST(DefaultCache, HoldsAnOrdinaryIndexWholeByBlockNumber) {
    auto& f = this->f;
    ASSERT_TRUE(f.open(this->path));
    this->expect_all_keys();
    const auto* cache = f.cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->follows_file());
    EXPECT_TRUE(cache->by_block_number());
    File file;
    file.assign(this->path.c_str());
    ASSERT_EQ(file.open(), 0);
    EXPECT_GE(cache->limit(), static_cast<std::size_t>(file.file_len()));
    EXPECT_LE(cache->limit(), idxkit::default_cache_cap());
}

TYPED_TEST(DefaultCache, FollowsAFileThatAnotherProgramGrew) {
    auto& f = this->f;
    ASSERT_TRUE(f.open(this->path));
    this->expect_all_keys();
    File file;
    file.assign(this->path.c_str());
    ASSERT_EQ(file.open(), 0);
    const long before = file.file_len();
    ASSERT_EQ(f.unlock(), 0);
    // Another program adds four times as many keys.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TypeParam writer;
        bool ok = writer.open(this->path);
        for (long i = 0; ok && i < 4 * kKeys; ++i) {
            const std::string k = "W" + std::to_string(100000000 + i);
            ok = writer.cursor().add(StrSpan(k.data(), kKeyLen), kKeys + i + 1) == 0;
        }
        ::_exit(ok && writer.unlock() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const long after = file.file_len();
    ASSERT_GT(after, 3 * before);
    for (long i = 0; i < 4 * kKeys; i += 13) {
        const std::string k = "W" + std::to_string(100000000 + i);
        ASSERT_EQ(f.cursor().seek(StrSpan(k.data(), kKeyLen)), 0) << k;
        ASSERT_EQ(f.cursor().recno(), kKeys + i + 1) << k;
    }
    const auto* cache = f.cache();
    EXPECT_TRUE(cache->by_block_number());
    EXPECT_GE(cache->limit(), static_cast<std::size_t>(after));
}

TYPED_TEST(DefaultCache, AFileLargerThanTheCapWorksWithBoundedMemory) {
    const std::size_t cap = idxkit::default_cache_cap();
    {
        File file;
        file.assign(this->path.c_str());
        ASSERT_EQ(file.open(), 0);
        ASSERT_EQ(file.set_file_len(static_cast<long>(cap + (1u << 20))), 0);
    }
    auto& f = this->f;
    ASSERT_TRUE(f.open(this->path));
    this->expect_all_keys();
    for (long i = kKeys; i < kKeys + 2000; ++i) {
        const std::string k = "N" + std::to_string(100000000 + i);
        ASSERT_EQ(f.cursor().add(StrSpan(k.data(), kKeyLen), i + 1), 0) << k;
    }
    ASSERT_EQ(f.unlock(), 0);
    const auto* cache = f.cache();
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->by_block_number());
    EXPECT_LE(cache->limit(), cap);
    // The images of the tree (under 2 MiB here) in the chunks made for them,
    // and tables that count bytes per block: nowhere near the file's size.
    EXPECT_LE(cache->memory_bytes(), std::size_t(32) << 20);
    const std::string k = "N" + std::to_string(100000000 + kKeys + 5);
    ASSERT_EQ(f.cursor().seek(StrSpan(k.data(), kKeyLen)), 0);
    EXPECT_EQ(f.cursor().recno(), kKeys + 6);
}

}  // namespace
