// MDX: the benchmarks of cursor_loops.h over the one tag of an MDX file
// (1024-byte blocks), under the tag lock.

#include "cursor_loops.h"

#include <tarvello/idxkit/mdx.h>

namespace {

struct Mdx {
    static constexpr const char* name = "mdx";
    static constexpr const char* extension = "mdx";
    using Index = MdxIndex;
    static int create(const std::string& path) {
        MdxTagSpec tag_spec{"KEYS", bench_keys::key_len, 0};
        return MdxIndex::create(path.c_str(), &tag_spec, 1);
    }
    // The cache limit is set before open(): the cache is made there.
    static std::unique_ptr<MdxIndex> open(const std::string& path, const std::size_t* cache_bytes) {
        auto index = std::make_unique<MdxIndex>();
        if (cache_bytes) index->set_cache_limit(*cache_bytes);
        if (index->open(path.c_str()) || !index->tags.first()) return nullptr;
        return index;
    }
    static MdxTag* cursor(MdxIndex& index) { return static_cast<MdxTag*>(index.tags.first()); }
};

const bool registered = bench_keys::FormatBenchmarks<Mdx>::register_all();

}  // namespace
