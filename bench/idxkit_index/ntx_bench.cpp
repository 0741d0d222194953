// NTX: building by add in random order, seeks of present keys with a warm
// cache, and a full skip(1) walk.

#include "bench_keys.h"
#include "cursor_loops.h"

#include <tarvello/idxkit/ntx.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace bench_keys;

std::unique_ptr<NtxIndex>& built() {
    static std::unique_ptr<NtxIndex> ntx;
    return ntx;
}

// The image cache holds the whole index, as SQLite's page cache does.
constexpr std::size_t kCacheBytes = 256u << 20;

void ntx_build(benchmark::State& state) {
    build_one_key(state, built(), "keys.ntx", kCacheBytes);
}

void ntx_seek(benchmark::State& state) {
    seek_loop(state, built().get());
}

void ntx_walk(benchmark::State& state) {
    walk_loop(state, built().get());
}

BENCHMARK(ntx_build)->Name("ntx/build")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ntx_seek)->Name("ntx/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(ntx_walk)->Name("ntx/walk")->Unit(benchmark::kMillisecond);

}  // namespace
