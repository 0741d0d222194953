// The full key of an index entry, as the maintenance calls of the three
// formats take it: exactly key_len bytes, a shorter key padded with blanks
// and a longer one cut, so that no comparison reads past the caller's text.
#pragma once

#include <tarvello/idxkit/str.h>

#include <cstring>

namespace idxkit_detail {

// The longest key of any of the formats (NTX; NDX and MDX keys have up to
// 100 bytes).
constexpr int kLongestKey = 338;

struct FullKey {
    // key_len is the index's, checked at open (1 to kLongestKey).
    FullKey(const Str& key, int key_len)
        : str(bytes, static_cast<unsigned>(key_len < kLongestKey ? key_len : kLongestKey)) {
        const unsigned len = str.len();
        const unsigned n = key.len() < len ? key.len() : len;
        if (n) std::memcpy(bytes, key.ptr(), n);
        std::memset(bytes + n, ' ', len - n);
    }
    FullKey(const FullKey&) = delete;
    FullKey& operator=(const FullKey&) = delete;

    char bytes[kLongestKey];
    StrSpan str;  // the key_len bytes
};

}  // namespace idxkit_detail
