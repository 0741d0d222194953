// Cursor moves over a B+ tree of cached blocks (NDX and MDX tags).
//
// In a B+ tree every record sits in a leaf; a branch block holds n keyed
// entries and one more position n that carries only the rightmost child;
// the key of a branch entry is the greatest key of its child's subtree. The
// cursor is the path of block_cache.h: the current leaf is the last block of
// `blocks`, its key_on the current entry (key_on = n in a leaf is the end
// position behind its last entry).
//
// Contract, in addition to block_cache.h:
//   B: int lastpos() const (n - 1 in a leaf, n in a branch);
//      const char* key_data(int i) const (key bytes of entry i);
//      long recno() const (record number of entry key_on).
//   T: int lock() (0, or the nonzero lock result, which is passed on);
//      int (*compare)(const void* entry_key, const void* text, size_t length);
//      int key_length() const (key bytes per entry);
//      long skip(long) and int seek(Str&) and long recno() of the tag itself
//      (cursor_go uses the tag's own operations).
// Results follow the index classes: 0 success, -1 failure, seek 0 found and
// 2 not found, skip the number of entries moved (-n on failure).
#pragma once

#include "block_cache.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/results.h>
#include <tarvello/idxkit/str.h>

namespace idxkit_detail {

// Byte-wise comparison of unsigned bytes, as memcmp: negative, 0 or
// positive. Inline, eight bytes at a time.
inline int bytewise_compare_inline(const void* a, const void* b, size_t n) {
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    for (; n >= 8; n -= 8, x += 8, y += 8) {
        uint64_t u, v;
        std::memcpy(&u, x, 8);
        std::memcpy(&v, y, 8);
        if (u != v) {
            u = __builtin_bswap64(u);
            v = __builtin_bswap64(v);
            return u < v ? -1 : 1;
        }
    }
    for (; n > 0; --n, ++x, ++y)
        if (*x != *y) return *x < *y ? -1 : 1;
    return 0;
}

// The same for a tag's `compare` member: bplus_seek sees this address and
// then compares inline. (Where the address differs, e.g. in another
// module, the comparison is the same through the pointer.)
inline int bytewise_compare(const void* a, const void* b, size_t n) {
    return bytewise_compare_inline(a, b, n);
}

// Binary search of one block for the first entry whose first m key bytes
// are not less than s: key_on = that entry (n when none); 0 when equal, 2
// otherwise.
template <class B, class Compare>
inline int block_seek(B& b, Compare compare, const char* s, size_t m) {
    int n = b.n();
    if (n == 0) {
        b.key_on = 0;
        return idxkit::result::kNotFound;
    }
    int lo = -1, hi = n, e = 1;
    while (lo < hi - 1) {
        int mid = (lo + hi) / 2;
        int r = compare(b.key_data(mid), s, m);
        if (r >= 0) {
            hi = mid;
            e = r;
        } else {
            lo = mid;
        }
    }
    b.key_on = static_cast<short>(hi);
    return e == 0 ? idxkit::result::kFound : idxkit::result::kNotFound;
}

// block_seek for the byte-wise order, without a branch on each comparison's
// outcome: random keys make those branches unpredictable, and a block is
// searched on every level of every lookup. A key of 8 bytes and more is
// compared first by its first 8 bytes as one big-endian number, read once
// for the sought key; only entries whose first 8 bytes are equal compare
// the rest. The same answer as block_seek: key_on = the first entry whose
// first m key bytes are not less than s (n when none); 0 when that entry
// equals s, 2 otherwise.
template <class B>
inline int bytewise_block_seek(B& b, const char* s, size_t m) {
    const int n = b.n();
    if (n == 0) {
        b.key_on = 0;
        return idxkit::result::kNotFound;
    }
    int base = 0, len = n;
    if (m >= 8) {
        const uint64_t head = idxkit::le::u64_be(s);
        // Keys of up to 16 bytes whose first 8 are equal (names of one
        // family, blank padding, a repeated key) compare their last 8 bytes
        // as one number too: bytes 8 to m - 1 decide, the rest is equal.
        const uint64_t tail = idxkit::le::u64_be(s + m - 8);
        auto less = [&](int i) {
            const char* k = b.key_data(i);
            const uint64_t h = idxkit::le::u64_be(k);
            if (h != head) return h < head;
            if (m <= 16) return idxkit::le::u64_be(k + m - 8) < tail;
            return bytewise_compare_inline(k + 8, s + 8, m - 8) < 0;
        };
        while (len > 1) {
            const int half = len / 2;
            base += less(base + half - 1) ? half : 0;
            len -= half;
        }
    } else {
        while (len > 1) {
            const int half = len / 2;
            base += bytewise_compare_inline(b.key_data(base + half - 1), s, m) < 0 ? half : 0;
            len -= half;
        }
    }
    const int r = bytewise_compare_inline(b.key_data(base), s, m);
    if (r >= 0) {
        b.key_on = static_cast<short>(base);
        return r == 0 ? idxkit::result::kFound : idxkit::result::kNotFound;
    }
    const int at = base + 1;
    b.key_on = static_cast<short>(at);
    return at < n && bytewise_compare_inline(b.key_data(at), s, m) == 0 ? idxkit::result::kFound
                                                                        : idxkit::result::kNotFound;
}

// Moves key_on by up to d within the block (forward to the last position of
// a branch or the last entry of a leaf; backward to position 0); answers the
// amount moved.
template <class B>
inline long block_skip(B& b, long d) {
    long room;
    if (d > 0) {
        room = b.n() - b.key_on - (b.leaf() ? 1 : 0);
        if (room < 0) room = 0;
        d = std::min(d, room);
    } else {
        room = -b.key_on;
        d = std::max(d, room);
    }
    b.key_on = static_cast<short>(b.key_on + d);
    return d;
}

// Puts key_on of a block just entered from above at its end (for a backward
// move): n in a branch, n - 1 in a leaf (0 in an empty leaf).
template <class B>
inline void block_to_end(B& b) {
    int n = b.n();
    b.key_on = static_cast<short>(b.leaf() ? (n > 0 ? n - 1 : 0) : n);
}

template <class B, class T>
int bplus_position_set(T& t, double x);

// The first entry: the entry at fraction 0 (every block on the way down
// entered at its first position).
template <class B, class T>
int bplus_top(T& t) {
    return bplus_position_set<B>(t, 0.0);
}

template <class B, class T>
int bplus_bottom(T& t) {
    if (int r = t.lock()) return r;
    if (path_up_to_root<B>(t)) return -1;
    for (;;) {
        B* b = path_current<B>(t);
        block_to_end(*b);
        if (b->leaf()) return 0;
        if (path_down<B>(t) < 0) return -1;
    }
}

template <class B, class T>
int bplus_seek(T& t, const Str& key) {
    if (int r = t.lock()) return r;
    PathRestart<B, T> descent(t);
    if (descent.root()) return -1;
    size_t m = std::min<size_t>(key.len(), static_cast<size_t>(t.key_length()));
    const char* s = key.ptr();
    const bool bytewise = t.compare == &bytewise_compare;
    for (;;) {
        B* b = path_current<B>(t);
        int r = bytewise ? bytewise_block_seek(*b, s, m) : block_seek(*b, t.compare, s, m);
        if (b->leaf()) return r;
        if (descent.down() < 0) return -1;
    }
}

template <class B, class T>
long bplus_skip(T& t, long n) {
    if (int r = t.lock()) return r;
    long remaining = n;
    long dir = n < 0 ? -1 : 1;
    if (!path_current<B>(t) && bplus_top<B>(t)) return -n;
    for (;;) {
        // Descend to a leaf; backwards every block entered starts at its end.
        for (;;) {
            int d = path_down<B>(t);
            if (d < 0) return -n;
            if (d == 1) break;
            if (dir < 0) block_to_end(*path_current<B>(t));
        }
        remaining -= block_skip(*path_current<B>(t), remaining);
        if (remaining == 0) return n;
        // Climb until a parent can move one step in the direction.
        for (;;) {
            B* b = path_current<B>(t);
            if (path_is_root(t, b)) {
                int r = n > 0 ? bplus_bottom<B>(t) : bplus_top<B>(t);
                if (r) return -n;
                return n - remaining;
            }
            path_up<B>(t);
            if (block_skip(*path_current<B>(t), dir) != 0) {
                remaining -= dir;
                break;
            }
        }
    }
}

template <class B, class T>
int bplus_position_set(T& t, double x) {
    if (int r = t.lock()) return r;
    if (path_up_to_root<B>(t)) return -1;
    if (!(x >= 0.0)) x = 0.0;
    if (x > 1.0) x = 1.0;
    for (;;) {
        B* b = path_current<B>(t);
        int count = b->n() + (b->leaf() ? 0 : 1);
        double scaled = count * x;
        int k = static_cast<int>(scaled);
        if (k >= count) k = count - 1;
        if (k < 0) k = 0;
        b->key_on = static_cast<short>(k);
        x = scaled - k;
        if (x > 1.0) x = 1.0;
        int d = path_down<B>(t);
        if (d < 0) return -1;
        if (d == 1) return 0;
    }
}

// Finds the exact pair (key of key_length() bytes, recno): 0 the cursor is on
// it; 1 the key exists but not with this record number; 2 the key does not
// exist (both with the cursor where the pair belongs); -1 or the lock
// result on failure. This library keeps equal keys in ascending record
// number, and the pair belongs before the first equal key with a greater
// record number. Files of other programs may hold equal keys in another
// order, so a greater record number does not end the search: the rest of
// the equal keys is looked through, and the cursor goes back to where the
// pair belongs when none matches.
template <class B, class T>
int cursor_go(T& t, const Str& key, long recno) {
    namespace result = idxkit::result;
    // A key that is not there: not_found is key_absent.
    if (int r = t.seek(key)) return r;
    const size_t m = static_cast<size_t>(t.key_length());
    long steps = 0;     // entries behind the first equal key
    long belongs = -1;  // steps to the first greater record number
    for (;;) {
        long here = t.recno();
        if (here == recno) return result::kOnPair;
        if (here > recno && belongs < 0) belongs = steps;
        long moved = t.skip(1);
        if (moved < 0) return -1;
        B* b = path_current<B>(t);
        bool same = moved == 1 && t.compare(b->key_data(b->key_on), key.ptr(), m) == 0;
        if (!same) {
            if (belongs >= 0) break;
            // Behind the last equal key: at the entry that follows, or
            // behind the last entry of the index.
            if (moved == 0) b->key_on = static_cast<short>(b->n());
            return result::kKeyElsewhere;
        }
        ++steps;
    }
    if (t.seek(key) != result::kFound) return -1;
    if (belongs > 0 && t.skip(belongs) != belongs) return -1;
    return result::kKeyElsewhere;
}

// Copies the greatest key of the subtree under block number `block` into
// buffer (key_length() bytes): each block on the way down is the cached
// image when there is one, else it is read from the file; the walk takes the
// last position of each block. 1 when the bytes differ from what buffer
// held, 0 when equal, -1 on a failure (a block that cannot be read or fails
// the checks, an empty leaf, a cycle).
template <class B, class T>
int bplus_last_key(T& t, long block, char* buffer) {
    B* scratch = PathAccess::new_block(t, 0);
    if (!scratch) return -1;
    long seen[kMaxPathDepth];
    int depth = 0;
    int result = -1;
    for (;;) {
        if (block <= 0 || depth >= kMaxPathDepth || std::find(seen, seen + depth, block) != seen + depth) break;
        seen[depth++] = block;
        const B* b = path_find<B>(t, block);
        if (!b) {
            if (PathAccess::read_block(t, *scratch, block)) break;
            b = scratch;
        }
        int last = b->lastpos();
        if (last < 0) break;
        if (b->leaf()) {
            size_t len = static_cast<size_t>(t.key_length());
            const char* k = b->key_data(last);
            result = std::memcmp(buffer, k, len) != 0 ? 1 : 0;
            std::memmove(buffer, k, len);
            break;
        }
        B* from = const_cast<B*>(b);
        short keep = from->key_on;
        from->key_on = static_cast<short>(last);
        int bad = PathAccess::child_target(t, *from, block);
        from->key_on = keep;
        if (bad) break;
    }
    path_release(t, scratch);
    return result;
}

}  // namespace idxkit_detail
