// A cache of whole block images below the path cache (see image_cache.h).

#include "image_cache.h"

#include <tarvello/idxkit/file.h>

#include <algorithm>
#include <cstring>

namespace idxkit_detail {

ImageCache::ImageCache(File& file, unsigned block_bytes, std::size_t limit_bytes)
    : file_(file), block_bytes_(block_bytes), limit_(limit_bytes)
{
}

bool ImageCache::get(long block, char* into) const
{
    std::size_t at = index_of(block);
    if (at == 0)
        return false;
    std::memcpy(into, images_.data() + (at - 1) * block_bytes_, block_bytes_);
    return true;
}

// The slot of block, a new one when it has none (fresh = true); null when
// the cache is full or off. A full cache is emptied first (its changed images
// written) when that succeeds.
char* ImageCache::slot(long block, bool& fresh)
{
    std::size_t at = index_of(block);
    if (at) {
        fresh = false;
        return images_.data() + (at - 1) * block_bytes_;
    }
    std::size_t capacity = limit_ / block_bytes_;
    if (capacity == 0 || block <= 0 || block > INT32_MAX / 512)
        return nullptr;
    if (used_ >= capacity) {
        if (write_back())
            return nullptr;
        clear();
    }
    std::size_t index = used_;
    if (images_.size() < (index + 1) * block_bytes_) {
        std::size_t grow = images_.size() ? images_.size() : 64 * block_bytes_;
        std::size_t want = images_.size() + grow;
        if (want > capacity * block_bytes_)
            want = capacity * block_bytes_;
        images_.resize(want);
        is_dirty_.resize(want / block_bytes_);
    }
    if (where_.size() <= static_cast<std::size_t>(block))
        where_.resize(std::max(static_cast<std::size_t>(block) + 1, where_.size() * 2), 0);
    where_[static_cast<std::size_t>(block)] = static_cast<uint32_t>(index + 1);
    ++used_;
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
    if (!fresh && is_dirty_[index_of(block) - 1])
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
    std::size_t index = index_of(block) - 1;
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
    // In block order; a run of images that lie next to each other in the
    // file goes out in one write.
    std::sort(dirty_.begin(), dirty_.end());
    constexpr std::size_t run_max = 128;
    const long step = block_bytes_ >= 512 ? static_cast<long>(block_bytes_ / 512) : 1;
    std::vector<char> run;
    std::vector<long> failed;  // stay changed: written again next time
    int result = 0;
    for (std::size_t i = 0; i < dirty_.size();) {
        std::size_t n = 1;
        while (i + n < dirty_.size() && n < run_max && dirty_[i + n] == dirty_[i] + step * static_cast<long>(n))
            ++n;
        run.resize(n * block_bytes_);
        for (std::size_t k = 0; k < n; ++k) {
            std::size_t index = index_of(dirty_[i + k]) - 1;
            std::memcpy(run.data() + k * block_bytes_, images_.data() + index * block_bytes_, block_bytes_);
            is_dirty_[index] = 0;
        }
        long at = dirty_[i] * 512;
        if (file_.write_at(at, run.data(), static_cast<unsigned>(run.size())) != static_cast<long>(run.size())) {
            result = -1;
            for (std::size_t k = 0; k < n; ++k) {
                is_dirty_[index_of(dirty_[i + k]) - 1] = 1;
                failed.push_back(dirty_[i + k]);
            }
        }
        i += n;
    }
    dirty_.swap(failed);
    return result;
}

void ImageCache::clear()
{
    where_.clear();
    used_ = 0;
    dirty_.clear();
}

void ImageCache::set_limit(std::size_t limit_bytes)
{
    if (write_back()) {
        // Changed images that cannot be written stay; the new limit holds
        // once they are gone.
        limit_ = std::max(limit_bytes, used_ * block_bytes_);
        return;
    }
    clear();
    images_.clear();
    images_.shrink_to_fit();
    is_dirty_.clear();
    limit_ = limit_bytes;
}

} // namespace idxkit_detail
