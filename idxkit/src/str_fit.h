// Length changes that take what fits.
#pragma once

#include <tarvello/idxkit/str.h>

namespace idxkit_detail {

// set_len(n); when that is refused and the string can still get longer
// without growing, it takes the greatest length up to n that it can hold
// (a fixed buffer limits a copy or a read to its size). Gives the result of
// set_len(n).
inline int set_len_fit(Str& s, unsigned n) {
    int result = s.set_len(n);
    if (result != 0 && s.len() < n) {
        unsigned room = s.len_max() < n ? s.len_max() : n;
        if (room > s.len()) s.set_len(room);
    }
    return result;
}

}  // namespace idxkit_detail
