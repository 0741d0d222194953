// The timed loops that every format's benchmarks share, for any cursor with
// add(Str&, long), seek(Str&), recno(), top() and skip(long): every key
// added in random order, seeks of present keys in probe order after one
// warming pass, and full skip(1) walks.
#pragma once

#include "bench_keys.h"

#include <tarvello/idxkit/str.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>

namespace bench_keys {

// The timed part of a build: every key of keys() added to cursor (record
// number = position + 1), then index unlocked so that every block is
// written. False after SkipWithError.
template <class Cursor, class Index>
bool add_all(benchmark::State& state, Cursor& cursor, Index& index) {
    const auto& all = keys();
    for (size_t i = 0; i < all.size(); ++i) {
        if (cursor.add(StrSpan(all[i].data(), key_len), static_cast<long>(i + 1))) {
            state.SkipWithError("add failed");
            return false;
        }
    }
    if (index.unlock()) {
        state.SkipWithError("unlock failed");
        return false;
    }
    return true;
}

// The build benchmark of an index of one key (NDX, NTX): each iteration
// creates file_name in the scratch directory (untimed), opens it with an
// image cache of cache_bytes and times add_all; the last index built stays
// in `built` for the seek and walk benchmarks.
template <class Index>
void build_one_key(benchmark::State& state, std::unique_ptr<Index>& built, const char* file_name,
                   std::size_t cache_bytes) {
    const auto& all = keys();
    const std::string path = scratch_dir() + "/" + file_name;
    for (auto _ : state) {
        state.PauseTiming();
        built.reset();
        if (Index::create(path.c_str(), key_len, 0)) {
            state.SkipWithError("create failed");
            return;
        }
        auto index = std::make_unique<Index>(path.c_str());
        index->set_cache_limit(cache_bytes);
        state.ResumeTiming();
        if (!add_all(state, *index, *index)) return;
        built = std::move(index);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}

template <class Cursor>
void seek_loop(benchmark::State& state, Cursor* cursor) {
    if (!cursor) {
        state.SkipWithError("no index built");
        return;
    }
    const auto& probes = probe_order();
    long sum = 0;
    static bool warm = false;
    for (size_t w = 0; !warm && w < probes.size(); ++w)
        if (cursor->seek(StrSpan(probes[w].data(), key_len)) == 0) sum += cursor->recno();
    warm = true;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size()) i = 0;
        if (cursor->seek(StrSpan(k.data(), key_len)) == 0) sum += cursor->recno();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

template <class Cursor>
void walk_loop(benchmark::State& state, Cursor* cursor) {
    if (!cursor) {
        state.SkipWithError("no index built");
        return;
    }
    long entries = 0;
    for (auto _ : state) {
        if (cursor->top()) {
            state.SkipWithError("top failed");
            return;
        }
        long sum = 0;
        do {
            sum += cursor->recno();
            ++entries;
        } while (cursor->skip(1) == 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(entries);
}

}  // namespace bench_keys
