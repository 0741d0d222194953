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

std::unique_ptr<NdxIndex>& built() {
    static std::unique_ptr<NdxIndex> ndx;
    return ndx;
}

// The image cache holds the whole index, as SQLite's page cache does.
constexpr std::size_t kCacheBytes = 256u << 20;

void ndx_build(benchmark::State& state) {
    build_one_key(state, built(), "keys.ndx", kCacheBytes);
}

void ndx_seek(benchmark::State& state) {
    seek_loop(state, built().get());
}

void ndx_walk(benchmark::State& state) {
    walk_loop(state, built().get());
}

BENCHMARK(ndx_build)->Name("ndx/build")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(ndx_seek)->Name("ndx/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(ndx_walk)->Name("ndx/walk")->Unit(benchmark::kMillisecond);

}  // namespace
