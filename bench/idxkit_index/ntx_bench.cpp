// NTX: the benchmarks of cursor_loops.h over NtxIndex.

#include "cursor_loops.h"

#include <tarvello/idxkit/ntx.h>

namespace {

struct Ntx {
    static constexpr const char* name = "ntx";
    static constexpr const char* extension = "ntx";
    using Index = NtxIndex;
    static int create(const std::string& path) { return NtxIndex::create(path.c_str(), bench_keys::key_len, 0); }
    static std::unique_ptr<NtxIndex> open(const std::string& path, const std::size_t* cache_bytes) {
        auto index = std::make_unique<NtxIndex>(path.c_str());
        if (!index->open_ok) return nullptr;
        if (cache_bytes) index->set_cache_limit(*cache_bytes);
        return index;
    }
    static NtxIndex* cursor(NtxIndex& index) { return &index; }
};

const bool registered = bench_keys::FormatBenchmarks<Ntx>::register_all();

}  // namespace
