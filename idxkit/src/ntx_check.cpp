// The whole-file NTX check: reads the file into memory and walks the tree
// and the free chain with its own decoding of pages.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ntx_check.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace {

// Also the size of the header, so no tree or free page starts below this offset.
constexpr long kPage = 1024;
// Pages start on 512-byte boundaries (child offsets are multiples of this).
constexpr long kPageAlignment = 512;

// The numbers at a file offset of the image.
int u16(const std::vector<unsigned char>& f, long at) {
    // No bounds test here or in the two readers below: callers first establish that the offset
    // lies in the image.
    return idxkit::le::u16(f.data() + at);
}

int s16(const std::vector<unsigned char>& f, long at) {
    return idxkit::le::i16(f.data() + at);
}

long s32(const std::vector<unsigned char>& f, long at) {
    return idxkit::le::i32(f.data() + at);
}

// State of one check. enter() validates a page and stacks it, run() visits stacked pages in key
// order, and entry() compares each key with the one before. last_key and last_rec carry over from
// page to page, so order is also tested between a branch entry and its neighbours in the leaves.
struct Walk {
    const std::vector<unsigned char>& f;
    long size;
    int key_len, item_size, keys_max, unique;
    std::set<long> seen;
    std::string fault;
    NtxCheckStats stats;
    std::vector<unsigned char> last_key;
    long last_rec = 0;
    bool have_last = false;
    int leaf_depth = -1;

    // Keeps the first fault only, and returns false so that a caller can pass the failure straight
    // on.
    bool fail(const std::string& what, long at) {
        if (fault.empty()) fault = what + " (page at offset " + std::to_string(at) + ")";
        return false;
    }

    // The whole page must fit: in a file of 3072 bytes, offset 2048 passes, but 2560 fails because
    // it would end at 3584.
    bool page_ok(long at) const { return at >= kPage && at % kPageAlignment == 0 && at + kPage <= size; }

    // Relies on enter() having checked the item's offset. Record numbers must rise strictly within
    // equal keys, so a repeated pair is a fault too.
    bool entry(long pg, long item) {
        const unsigned char* k = f.data() + item + 8;
        const long rec = s32(f, item + 4);
        ++stats.entries;
        if (have_last) {
            const int c = std::memcmp(last_key.data(), k, static_cast<size_t>(key_len));
            if (c > 0) return fail("keys out of order", pg);
            if (c == 0 && unique) return fail("equal keys in a unique index", pg);
            if (c == 0 && rec <= last_rec) return fail("equal keys not in ascending record order", pg);
        }
        last_key.assign(k, k + key_len);
        last_rec = rec;
        have_last = true;
        return true;
    }

    // Depth-first walk in key order, with an explicit stack.
    bool run(long root) {
        struct Frame {
            long at;
            int pos;
            int depth;
        };
        std::vector<Frame> stack;
        if (!enter(root, 1, stack)) return false;
        while (!stack.empty()) {
            Frame& fr = stack.back();
            const int n = u16(f, fr.at);
            const bool leaf = s32(f, fr.at + u16(f, fr.at + 2)) == 0;
            if (leaf) {
                for (int i = 0; i < n; ++i)
                    if (!entry(fr.at, fr.at + u16(f, fr.at + 2 + 2 * i))) return false;
                stack.pop_back();
                continue;
            }
            // Position pos: first the child, then (below n) the entry.
            if (fr.pos > n) {
                stack.pop_back();
                continue;
            }
            // With n = 2 the visits run child 0, entry 0, child 1, entry 1, child 2; then pos is 3
            // and the frame is popped.
            const long item = fr.at + u16(f, fr.at + 2 + 2 * fr.pos);
            // Everything needed from fr is copied before enter(), whose push_back may reallocate
            // the stack and leave fr dangling. Advancing pos now makes the next visit continue
            // with the following child.
            const int pos = fr.pos++;
            const int depth = fr.depth;
            const long at = fr.at;
            if (pos > 0 && !entry(at, at + u16(f, at + 2 + 2 * (pos - 1)))) return false;
            if (!enter(s32(f, item), depth + 1, stack)) return false;
        }
        return true;
    }

