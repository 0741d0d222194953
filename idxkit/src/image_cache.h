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
//   - Which blocks a limit holds depends on the layout (see choose_layout):
//     the first ones to come, or, when the whole file fits the limit, every
//     block whose number is within it.
// A limit of 0 bytes turns the cache off: get() finds nothing, put_clean()
// keeps nothing and put_dirty() writes at once. A limit of
// idxkit::cache_follows_file follows the file instead: at every clear() the
// limit becomes the file's size and a quarter more, and it grows whenever
// an image would not fit, up to follow_cap bytes; a file larger than that
// is held packed within follow_cap. Each image is followed by
// slack_bytes zero bytes (a reader in place may read that far behind it).
#pragma once

#include <tarvello/idxkit/cache_limit.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class File;

namespace idxkit_detail {

class ImageCache {
public:
    ImageCache(File& file, unsigned block_bytes, std::size_t limit_bytes, unsigned slack_bytes = 0,
               std::size_t follow_cap = idxkit::default_cache_cap());
    ~ImageCache();
    ImageCache(const ImageCache&) = delete;
    ImageCache& operator=(const ImageCache&) = delete;

    bool get(long block, char* into) const;
    // The image held for block, valid (with that content or a newer one of
    // the same block) until clear() or set_limit(); null when none is held.
    const char* peek(long block) const {
        const std::size_t at = index_of(block);
        return at ? image_at(at - 1) : nullptr;
    }
    // As peek(), and asks the processor for the cache lines of the image
    // that hold data, all at once: a binary search of an image that is not
    // in the processor's cache would otherwise wait for one line after
    // another, and lines behind the data would only take room. By block
    // number the image's place needs no table: its first line is asked for
    // before the answer whether it is held, a byte per place, is in.
    const char* fetch(long block) const {
        const char* image;
        unsigned lines;
        if (direct_) {
            const std::size_t place = direct_index(block);
            if (place >= direct_places_) return nullptr;
            image = direct_ + place * stride_;
            __builtin_prefetch(image);
            lines = lines_[place];
        } else {
            const std::size_t at = index_of(block);
            if (at == 0) return nullptr;
            image = image_at(at - 1);
            __builtin_prefetch(image);
            lines = lines_[at - 1];
        }
        if (__builtin_expect(lines == 0, 0)) return nullptr;
        for (unsigned line = 1; line < lines; ++line)
            __builtin_prefetch(image + 64 * line);
        return image;
    }
    // True when images are laid out by block number (see choose_layout).
    bool by_block_number() const { return direct_ != nullptr; }
    // Keeps a copy of an image as it is in the file; its data end before
    // data_bytes (the rest of the image is not asked for ahead by fetch()).
    void put_clean(long block, const char* image, unsigned data_bytes = ~0u);
    // Keeps a changed image: 0, or -1 when the cache is full and writing the
    // image at once failed.
    int put_dirty(long block, const char* image, unsigned data_bytes = ~0u);
    // Writes every changed image: 0, or -1 when a write failed (those images
    // stay changed and are written again by the next write_back).
    int write_back();
    void clear();

    void set_limit(std::size_t limit_bytes);
    // The image bytes the cache may hold now (when it follows the file, the
    // bound of the moment, which grows up to follow_cap).
    std::size_t limit() const { return limit_; }
    bool follows_file() const { return follows_; }
    // The memory the cache has made room for: its images (the places it
    // may fill by block number, or the chunks made so far) and its tables.
    std::size_t memory_bytes() const;

private:
    char* slot(long block, bool& fresh);
    // Two layouts of the images. By block number: the image of a block
    // lies at a place computed from its number, in one reserved range of
    // `capacity` places, so that a lookup needs no table before it can
    // reach the image; taken when the file's blocks all fit the limit at
    // the time of choosing (and blocks beyond it then stay uncached).
    // Otherwise packed: images in the order they came, in chunks, found
    // through where_. Chosen at construction, clear() and set_limit().
    void choose_layout();
    void choose_chunk_size();
    // When following the file: raises the limit so that an image of block
    // fits, up to cap_; false when it cannot.
    bool grow_for(long block);
    // The places of the range by block number that may be filled: the
    // tables follow, huge pages are asked for over them.
    void set_direct_places(std::size_t places);
    void drop_memory();
    std::size_t capacity() const { return limit_ / block_bytes_; }
    std::size_t direct_index(long block) const { return static_cast<std::size_t>(block) >> unit_shift_; }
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
    char* image_at(std::size_t index) const {
        if (direct_) return direct_ + index * stride_;
        return chunks_[index >> chunk_shift_].get() + (index & ((std::size_t(1) << chunk_shift_) - 1)) * stride_;
    }
    // Place + 1 of the image held for block, 0 when none is held.
    std::size_t index_of(long block) const {
        if (direct_) {
            const std::size_t place = direct_index(block);
            return place < direct_places_ && lines_[place] ? place + 1 : 0;
        }
        return block > 0 && static_cast<std::size_t>(block) < where_.size() ? where_[static_cast<std::size_t>(block)]
                                                                            : 0;
    }
    int write_one(long block, const char* image);

    File& file_;
    unsigned block_bytes_;
    std::size_t stride_;  // block_bytes_ and the slack, rounded up to whole cache lines
    std::size_t limit_;
    bool follows_ = false;  // the limit follows the file, up to cap_
    std::size_t cap_;
    // Block numbers count 512 bytes; an image spans 2^unit_shift_ of them
    // (by block number only when that is a power of two).
    unsigned unit_shift_ = 0;
    bool units_power_of_two_ = false;
    char* direct_ = nullptr;  // the range by block number, or null: packed
    std::size_t direct_bytes_ = 0;
    std::size_t direct_places_ = 0;    // places that may be filled now
    std::size_t reserved_places_ = 0;  // places the range has room for
    bool direct_huge_ = false;         // the range starts at a huge page
    std::size_t advised_bytes_ = 0;    // of the range, asked to be in huge pages
    // Packed: place + 1 of each block number held (0: not held). Block
    // numbers of an index are dense (1 to the used blocks), so a table beats
    // a hash.
    std::vector<uint32_t> where_;
    std::size_t used_ = 0;
    std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
    unsigned chunk_shift_ = 6;
    std::vector<long> dirty_;
    // Per place: the cache lines of its image that hold data (0: the place
    // holds no image), and whether the image changed since it was written.
    std::vector<uint8_t> lines_;
    std::vector<uint8_t> changed_;
    uint8_t lines_of(unsigned data_bytes) const;
};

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
