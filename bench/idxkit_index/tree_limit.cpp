// The limit of an NDX seek: a bare walk of the very tree of the key set's
// NDX file (the one ndx/build or idxtool wrote), its blocks copied into
// memory each at its own 640 bytes by block number, as the image cache lays
// them out. The walk does nothing but the descent: per block it asks for
// the lines that hold entries and searches them branch-free, as the index
// does, with no locks, no path of blocks and no checks. What a seek of the
// index costs beyond this is the library's own; what this costs is the
// memory of the tree's shape on this machine.

#include "bench_keys.h"

#include <tarvello/idxkit/little_endian.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

using namespace bench_keys;

constexpr std::size_t kBlockBytes = 512;
constexpr std::size_t kStride = 640;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

class Tree {
public:
    // The tree of the NDX file at path; ok() is false when the file cannot
    // be read or is no NDX file of key_len-byte keys.
    explicit Tree(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 2 * kBlockBytes || idxkit::le::i16(file.data() + 12) != key_len) return;
        entry_bytes_ = idxkit::le::i16(file.data() + 18);
        root_ = idxkit::le::u32(file.data());
        blocks_ = file.size() / kBlockBytes;
        if (root_ == 0 || root_ >= blocks_ || entry_bytes_ < key_len + 8) return;
        bytes_ = (blocks_ * kStride + kHugePage - 1) / kHugePage * kHugePage;
        void* at = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        memory_ = static_cast<char*>(at);
        ::madvise(memory_, bytes_, MADV_HUGEPAGE);
        data_lines_.resize(blocks_);
        for (std::size_t b = 1; b < blocks_; ++b) {
            std::memcpy(at_block(b), file.data() + b * kBlockBytes, kBlockBytes);
            const unsigned n = idxkit::le::u16(at_block(b));
            data_lines_[b] = static_cast<uint8_t>((4 + (n + 1) * entry_bytes_ + 63) / 64);
        }
        for (std::size_t b = root_;; ++levels_) {
            const char* p = at_block(b);
            const uint32_t child = idxkit::le::u32(p + 4);
            if (child == 0) break;
            if (child >= blocks_ || levels_ > 64) return;
            b = child;
        }
        ++levels_;
        ok_ = true;
    }
    ~Tree() {
        if (memory_) ::munmap(memory_, bytes_);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    bool ok() const { return ok_; }
    int levels() const { return levels_; }
    double entries_per_block(std::size_t keys) const {
        return static_cast<double>(keys) / static_cast<double>(blocks_ > 1 ? blocks_ - 1 : 1);
    }

    // The record number of the first entry of key s (key_len bytes), 0 when
    // it is not there.
    long seek(const char* s) const {
        const uint64_t head = idxkit::le::u64_be(s), tail = idxkit::le::u64_be(s + key_len - 8);
        std::size_t block = root_;
        for (;;) {
            const char* p = at_block(block);
            __builtin_prefetch(p);
            for (unsigned line = 1; line < data_lines_[block]; ++line)
                __builtin_prefetch(p + 64 * line);
            const int count = idxkit::le::u16(p);
            const bool leaf = idxkit::le::u32(p + 4) == 0;
            auto less = [&](int i) {
                const char* k = p + 4 + i * entry_bytes_ + 8;
                const uint64_t h = idxkit::le::u64_be(k);
                return h != head ? h < head : idxkit::le::u64_be(k + key_len - 8) < tail;
            };
            int base = 0, len = count;
            while (len > 1) {
                const int half = len / 2;
                base += less(base + half - 1) ? half : 0;
                len -= half;
            }
            base += count > 0 && less(base) ? 1 : 0;
            const char* e = p + 4 + base * entry_bytes_;
            if (leaf) {
                if (base >= count || std::memcmp(e + 8, s, key_len) != 0) return 0;
                return idxkit::le::u32(e + 4);
            }
            block = idxkit::le::u32(e);
        }
    }

private:
    char* at_block(std::size_t block) const { return memory_ + block * kStride; }

    char* memory_ = nullptr;
    std::size_t bytes_ = 0;
    std::size_t blocks_ = 0;
    std::size_t root_ = 0;
    int entry_bytes_ = 0;
    std::vector<uint8_t> data_lines_;
    int levels_ = 0;
    bool ok_ = false;
};

// The tree of the set's NDX file, read on first use.
const Tree& tree_of(KeySet set) {
    static std::unique_ptr<Tree> trees[2];
    std::unique_ptr<Tree>& t = trees[static_cast<int>(set)];
    if (!t) t = std::make_unique<Tree>(index_path(set, "ndx"));
    return *t;
}

void tree_seek(benchmark::State& state, KeySet set) {
    if (keys(set).empty()) {
        state.SkipWithError("no keys");
        return;
    }
    const Tree& tree = tree_of(set);
    if (!tree.ok()) {
        state.SkipWithError("no NDX file of the set to walk (ndx/build, ndx/seek run first)");
        return;
    }
    const auto& probes = probe_order(set);
    long sum = 0;
    // The first pass warms the caches and checks the walk: every probe is
    // a key of the tree.
    static bool warm[2] = {false, false};
    if (!warm[static_cast<int>(set)]) {
        for (const std::string& k : probes) {
            const long recno = tree.seek(k.data());
            if (recno == 0) {
                state.SkipWithError("the walk missed a key");
                return;
            }
            sum += recno;
        }
    }
    warm[static_cast<int>(set)] = true;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size()) i = 0;
        sum += tree.seek(k.data());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["levels"] = tree.levels();
    state.counters["entries_per_block"] = tree.entries_per_block(keys(set).size());
    state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
    for (KeySet set : kKeySets)
        benchmark::RegisterBenchmark((std::string("tree/seek/") + set_name(set)).c_str(), tree_seek, set)
            ->Unit(benchmark::kNanosecond);
    return true;
}();

}  // namespace
