// The limit of a seek in a tree of NDX's shape: the same keys in a B+ tree
// of 512-byte nodes held in memory, with NDX's entries (child, record
// number, key padded to 4 bytes), as many entries per node as the key set's
// NDX file has on average, nodes placed at random as a file
// built by adds places them, each at its own 640 bytes as in the image
// cache. The walk does nothing but the descent: per node it asks for the
// lines that hold entries and searches them branch-free, as the index
// does, with no locks, no path of blocks and no checks. What a seek of the
// index costs beyond this is the library's own; what this costs is the
// memory of the tree's shape on this machine.

#include "bench_keys.h"

#include <tarvello/idxkit/little_endian.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <sys/mman.h>

namespace {

using namespace bench_keys;

constexpr int kNodeBytes = 512;
constexpr int kStride = 640;
constexpr int kEntryBytes = 8 + (key_len + 3) / 4 * 4;
constexpr int kEntriesMax = (kNodeBytes - 4) / kEntryBytes;

class Tree {
public:
    // Entries per node (leaves and branches alike), and the sorted keys.
    Tree(int per_node, const std::vector<std::string>& sorted) {
        const std::size_t n = sorted.size();
        const std::size_t most_nodes = n / static_cast<std::size_t>(per_node) * 2 + 64;
        bytes_ = (most_nodes * kStride + (2u << 20) - 1) / (2u << 20) * (2u << 20);
        void* at = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED) return;
        memory_ = static_cast<char*>(at);
        ::madvise(memory_, bytes_, MADV_HUGEPAGE);
        std::vector<uint32_t> places(most_nodes);
        std::iota(places.begin(), places.end(), 0u);
        std::shuffle(places.begin(), places.end(), std::mt19937_64(11));
        std::size_t next = 0;

        struct Child {
            const std::string* greatest;
            uint32_t node;
        };
        std::vector<Child> level;
        for (std::size_t i = 0; i < n; i += static_cast<std::size_t>(per_node)) {
            const uint32_t node = places[next++];
            const int count = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(per_node), n - i));
            char* p = at_node(node);
            std::memcpy(p, &count, 2);
            for (int j = 0; j < count; ++j) {
                char* e = p + 4 + j * kEntryBytes;
                const uint32_t recno = static_cast<uint32_t>(i) + static_cast<uint32_t>(j) + 1;
                std::memcpy(e + 4, &recno, 4);
                std::memcpy(e + 8, sorted[i + static_cast<std::size_t>(j)].data(), key_len);
            }
            data_lines_.resize(std::max<std::size_t>(data_lines_.size(), node + 1));
            data_lines_[node] = static_cast<uint8_t>((4 + count * kEntryBytes + 63) / 64);
            level.push_back({&sorted[i + static_cast<std::size_t>(count) - 1], node});
        }
        ++levels_;
        while (level.size() > 1) {
            std::vector<Child> up;
            // per_node + 1 children a branch; the last two share what is
            // left so that none has a single child (a branch without keys).
            for (std::size_t i = 0, take; i < level.size(); i += take) {
                take = std::min<std::size_t>(static_cast<std::size_t>(per_node) + 1, level.size() - i);
                if (level.size() - i - take == 1) --take;
                const uint32_t node = places[next++];
                const int count = static_cast<int>(take) - 1;
                char* p = at_node(node);
                std::memcpy(p, &count, 2);
                for (int j = 0; j <= count; ++j) {
                    char* e = p + 4 + j * kEntryBytes;
                    const uint32_t child = level[i + static_cast<std::size_t>(j)].node + 1;
                    std::memcpy(e, &child, 4);
                    if (j < count) std::memcpy(e + 8, level[i + static_cast<std::size_t>(j)].greatest->data(), key_len);
                }
                data_lines_.resize(std::max<std::size_t>(data_lines_.size(), node + 1));
                data_lines_[node] = static_cast<uint8_t>((4 + (count + 1) * kEntryBytes + 63) / 64);
                up.push_back({level[i + static_cast<std::size_t>(count)].greatest, node});
            }
            level.swap(up);
            ++levels_;
        }
        root_ = level.empty() ? 0 : level[0].node;
    }
    ~Tree() {
        if (memory_) ::munmap(memory_, bytes_);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    bool ok() const { return memory_ != nullptr; }
    int levels() const { return levels_; }

    // The record number of key s (key_len bytes), 0 when it is not there.
    long seek(const char* s) const {
        const uint64_t head = idxkit::le::u64_be(s), tail = idxkit::le::u64_be(s + key_len - 8);
        uint32_t node = root_;
        for (;;) {
            const char* p = at_node(node);
            __builtin_prefetch(p);
            for (unsigned line = 1; line < data_lines_[node]; ++line)
                __builtin_prefetch(p + 64 * line);
            uint16_t count;
            std::memcpy(&count, p, 2);
            uint32_t child0;
            std::memcpy(&child0, p + 4, 4);
            auto less = [&](int i) {
                const char* k = p + 4 + i * kEntryBytes + 8;
                const uint64_t h = idxkit::le::u64_be(k);
                return h != head ? h < head : idxkit::le::u64_be(k + key_len - 8) < tail;
            };
            int base = 0, len = count;
            while (len > 1) {
                const int half = len / 2;
                base += less(base + half - 1) ? half : 0;
                len -= half;
            }
            base += less(base) ? 1 : 0;
            const char* e = p + 4 + base * kEntryBytes;
            if (child0 == 0) {
                if (base >= count || std::memcmp(e + 8, s, key_len) != 0) return 0;
                uint32_t recno;
                std::memcpy(&recno, e + 4, 4);
                return recno;
            }
            uint32_t child;
            std::memcpy(&child, e, 4);
            node = child - 1;
        }
    }

private:
    char* at_node(uint32_t node) const { return memory_ + static_cast<std::size_t>(node) * kStride; }

    char* memory_ = nullptr;
    std::size_t bytes_ = 0;
    std::vector<uint8_t> data_lines_;
    uint32_t root_ = 0;
    int levels_ = 0;
};

