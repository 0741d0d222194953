// The timed loops that every format's seek and walk benchmark shares, for any
// cursor with seek(Str&), recno(), top() and skip(long): seeks of present
// keys in probe order after one warming pass, and full skip(1) walks.
#pragma once

#include "bench_keys.h"

#include <tarvello/idxkit/str.h>

#include <benchmark/benchmark.h>

namespace bench_keys {

template <class Cursor>
void seek_loop(benchmark::State& state, Cursor* cursor)
{
    if (!cursor) {
        state.SkipWithError("no index built");
        return;
    }
    const auto& probes = probe_order();
    long sum = 0;
    static bool warm = false;
    for (size_t w = 0; !warm && w < probes.size(); ++w)
        if (cursor->seek(StrSpan(probes[w].data(), key_len)) == 0)
            sum += cursor->recno();
    warm = true;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size())
            i = 0;
        if (cursor->seek(StrSpan(k.data(), key_len)) == 0)
            sum += cursor->recno();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

template <class Cursor>
void walk_loop(benchmark::State& state, Cursor* cursor)
{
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

} // namespace bench_keys
