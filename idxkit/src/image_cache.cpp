// A cache of whole block images below the path cache (see image_cache.h).

#include "image_cache.h"

#include <tarvello/idxkit/file.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace idxkit_detail {

namespace {

constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

void ImageCache::FreeChunk::operator()(char* p) const {
    if (mapped_bytes)
        ::munmap(p, mapped_bytes);
    else
        std::free(p);
}

namespace {

// Fresh memory of `bytes` (a multiple of kHugePage) at an address aligned to
// kHugePage; null when short of memory.
char* map_aligned(std::size_t bytes, int flags = 0) {
    const std::size_t span = bytes + kHugePage;
    void* at = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (at == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(at);
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(start) + kHugePage - 1) &
                                            ~static_cast<std::uintptr_t>(kHugePage - 1));
    // The unaligned ends go back at once.
    if (aligned > start) ::munmap(start, static_cast<std::size_t>(aligned - start));
    char* end = aligned + bytes;
    if (start + span > end) ::munmap(end, static_cast<std::size_t>(start + span - end));
    return aligned;
}

// As map_aligned, advised to live in huge pages before any of it is
// touched, so that its first use takes huge pages where the system has them.
char* map_huge(std::size_t bytes, int flags = 0) {
    char* at = map_aligned(bytes, flags);
    if (at) ::madvise(at, bytes, MADV_HUGEPAGE);
    return at;
}

std::size_t round_up(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

}  // namespace

ImageCache::ImageCache(File& file, unsigned block_bytes, std::size_t limit_bytes, unsigned slack_bytes,
                       std::size_t follow_cap)
    : file_(file),
      block_bytes_(block_bytes),
      stride_((std::size_t(block_bytes) + slack_bytes + 63) / 64 * 64),
      limit_(limit_bytes == idxkit::cache_follows_file ? 0 : limit_bytes),
      follows_(limit_bytes == idxkit::cache_follows_file),
      cap_(follow_cap) {
    const unsigned units = block_bytes_ >= 512 ? block_bytes_ / 512 : 1;
    units_power_of_two_ = (units & (units - 1)) == 0 && units * 512 == block_bytes_;
    while ((1u << unit_shift_) < units)
        ++unit_shift_;
    choose_layout();
}

ImageCache::~ImageCache() {
    drop_memory();
}

// Gives back the memory of both layouts; nothing is held afterwards.
void ImageCache::drop_memory() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    if (direct_) ::munmap(direct_, direct_bytes_);
    direct_ = nullptr;
    direct_bytes_ = 0;
    direct_places_ = 0;
    reserved_places_ = 0;
    direct_huge_ = false;
    advised_bytes_ = 0;
    lines_.clear();
    lines_.shrink_to_fit();
    changed_.clear();
    changed_.shrink_to_fit();
}

// Called with nothing held. By block number when the file's blocks all have
// a place within the limit (following the file: within the cap, which the
// range then has room for, so that the limit can grow over it while images
// are read in place); packed otherwise (a larger file, a block size that is
// no power of two times 512 bytes, a size that cannot be read, or no memory
// for the range).
void ImageCache::choose_layout() {
    const long length = follows_ || (capacity() && units_power_of_two_) ? file_.file_len() : -1;
    if (follows_) {
        // The file and a quarter more, so that a file that grows does not
        // raise the limit at once; at least 256 KiB.
        constexpr std::size_t kLeast = 256u << 10;
        const std::size_t file_bytes = length > 0 ? static_cast<std::size_t>(length) : 0;
        limit_ = std::min(cap_, round_up(std::max(kLeast, file_bytes + file_bytes / 4), block_bytes_));
    }
    const std::size_t places = capacity();
    const std::size_t room = follows_ ? cap_ / block_bytes_ : places;
    const bool by_number =
        places && units_power_of_two_ && length >= 0 && direct_index(std::max(length / 512, 1L) - 1) < room;
    // The memory of the layout in use stays for the images to come (a range
    // by block number only while it has room for the places of the limit).
    if (by_number && direct_ && reserved_places_ == room) {
        set_direct_places(std::min(places, room));
        return;
    }
    if (!by_number && !direct_) {
        if (chunks_.empty()) choose_chunk_size();
        return;
    }
    drop_memory();
    if (by_number) {
        const std::size_t bytes = room * stride_;
        if (bytes >= 2 * kHugePage) {
            direct_bytes_ = round_up(bytes, kHugePage);
            direct_ = map_aligned(direct_bytes_, MAP_NORESERVE);
            direct_huge_ = true;
        } else {
            direct_bytes_ = bytes;
            void* at =
                ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            direct_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
        }
        if (direct_) {
            reserved_places_ = room;
            set_direct_places(std::min(places, room));
            return;
        }
        direct_bytes_ = 0;
        direct_huge_ = false;
    }
    choose_chunk_size();
}

