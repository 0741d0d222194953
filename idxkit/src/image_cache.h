// A cache of whole block images of one index file, below the path cache.
//
// The path cache (block_cache.h) keeps one block per level; a lookup of a
// key elsewhere in the tree would read each level from the file again. This
// cache keeps the images that were read or written while the change counter
// of the file stayed the same, so that such lookups read from memory.
//
// Contract:
//   - get() answers a copy of the newest image of a block held here: the
//     image read from the file (put_clean) or a changed one (put_dirty);
//     peek() the image itself, for reading in place. An image stays where
//     it is, with that content or a newer one of the same block, until
//     clear() or set_limit(): the owner reads images in place only between
//     those calls, and never writes through peek().
//   - A full cache takes no more images (until clear()): put_clean() then
//     keeps nothing and put_dirty() writes the image at once.
//   - A changed image reaches the file in write_back(), or earlier when the
//     cache is full; it is never dropped unwritten (a full cache whose
//     changed images cannot be written takes no more images).
//   - The owner calls clear() whenever the file may have changed under it
//     (the change counter moved) and when the file is closed; clear() drops
//     images without writing them, so it is called only when none is
//     changed (after write_back(), or when the file is being abandoned).
//   - Images are block_bytes long and live at block * 512 in the file.
// A limit of 0 bytes turns the cache off: get() finds nothing, put_clean()
// keeps nothing and put_dirty() writes at once. Each image is followed by
// slack_bytes zero bytes (a reader in place may read that far behind it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class File;

namespace idxkit_detail {

class ImageCache {
public:
    ImageCache(File& file, unsigned block_bytes, std::size_t limit_bytes, unsigned slack_bytes = 0);

    bool get(long block, char* into) const;
    // The image held for block, valid (with that content or a newer one of
    // the same block) until clear() or set_limit(); null when none is held.
    const char* peek(long block) const {
        std::size_t at = index_of(block);
        return at ? image_at(at - 1) : nullptr;
    }
    // Keeps a copy of an image as it is in the file.
    void put_clean(long block, const char* image);
    // Keeps a changed image: 0, or -1 when the cache is full and writing the
    // image at once failed.
    int put_dirty(long block, const char* image);
    // Writes every changed image: 0, or -1 when a write failed (those images
    // stay changed and are written again by the next write_back).
    int write_back();
    void clear();

    void set_limit(std::size_t limit_bytes);
    std::size_t limit() const { return limit_; }

private:
    char* slot(long block, bool& fresh);
    // Images live in chunks that never move, 2^chunk_shift_ at a time; a
    // large cache takes chunks of 2 MiB and more in huge pages where the
    // system gives them, so that lookups all over it miss the processor's
    // address translation cache less often. Such a chunk is a mapping of
    // its own (mapped_bytes long): memory from the heap may have been used
    // before and then stays in small pages whatever it is advised.
    struct FreeChunk {
        std::size_t mapped_bytes = 0;  // 0: from malloc
        void operator()(char* p) const;
    };
    void choose_chunk_size();
    char* image_at(std::size_t index) const {
        return chunks_[index >> chunk_shift_].get() + (index & ((std::size_t(1) << chunk_shift_) - 1)) * stride_;
    }
    std::size_t index_of(long block) const {
        return block > 0 && static_cast<std::size_t>(block) < where_.size() ? where_[static_cast<std::size_t>(block)]
                                                                            : 0;
    }
    int write_one(long block, const char* image);

    File& file_;
    unsigned block_bytes_;
    std::size_t stride_;  // block_bytes_ and the slack
    std::size_t limit_;
    // Slot + 1 of each block number held (0: not held). Block numbers of an
    // index are dense (1 to the used blocks), so a table beats a hash.
    std::vector<uint32_t> where_;
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
    unsigned chunk_shift_ = 6;
    std::vector<long> dirty_;
    std::vector<unsigned char> is_dirty_;
};

// Asks the processor to fetch an image about to be read in place, all of
// its cache lines at once: a binary search of a block that is not in the
// processor's cache would otherwise wait for one line after another.
inline void prefetch_image(const void* image, std::size_t bytes) {
    const char* p = static_cast<const char*>(image);
    for (std::size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(p + at);
}

// The step of a one-tag index (NDX, NTX) after reading the file's change
// counter under a new lock: when it differs from t.version_seen the file may
// have changed under t, so t adopts it, frees its path (t.free()) and drops
// its cached images (t.cache, which may be null). 0, or -1 when freeing
// failed (the images are then kept).
template <class T>
int adopt_change_counter(T& t, long counter) {
    if (counter == t.version_seen) return 0;
    t.version_seen = counter;
    if (t.free()) return -1;
    if (t.cache) t.cache->clear();
    return 0;
}

}  // namespace idxkit_detail
