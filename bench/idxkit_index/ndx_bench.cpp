// NDX: the benchmarks of cursor_loops.h over NdxIndex.

#include "cursor_loops.h"

#include <tarvello/idxkit/ndx.h>

namespace {

struct Ndx : bench_keys::OneKeyFormat<NdxIndex> {
    static constexpr const char* name = "ndx";
    static constexpr const char* extension = "ndx";
};

const bool registered = bench_keys::FormatBenchmarks<Ndx>::register_all();

}  // namespace