void ImageCache::set_direct_places(std::size_t places) {
    // Huge pages for the part that may be filled once it spans two of them
    // (a small index in a large range keeps small pages and takes little).
    const std::size_t wanted = std::min(round_up(places * stride_, kHugePage), direct_bytes_);
    if (direct_huge_ && wanted >= 2 * kHugePage && wanted > advised_bytes_) {
        ::madvise(direct_ + advised_bytes_, wanted - advised_bytes_, MADV_HUGEPAGE);
        advised_bytes_ = wanted;
    }
    direct_places_ = places;
    lines_.resize(places, 0);
    changed_.resize(places, 0);
}

bool ImageCache::grow_for(long block) {
    if (!follows_ || limit_ >= cap_) return false;
    std::size_t needed = (used_ + 1) * block_bytes_;
    if (direct_) {
        const std::size_t place = direct_index(block);
        if (place >= reserved_places_) return false;
        needed = std::max(needed, (place + 1) * block_bytes_);
    }
    limit_ = std::min(cap_, round_up(std::max(needed, limit_ * 2), block_bytes_));
    if (direct_) set_direct_places(std::min(capacity(), reserved_places_));
    return used_ < capacity() && (!direct_ || direct_index(block) < direct_places_);
}

std::size_t ImageCache::memory_bytes() const {
    std::size_t bytes =
        direct_ ? direct_places_ * stride_ : chunks_.size() * (std::size_t(1) << chunk_shift_) * stride_;
    bytes += where_.capacity() * sizeof(uint32_t) + lines_.capacity() + changed_.capacity() +
             dirty_.capacity() * sizeof(long);
    return bytes;
}

// Packed chunks hold 64 images, or, for a cache of 4 MiB and more, as many
// as fill at least one huge page (a power of two, for the arithmetic of
// image_at). Chosen only while no chunk is held: the chunks held have the
// size image_at counts with, also when the limit changed under them.
void ImageCache::choose_chunk_size() {
    chunk_shift_ = 6;
    if (limit_ < 2 * kHugePage) return;
    while ((std::size_t(1) << chunk_shift_) * stride_ < kHugePage)
        ++chunk_shift_;
}

bool ImageCache::get(long block, char* into) const {
    std::size_t at = index_of(block);
    if (at == 0) return false;
    std::memcpy(into, image_at(at - 1), block_bytes_);
    return true;
}

// The slot of block, a new one when it has none (fresh = true); null when
// the cache is full or off. Slots are never moved nor, before clear(),
// given to another block, so that images read in place stay valid.
char* ImageCache::slot(long block, bool& fresh) {
    std::size_t at = index_of(block);
    if (at) {
        fresh = false;
        return image_at(at - 1);
    }
    if (capacity() == 0 && !follows_) return nullptr;
    if (block <= 0 || block > INT32_MAX / 512) return nullptr;
    if ((used_ >= capacity() || (direct_ && direct_index(block) >= direct_places_)) && !grow_for(block)) return nullptr;
    std::size_t index = used_;
    if (direct_) {
        index = direct_index(block);
    } else if ((index >> chunk_shift_) >= chunks_.size()) {
        const std::size_t images = std::size_t(1) << chunk_shift_;
        const std::size_t bytes = images * stride_;
        char* memory;
        FreeChunk free_chunk;
        if (bytes >= kHugePage) {
            const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
            memory = map_huge(rounded);
            free_chunk.mapped_bytes = rounded;
        } else {
            memory = static_cast<char*>(std::malloc(bytes));
        }
        if (!memory) return nullptr;
        chunks_.emplace_back(memory, free_chunk);
        lines_.resize(chunks_.size() * images);
        changed_.resize(chunks_.size() * images);
    }
    if (!direct_) {
        if (where_.size() <= static_cast<std::size_t>(block))
            where_.resize(std::max(static_cast<std::size_t>(block) + 1, where_.size() * 2), 0);
        where_[static_cast<std::size_t>(block)] = static_cast<uint32_t>(index + 1);
    }
    ++used_;
    lines_[index] = lines_of(block_bytes_);
    changed_[index] = 0;
    fresh = true;
    char* image = image_at(index);
    // The slack behind the image is zero.
    std::memset(image + block_bytes_, 0, stride_ - block_bytes_);
    return image;
}

