// NTX: the benchmarks of cursor_loops.h over NtxIndex.

#include "cursor_loops.h"

#include <tarvello/idxkit/ntx.h>

namespace {

struct Ntx : bench_keys::OneKeyFormat<NtxIndex> {
    static constexpr const char* name = "ntx";
    static constexpr const char* extension = "ntx";
};

const bool registered = bench_keys::FormatBenchmarks<Ntx>::register_all();

}  // namespace
