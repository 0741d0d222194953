// The three index formats behind one face, for tests that run the same
// steps on each (typed tests): a file of one key (MDX: one tag, KEYS),
// opened, its cursor, the current entry's key bytes, the image cache.
#pragma once

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>

#include <cstddef>
#include <memory>
#include <string>

namespace index_faces {

// NDX and NTX: the index is its own cursor; key bytes behind the entry's
// child and record number (8 bytes).
template <class Index>
struct OneKey {
    std::unique_ptr<Index> index;
    static int create(const std::string& path, int key_len) { return Index::create(path.c_str(), key_len, 0); }
    bool open(const std::string& path) {
        index = std::make_unique<Index>(path.c_str());
        return index->open_ok;
    }
    Index& cursor() { return *index; }
    void set_cache_limit(std::size_t bytes) { index->set_cache_limit(bytes); }
    const idxkit_detail::ImageCache* cache() const { return index->cache; }
    std::string key() const { return std::string(index->key() + 8, static_cast<std::size_t>(index->key_length())); }
    int unlock() { return index->unlock(); }
};

struct Ndx : OneKey<NdxIndex> {
    static constexpr const char* extension = "NDX";
};

struct Ntx : OneKey<NtxIndex> {
    static constexpr const char* extension = "NTX";
};

// MDX: the tag KEYS is the cursor; key bytes behind its record number.
struct Mdx {
    static constexpr const char* extension = "MDX";
    std::unique_ptr<MdxIndex> index;
    static int create(const std::string& path, int key_len) {
        MdxTagSpec tag_spec{"KEYS", key_len, 0};
        return MdxIndex::create(path.c_str(), &tag_spec, 1);
    }
    bool open(const std::string& path) {
        index = std::make_unique<MdxIndex>(path.c_str());
        return index->open_ok && index->tag("KEYS");
    }
    MdxTag& cursor() { return *index->tag("KEYS"); }
    void set_cache_limit(std::size_t bytes) { index->set_cache_limit(bytes); }
    const idxkit_detail::ImageCache* cache() const { return index->cache; }
    std::string key() { return std::string(cursor().key() + 4, static_cast<std::size_t>(cursor().key_len())); }
    int unlock() { return index->unlock(); }
};

}  // namespace index_faces
