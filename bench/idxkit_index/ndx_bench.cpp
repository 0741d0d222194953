// NDX: the benchmarks of cursor_loops.h over NdxIndex.

#include "cursor_loops.h"

#include <tarvello/idxkit/ndx.h>

namespace {

struct Ndx {
    static constexpr const char* name = "ndx";
    static constexpr const char* extension = "ndx";
    using Index = NdxIndex;
    static int create(const std::string& path) { return NdxIndex::create(path.c_str(), bench_keys::key_len, 0); }
    static std::unique_ptr<NdxIndex> open(const std::string& path, const std::size_t* cache_bytes) {
        auto index = std::make_unique<NdxIndex>(path.c_str());
        if (!index->open_ok) return nullptr;
        if (cache_bytes) index->set_cache_limit(*cache_bytes);
        return index;
    }
    static NdxIndex* cursor(NdxIndex& index) { return &index; }
};

const bool registered = bench_keys::FormatBenchmarks<Ndx>::register_all();

}  // namespace