// Entries per block of the set's NDX file that ndx/build left (its keys
// and the branch entries, about one per block), or NDX's expected fill
// after adds in random order (ln 2 of the most) when there is none.
int ndx_entries_per_block(KeySet set) {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(index_path(set, "ndx"), ec);
    const double blocks = ec ? 0.0 : static_cast<double>(bytes) / kNodeBytes - 1;
    if (blocks < 1) return static_cast<int>(kEntriesMax * 0.69 + 0.5);
    const double per_block = (static_cast<double>(keys(set).size()) + blocks) / blocks;
    return std::clamp(static_cast<int>(per_block + 0.5), 2, kEntriesMax);
}

// The tree of the set, made on first use. A branch key is the greatest key
// of its subtree, so the walk of a key that repeats ends on its first entry
// as the index's seek does.
const Tree& tree_of(KeySet set, int& per_node) {
    static std::unique_ptr<Tree> trees[2];
    static int per[2];
    std::unique_ptr<Tree>& t = trees[static_cast<int>(set)];
    if (!t) {
        std::vector<std::string> sorted = keys(set);
        std::sort(sorted.begin(), sorted.end());
        per[static_cast<int>(set)] = ndx_entries_per_block(set);
        t = std::make_unique<Tree>(per[static_cast<int>(set)], sorted);
    }
    per_node = per[static_cast<int>(set)];
    return *t;
}

void tree_seek(benchmark::State& state, KeySet set) {
    if (keys(set).empty()) {
        state.SkipWithError("no keys");
        return;
    }
    int per_node = 0;
    const Tree& tree = tree_of(set, per_node);
    if (!tree.ok()) {
        state.SkipWithError("no memory for the tree");
        return;
    }
    const auto& probes = probe_order(set);
    long sum = 0;
    static bool warm[2] = {false, false};
    if (!warm[static_cast<int>(set)])
        for (const std::string& k : probes)
            sum += tree.seek(k.data());
    warm[static_cast<int>(set)] = true;
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size()) i = 0;
        sum += tree.seek(k.data());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["levels"] = tree.levels();
    state.counters["entries_per_node"] = per_node;
    state.SetItemsProcessed(state.iterations());
}

const bool registered = [] {
    for (KeySet set : kKeySets)
        benchmark::RegisterBenchmark((std::string("tree/seek/") + set_name(set)).c_str(), tree_seek, set)
            ->Unit(benchmark::kNanosecond);
    return true;
}();

}  // namespace
