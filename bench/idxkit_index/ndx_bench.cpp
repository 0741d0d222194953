// NDX: building by add in random order, seeks of present keys with a warm
// cache, and a full skip(1) walk.

#include "bench_keys.h"

#include <tarvello/idxkit/ndx.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace bench_keys;

std::unique_ptr<NdxIndex>& built()
{
    static std::unique_ptr<NdxIndex> ndx;
    return ndx;
}

// The image cache holds the whole index, as SQLite's page cache does.
constexpr std::size_t cache_bytes = 256u << 20;

void ndx_build(benchmark::State& state)
{
    const auto& all = keys();
    std::string path = scratch_dir() + "/keys.ndx";
    for (auto _ : state) {
        state.PauseTiming();
        built().reset();
        if (NdxIndex::create(path.c_str(), key_len, 0)) {
            state.SkipWithError("create failed");
            return;
        }
        auto ndx = std::make_unique<NdxIndex>(path.c_str());
        ndx->set_cache_limit(cache_bytes);
        state.ResumeTiming();
        for (size_t i = 0; i < all.size(); ++i) {
            if (ndx->add(StrSpan(all[i].data(), key_len), static_cast<long>(i + 1))) {
                state.SkipWithError("add failed");
                return;
            }
        }
        if (ndx->unlock()) {
            state.SkipWithError("unlock failed");
            return;
        }
        built() = std::move(ndx);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}

void ndx_seek(benchmark::State& state)
{
    NdxIndex* ndx = built().get();
    if (!ndx) {
        state.SkipWithError("no index built");
        return;
    }
    const auto& probes = probe_order();
    long sum = 0;
    static bool warm = false;
    for (size_t w = 0; !warm && w < probes.size(); ++w)
        if (ndx->seek(StrSpan(probes[w].data(), key_len)) == 0)
            sum += ndx->recno();
    warm = true;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size())
            i = 0;
        if (ndx->seek(StrSpan(k.data(), key_len)) == 0)
            sum += ndx->recno();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void ndx_walk(benchmark::State& state)
{
    NdxIndex* ndx = built().get();
    if (!ndx) {
        state.SkipWithError("no index built");
        return;
    }
    long entries = 0;
    for (auto _ : state) {
        if (ndx->top()) {
            state.SkipWithError("top failed");
            return;
        }
        long sum = 0;
        do {
            sum += ndx->recno();
            ++entries;
        } while (ndx->skip(1) == 1);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(entries);
}

BENCHMARK(ndx_build)->Name("ndx/build")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(ndx_seek)->Name("ndx/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(ndx_walk)->Name("ndx/walk")->Unit(benchmark::kMillisecond);

} // namespace
