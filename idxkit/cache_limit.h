// The default size of an index's image cache.
//
// Every open index (NdxIndex, NtxIndex, MdxIndex) keeps whole block images
// in memory below its path of blocks. By default that cache follows the
// file: it may hold as many images as the file has blocks (and more as the
// file grows), up to default_cache_cap(), so that an index of the sizes
// label data has is held whole without any setting, while a huge file
// still takes bounded memory. set_cache_limit(bytes) replaces that with a
// fixed limit; set_cache_limit(cache_follows_file) goes back to it.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

#include <cstddef>
#include <cstdint>

namespace idxkit {

// The limit that follows the file's size, up to default_cache_cap().
inline constexpr std::size_t cache_follows_file = SIZE_MAX;

// The most image bytes a cache that follows its file holds: an eighth of
// the physical memory, at least 16 MiB and at most 1 GiB (NDX indexes of
// 20 to 30 million keys). Images take a little more memory than their
// bytes (NDX: 640 bytes for 512 of image).
IDXKIT_EXPORT std::size_t default_cache_cap();

}  // namespace idxkit