    // The order of the tests matters: the page must lie in the file before its count is read, and
    // the offsets must be in range before an item is read through them. Recording the page in seen
    // also ends the walk on a cycle of child links.
    template <class Stack>
    bool enter(long at, int depth, Stack& stack) {
        if (!page_ok(at)) return fail("child offset " + std::to_string(at) + " is no page of the file", at);
        if (!seen.insert(at).second) return fail("page reached twice", at);
        ++stats.tree_pages;
        const int n = u16(f, at);
        if (n > keys_max) return fail("key count " + std::to_string(n) + " above keys_max", at);
        const int table_end = 2 + 2 * (keys_max + 1);
        // Every offset, the unused ones too (insertions take them), lies in
        // the slot area; the used ones name distinct slots.
        for (int i = 0; i <= keys_max; ++i) {
            // With keys_max 50 and item_size 18 the table ends at 104, so offsets from 104 to 1006
            // pass.
            const int off = u16(f, at + 2 + 2 * i);
            if (off < table_end || off + item_size > kPage)
                return fail("item offset " + std::to_string(off) + " outside the slot area", at);
        }
        const bool leaf = s32(f, at + u16(f, at + 2)) == 0;
        const int used = leaf ? n : n + 1;
        std::set<int> slots;
        for (int i = 0; i < used; ++i)
            if (!slots.insert(u16(f, at + 2 + 2 * i)).second) return fail("two positions share one item slot", at);
        // An empty root leaf is accepted: it is an index without entries.
        if (leaf && n == 0 && depth > 1) return fail("empty leaf below the root", at);
        if (!leaf && n == 0) return fail("branch page without entries", at);
        if (leaf) {
            // Releasing an emptied leaf lifts its sibling into the parent's
            // place, so leaves may sit at different depths.
            if (leaf_depth < 0 || depth < stats.min_depth) stats.min_depth = depth;
            // Must follow the min_depth test, which takes a negative leaf_depth to mean that no
            // leaf has been met yet.
            if (depth > leaf_depth) leaf_depth = depth;
        } else {
            // A zero child at position 0 would have made this a leaf, so this finds zeros at the
            // later positions.
            for (int i = 0; i <= n; ++i)
                if (s32(f, at + u16(f, at + 2 + 2 * i)) == 0) return fail("branch page with a missing child", at);
        }
        stack.push_back({at, 0, depth});
        return true;
    }
};

}  // namespace

int ntx_check(const char* file_name, std::string& fault, NtxCheckStats* stats) {
    fault.clear();
    std::ifstream in(file_name, std::ios::binary);
    if (!in) return -1;
    std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return -1;
    if (f.size() < static_cast<size_t>(kPage)) {
        fault = "file shorter than its header";
        return 1;
    }
    const int sig = s16(f, 0);
    const long root = s32(f, 4);
    const long free_head = s32(f, 8);
    const int item_size = s16(f, 12), key_len = s16(f, 14), keys_max = s16(f, 18), half = s16(f, 20);
    if ((sig & ~1) != 6 && (sig & ~1) != 262)
        fault = "signature " + std::to_string(sig) + " is none of 6, 262 and (conditional) 7, 263";
    else if (key_len < 1 || key_len > 338)
        fault = "key length " + std::to_string(key_len) + " outside 1 to 338";
    else if (item_size != key_len + 8)
        fault = "item size is not key length + 8";
    else if (half <= 0 || keys_max != 2 * half)
        fault = "keys_max is not twice a positive half_page";
    else if (2 + 2 * (keys_max + 1) + item_size > kPage)
        fault = "a page cannot hold keys_max + 1 offsets and an item";
    if (!fault.empty()) return 1;

    Walk w{f, static_cast<long>(f.size()), key_len, item_size, keys_max, u16(f, 278) != 0, {}, {}, {}, {}, 0, false,
           -1};
    w.stats.key_len = key_len;
    w.stats.keys_max = keys_max;
    w.stats.unique = w.unique;
    bool ok = w.run(root);
    std::set<long> free_seen;
    if (ok) {
        long at = free_head;
        while (at != 0) {
            if (!w.page_ok(at)) {
                ok = w.fail("free chain link " + std::to_string(at) + " is no page of the file", at);
                break;
            }
            if (w.seen.count(at)) {
                ok = w.fail("page both free and in the tree", at);
                break;
            }
            if (!free_seen.insert(at).second) {
                ok = w.fail("free chain reaches a page twice", at);
                break;
            }
            ++w.stats.free_pages;
            // The link: the child of the item that table entry 0 names
            // (Clipper, Visual Objects, Harbour), else the first 4 bytes
            // (earlier files of this library), whichever names a page.
            const int count = u16(f, at), first = u16(f, at + 2);
            long next = -1;
            if (count <= keys_max && first >= 2 + 2 * (keys_max + 1) && first + 4 <= kPage) {
                next = s32(f, at + first);
                if (next != 0 && !w.page_ok(next)) next = -1;
            }
            at = next >= 0 ? next : s32(f, at);
        }
    }
    w.stats.depth = w.leaf_depth;
    w.stats.lost_pages = static_cast<long>(f.size()) / kPage - 1 - w.stats.tree_pages - w.stats.free_pages;
    // A page that left the tree without joining the free chain is the trace
    // of a change that was lost half made.
    if (ok && w.stats.lost_pages > 0) {
        long at = kPage;
        while (at + kPage <= static_cast<long>(f.size()) && (w.seen.count(at) || free_seen.count(at)))
            at += kPage;
        ok = w.fail(std::to_string(w.stats.lost_pages) + " pages neither in the tree nor free", at);
    }
    if (stats) *stats = w.stats;
    if (!ok) {
        fault = w.fault;
        return 1;
    }
    return 0;
}
