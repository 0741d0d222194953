// NTX: building by add in random order, seeks of present keys with a warm
// cache, and a full skip(1) walk.

#include "bench_keys.h"
#include "cursor_loops.h"

#include <tarvello/idxkit/ntx.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace bench_keys;

std::unique_ptr<NtxIndex>& built()
{
    static std::unique_ptr<NtxIndex> ntx;
    return ntx;
}

// The image cache holds the whole index, as SQLite's page cache does.
constexpr std::size_t cache_bytes = 256u << 20;

void ntx_build(benchmark::State& state)
{
    const auto& all = keys();
    const std::string path = scratch_dir() + "/keys.ntx";
    for (auto _ : state) {
        state.PauseTiming();
        built().reset();
        if (NtxIndex::create(path.c_str(), key_len, 0)) {
            state.SkipWithError("create failed");
            return;
        }
        auto ntx = std::make_unique<NtxIndex>(path.c_str());
        ntx->set_cache_limit(cache_bytes);
        state.ResumeTiming();
        for (size_t i = 0; i < all.size(); ++i) {
            if (ntx->add(StrSpan(all[i].data(), key_len), static_cast<long>(i + 1))) {
                state.SkipWithError("add failed");
                return;
            }
        }
        if (ntx->unlock()) {
            state.SkipWithError("unlock failed");
            return;
        }
        built() = std::move(ntx);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}

void ntx_seek(benchmark::State& state)
{
    seek_loop(state, built().get());
}

void ntx_walk(benchmark::State& state)
{
    walk_loop(state, built().get());
}

BENCHMARK(ntx_build)->Name("ntx/build")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ntx_seek)->Name("ntx/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(ntx_walk)->Name("ntx/walk")->Unit(benchmark::kMillisecond);

} // namespace
