// The timed loops and the registration that every format's benchmarks
// share. A format F gives
//   static constexpr const char* name, extension;
//   using Index = ...;                    the open file
//   static int create(const std::string& path);   a new, empty index of the
//                                         uniform set's key: 0 on success
//   static std::unique_ptr<Index> open(const std::string& path, const std::size_t* cache_bytes);
//                                         opens path, with set_cache_limit(*cache_bytes)
//                                         unless null; null on failure
//   static auto* cursor(Index&);          its one key's cursor
// and the cursor has add(Str&, long), seek(Str&), recno(), top(), skip(long),
// the index unlock().
#pragma once

#include "bench_keys.h"

#include <tarvello/idxkit/str.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <set>
#include <string>

namespace bench_keys {

// The timed part of a build: every key of the set added to cursor (record
// number = position + 1), then index unlocked so that every block is
// written. False after SkipWithError.
template <class Cursor, class Index>
bool add_all(benchmark::State& state, KeySet set, Cursor& cursor, Index& index) {
    const auto& all = keys(set);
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

// Seeks of present keys in probe order, after one warming pass per cursor.
template <class Cursor>
void seek_loop(benchmark::State& state, KeySet set, Cursor* cursor) {
    if (!cursor) {
        state.SkipWithError("no index built");
        return;
    }
    const auto& probes = probe_order(set);
    long sum = 0;
    static std::set<const void*> warm;
    if (warm.insert(cursor).second)
        for (const std::string& k : probes)
            if (cursor->seek(StrSpan(k.data(), key_len)) == 0) sum += cursor->recno();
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

// The part of a format F of one key whose index is its own cursor (NDX,
// NTX): F derives from it and adds name and extension.
template <class I>
struct OneKeyFormat {
    using Index = I;
    static int create(const std::string& path) { return I::create(path.c_str(), key_len, 0); }
    static std::unique_ptr<I> open(const std::string& path, const std::size_t* cache_bytes) {
        auto index = std::make_unique<I>(path.c_str());
        if (!index->open_ok) return nullptr;
        if (cache_bytes) index->set_cache_limit(*cache_bytes);
        return index;
    }
    static I* cursor(I& index) { return &index; }
};

template <class F>
class FormatBenchmarks {
public:
    // Registers, in this order: build of each set, then seeks of each set
    // with each cache, then walks.
    static bool register_all() {
        const std::string f = F::name;
        benchmark::RegisterBenchmark((f + "/build/uniform").c_str(), build_uniform)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark((f + "/build/names").c_str(), build_names)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        for (KeySet set : kKeySets)
            for (CacheCase cache : kCacheCases)
                benchmark::RegisterBenchmark(
                    (f + "/seek/" + set_name(set) + "/" + cache_name(cache)).c_str(),
                    [set, cache](benchmark::State& state) { seek_loop(state, set, cursor_for(set, cache)); })
                    ->Unit(benchmark::kNanosecond);
        for (KeySet set : kKeySets)
            benchmark::RegisterBenchmark((f + "/walk/" + set_name(set)).c_str(), [set](benchmark::State& state) {
                walk_loop(state, cursor_for(set, CacheCase::whole));
            })->Unit(benchmark::kMillisecond);
        return true;
    }

private:
    using Index = typename F::Index;

    static std::unique_ptr<Index>& held(KeySet set, CacheCase cache) {
        static std::unique_ptr<Index> slots[2][2];
        return slots[static_cast<int>(set)][static_cast<int>(cache)];
    }
    static void drop(KeySet set) {
        for (CacheCase cache : kCacheCases)
            held(set, cache).reset();
    }

    // Adds in random order with the whole index cached; the last index
    // built stays open for the seeks and walks of that cache.
    static void build_uniform(benchmark::State& state) {
        const std::string path = index_path(KeySet::uniform, F::extension);
        for (auto _ : state) {
            state.PauseTiming();
            drop(KeySet::uniform);
            if (F::create(path)) {
                state.SkipWithError("create failed");
                return;
            }
            auto index = F::open(path, &kWholeCacheBytes);
            if (!index) {
                state.SkipWithError("open failed");
                return;
            }
            state.ResumeTiming();
            if (!add_all(state, KeySet::uniform, *F::cursor(*index), *index)) return;
            held(KeySet::uniform, CacheCase::whole) = std::move(index);
        }
        state.SetItemsProcessed(state.iterations() * static_cast<long>(keys(KeySet::uniform).size()));
    }

    // The library's part of `idxtool build` on the names set: a new index
    // opened with the library's default cache, the keys added in record
    // order, every block written. (idxtool itself also reads the data file
    // and syncs the index; the seeks use the file that idxtool wrote.)
    static void build_names(benchmark::State& state) {
        if (keys(KeySet::names).empty()) {
            state.SkipWithError("no sample file for the names");
            return;
        }
        const std::string path = scratch_dir() + "/names-build." + F::extension;
        for (auto _ : state) {
            state.PauseTiming();
            if (F::create(path)) {
                state.SkipWithError("create failed");
                return;
            }
            auto index = F::open(path, nullptr);
            if (!index) {
                state.SkipWithError("open failed");
                return;
            }
            state.ResumeTiming();
            if (!add_all(state, KeySet::names, *F::cursor(*index), *index)) return;
            index.reset();
        }
        state.SetItemsProcessed(state.iterations() * static_cast<long>(keys(KeySet::names).size()));
    }

    // The cursor of the set's index with that cache, opened on first use
    // (the uniform set's with the whole cache is the one its build left).
    static auto* cursor_for(KeySet set, CacheCase cache) {
        using Cursor = std::remove_pointer_t<decltype(F::cursor(std::declval<Index&>()))>;
        std::unique_ptr<Index>& slot = held(set, cache);
        if (!slot) {
            const std::string path = index_path(set, F::extension);
            if (set == KeySet::names && !exists(path) && (keys(set).empty() || !idxtool_build(path)))
                return static_cast<Cursor*>(nullptr);
            if (set == KeySet::uniform && !exists(path)) return static_cast<Cursor*>(nullptr);
            slot = F::open(path, cache == CacheCase::whole ? &kWholeCacheBytes : nullptr);
        }
        return slot ? F::cursor(*slot) : static_cast<Cursor*>(nullptr);
    }
    static bool exists(const std::string& path);
};

bool file_exists(const std::string& path);

template <class F>
bool FormatBenchmarks<F>::exists(const std::string& path) {
    return file_exists(path);
}

}  // namespace bench_keys