// At least 1 (the place is held), at most 255 (the last lines of a block
// of 16 KiB are then not asked for ahead).
uint8_t ImageCache::lines_of(unsigned data_bytes) const {
    const unsigned bytes = std::min(data_bytes, block_bytes_);
    return static_cast<uint8_t>(std::clamp((bytes + 63) / 64, 1u, 255u));
}

void ImageCache::put_clean(long block, const char* image, unsigned data_bytes) {
    bool fresh;
    char* at = slot(block, fresh);
    if (!at) return;
    const std::size_t place = index_of(block) - 1;
    // A changed image held here is newer than the file: keep it.
    if (!fresh && changed_[place]) return;
    std::memcpy(at, image, block_bytes_);
    lines_[place] = lines_of(data_bytes);
}

int ImageCache::put_dirty(long block, const char* image, unsigned data_bytes) {
    bool fresh;
    char* at = slot(block, fresh);
    if (!at) return write_one(block, image);
    std::memcpy(at, image, block_bytes_);
    const std::size_t place = index_of(block) - 1;
    lines_[place] = lines_of(data_bytes);
    if (!changed_[place]) {
        changed_[place] = 1;
        dirty_.push_back(block);
    }
    return 0;
}

int ImageCache::write_one(long block, const char* image) {
    long at = block * 512;
    return file_.write_at(at, image, block_bytes_) == static_cast<long>(block_bytes_) ? 0 : -1;
}

int ImageCache::write_back() {
    // In block order; a run of images that lie next to each other in the
    // file goes out in one write.
    std::sort(dirty_.begin(), dirty_.end());
    constexpr std::size_t kRunMax = 128;
    const long step = block_bytes_ >= 512 ? static_cast<long>(block_bytes_ / 512) : 1;
    std::vector<char> run;
    std::vector<long> failed;  // stay changed: written again next time
    int result = 0;
    for (std::size_t i = 0; i < dirty_.size();) {
        std::size_t n = 1;
        while (i + n < dirty_.size() && n < kRunMax && dirty_[i + n] == dirty_[i] + step * static_cast<long>(n))
            ++n;
        run.resize(n * block_bytes_);
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t index = index_of(dirty_[i + k]) - 1;
            std::memcpy(run.data() + k * block_bytes_, image_at(index), block_bytes_);
            changed_[index] = 0;
        }
        long at = dirty_[i] * 512;
        if (file_.write_at(at, run.data(), static_cast<unsigned>(run.size())) != static_cast<long>(run.size())) {
            result = -1;
            for (std::size_t k = 0; k < n; ++k) {
                changed_[index_of(dirty_[i + k]) - 1] = 1;
                failed.push_back(dirty_[i + k]);
            }
        }
        i += n;
    }
    dirty_.swap(failed);
    return result;
}

void ImageCache::clear() {
    where_.clear();
    std::fill(lines_.begin(), lines_.end(), 0);
    used_ = 0;
    dirty_.clear();
    // The file may have grown or shrunk since the layout was chosen.
    choose_layout();
}

void ImageCache::set_limit(std::size_t limit_bytes) {
    const bool follow = limit_bytes == idxkit::cache_follows_file;
    if (write_back()) {
        // Changed images that cannot be written stay, in the memory they
        // are in; the new limit holds once they are gone. (By block number
        // the places stay those of the range.)
        follows_ = follow;
        if (!follow) limit_ = std::max(limit_bytes, used_ * block_bytes_);
        return;
    }
    drop_memory();
    follows_ = follow;
    limit_ = follow ? 0 : limit_bytes;
    clear();
}

}  // namespace idxkit_detail
