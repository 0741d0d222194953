// NDX: building by add in random order, seeks of present keys with a warm
// cache, and a full skip(1) walk.

#include "bench_keys.h"
#include "cursor_loops.h"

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
    seek_loop(state, built().get());
}

void ndx_walk(benchmark::State& state)
{
    walk_loop(state, built().get());
}

BENCHMARK(ndx_build)->Name("ndx/build")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(ndx_seek)->Name("ndx/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(ndx_walk)->Name("ndx/walk")->Unit(benchmark::kMillisecond);

} // namespace
