// A cache of whole block images below the path cache (see image_cache.h).

#include "image_cache.h"

#include <tarvello/idxkit/file.h>

#include <cstring>

namespace idxkit_detail {

ImageCache::ImageCache(File& file, unsigned block_bytes, std::size_t limit_bytes)
    : file_(file), block_bytes_(block_bytes), limit_(limit_bytes)
{
}

bool ImageCache::get(long block, char* into) const
{
    auto it = where_.find(block);
    if (it == where_.end())
        return false;
    std::memcpy(into, images_.data() + it->second * block_bytes_, block_bytes_);
    return true;
}

// The slot of block, a new one when it has none (fresh = true); null when
// the cache is full or off. A full cache is emptied first (its changed images
// written) when that succeeds.
char* ImageCache::slot(long block, bool& fresh)
{
    auto it = where_.find(block);
    if (it != where_.end()) {
        fresh = false;
        return images_.data() + it->second * block_bytes_;
    }
    std::size_t capacity = limit_ / block_bytes_;
    if (capacity == 0)
        return nullptr;
    if (where_.size() >= capacity) {
        if (write_back())
            return nullptr;
        clear();
    }
    std::size_t index = where_.size();
    if (images_.size() < (index + 1) * block_bytes_) {
        std::size_t grow = images_.size() ? images_.size() : 64 * block_bytes_;
        std::size_t want = images_.size() + grow;
        if (want > capacity * block_bytes_)
            want = capacity * block_bytes_;
        images_.resize(want);
        is_dirty_.resize(want / block_bytes_);
    }
    where_.emplace(block, index);
    is_dirty_[index] = 0;
    fresh = true;
    return images_.data() + index * block_bytes_;
}

void ImageCache::put_clean(long block, const char* image)
{
    bool fresh;
    char* at = slot(block, fresh);
    if (!at)
        return;
    // A changed image held here is newer than the file: keep it.
    if (!fresh && is_dirty_[where_[block]])
        return;
    std::memcpy(at, image, block_bytes_);
}

int ImageCache::put_dirty(long block, const char* image)
{
    bool fresh;
    char* at = slot(block, fresh);
    if (!at)
        return write_one(block, image);
    std::memcpy(at, image, block_bytes_);
    std::size_t index = where_[block];
    if (!is_dirty_[index]) {
        is_dirty_[index] = 1;
        dirty_.push_back(block);
    }
    return 0;
}

int ImageCache::write_one(long block, const char* image)
{
    long at = block * 512;
    return file_.write_at(at, image, block_bytes_) == static_cast<long>(block_bytes_) ? 0 : -1;
}

int ImageCache::write_back()
{
    int result = 0;
    for (long block : dirty_) {
        std::size_t index = where_[block];
        if (write_one(block, images_.data() + index * block_bytes_))
            result = -1;
        is_dirty_[index] = 0;
    }
    dirty_.clear();
    return result;
}

void ImageCache::clear()
{
    where_.clear();
    dirty_.clear();
}

void ImageCache::set_limit(std::size_t limit_bytes)
{
    write_back();
    clear();
    images_.clear();
    images_.shrink_to_fit();
    is_dirty_.clear();
    limit_ = limit_bytes;
}

} // namespace idxkit_detail
