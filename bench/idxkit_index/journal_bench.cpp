// The rollback journal's price: 100 000 keys added in random order to a new
// index of each format with an unlock after every 50 adds (each unlock
// writes its changes; with the journal it first syncs the old images, then
// the file, then removes the journal), with the journal on and off. main.cpp
// prints the ratio of the two.

#include "bench_keys.h"

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using namespace bench_keys;

constexpr std::size_t kKeys = 100000;
constexpr std::size_t kUnlockEvery = 50;

// Adds the keys to `target` through add(StrSpan, recno), unlocking `index`
// after every kUnlockEvery adds; false with the benchmark's error set.
template <class Index, class Target>
bool add_with_unlocks(benchmark::State& state, Index& index, Target& target) {
    const auto& all = keys(KeySet::uniform);
    const std::size_t n = std::min(kKeys, all.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (target.add(StrSpan(all[i].data(), key_len), static_cast<long>(i) + 1) != 0) {
            state.SkipWithError("add failed");
            return false;
        }
        if ((i + 1) % kUnlockEvery == 0 && index.unlock() != 0) {
            state.SkipWithError("unlock failed");
            return false;
        }
    }
    if (index.close() != 0) {
        state.SkipWithError("close failed");
        return false;
    }
    return true;
}

template <class Index>
void one_key(benchmark::State& state, const char* file_name, bool journal) {
    const std::string path = scratch_dir() + "/" + file_name;
    for (auto _ : state) {
        state.PauseTiming();
        if (Index::create(path.c_str(), key_len, 0)) {
            state.SkipWithError("create failed");
            return;
        }
        Index index(path.c_str());
        index.set_journal(journal);
        state.ResumeTiming();
        if (!add_with_unlocks(state, index, index)) return;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(std::min(kKeys, keys(KeySet::uniform).size())));
}

void mdx(benchmark::State& state, bool journal) {
    const std::string path = scratch_dir() + "/unlocks.mdx";
    for (auto _ : state) {
        state.PauseTiming();
        MdxTagSpec tag_spec{"KEYS", key_len, 0};
        MdxIndex index;
        if (MdxIndex::create(path.c_str(), &tag_spec, 1) || (index.set_journal(journal), index.open(path.c_str()))) {
            state.SkipWithError("create failed");
            return;
        }
        MdxTag* tag = index.tag("KEYS");
        if (!tag) {
            state.SkipWithError("no tag");
            return;
        }
        state.ResumeTiming();
        if (!add_with_unlocks(state, index, *tag)) return;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(std::min(kKeys, keys(KeySet::uniform).size())));
}

void ndx_journal(benchmark::State& s) {
    one_key<NdxIndex>(s, "unlocks.ndx", true);
}
void ndx_no_journal(benchmark::State& s) {
    one_key<NdxIndex>(s, "unlocks.ndx", false);
}
void ntx_journal(benchmark::State& s) {
    one_key<NtxIndex>(s, "unlocks.ntx", true);
}
void ntx_no_journal(benchmark::State& s) {
    one_key<NtxIndex>(s, "unlocks.ntx", false);
}
void mdx_journal(benchmark::State& s) {
    mdx(s, true);
}
void mdx_no_journal(benchmark::State& s) {
    mdx(s, false);
}

// Three runs each; the ratios use the medians.
#define JOURNAL_PAIR(fmt)                   \
    BENCHMARK(fmt##_no_journal)             \
        ->Name(#fmt "/unlock50_no_journal") \
        ->Unit(benchmark::kMillisecond)     \
        ->Iterations(1)                     \
        ->Repetitions(3);                   \
    BENCHMARK(fmt##_journal)                \
        ->Name(#fmt "/unlock50_journal")    \
        ->Unit(benchmark::kMillisecond)     \
        ->Iterations(1)                     \
        ->Repetitions(3)

JOURNAL_PAIR(ndx);
JOURNAL_PAIR(ntx);
JOURNAL_PAIR(mdx);

}  // namespace
