// MDX: the same work on one tag of an MDX file (1024-byte blocks): building
// by add in random order, seeks of present keys with a warm cache under the
// tag lock, and a full skip(1) walk.

#include "bench_keys.h"
#include "cursor_loops.h"

#include <tarvello/idxkit/mdx.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace bench_keys;

std::unique_ptr<MdxIndex>& built() {
    static std::unique_ptr<MdxIndex> mdx;
    return mdx;
}

// The image cache holds the whole tag, as SQLite's page cache does.
constexpr std::size_t kCacheBytes = 256u << 20;

MdxTag* keys_tag() {
    return built() ? built()->tag("KEYS") : nullptr;
}

void mdx_build(benchmark::State& state) {
    const auto& all = keys();
    const std::string path = scratch_dir() + "/keys.mdx";
    for (auto _ : state) {
        state.PauseTiming();
        built().reset();
        MdxTagSpec tag_spec{"KEYS", key_len, 0};
        if (MdxIndex::create(path.c_str(), &tag_spec, 1)) {
            state.SkipWithError("create failed");
            return;
        }
        auto mdx = std::make_unique<MdxIndex>();
        mdx->set_cache_limit(kCacheBytes);
        if (mdx->open(path.c_str())) {
            state.SkipWithError("open failed");
            return;
        }
        MdxTag* tag = mdx->tag("KEYS");
        state.ResumeTiming();
        if (!add_all(state, *tag, *mdx)) return;
        built() = std::move(mdx);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}

void mdx_seek(benchmark::State& state) {
    seek_loop(state, keys_tag());
}

void mdx_walk(benchmark::State& state) {
    walk_loop(state, keys_tag());
}

BENCHMARK(mdx_build)->Name("mdx/build")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(mdx_seek)->Name("mdx/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(mdx_walk)->Name("mdx/walk")->Unit(benchmark::kMillisecond);

}  // namespace
