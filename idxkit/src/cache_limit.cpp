// The cap of an image cache that follows its file (cache_limit.h).

#include <tarvello/idxkit/cache_limit.h>

#include <algorithm>

#include <unistd.h>

namespace idxkit {

// Gives one eighth of physical memory, held between 16 MiB and 1 GiB and worked out once per
// process, so 4 GiB yields 512 MiB; when sysconf reports no usable figure, the lower bound is the
// answer.
std::size_t default_cache_cap() {
    static const std::size_t cap = [] {
        constexpr std::size_t kLeast = std::size_t(16) << 20;
        constexpr std::size_t kMost = std::size_t(1) << 30;
        const long pages = ::sysconf(_SC_PHYS_PAGES);
        const long page_bytes = ::sysconf(_SC_PAGESIZE);
        if (pages <= 0 || page_bytes <= 0) return kLeast;
        const std::size_t physical = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page_bytes);
        return std::clamp(physical / 8, kLeast, kMost);
    }();
    return cap;
}

}  // namespace idxkit
