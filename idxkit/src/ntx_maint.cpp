// NTX maintenance: adding with median promotion, removing with successor
// replacement, and the chain of free pages that released pages join and
// new pages come from.
//
// Every change happens in the cached pages of the path (and of `saved`,
// where the right halves of splits wait) and reaches the file when they are
// flushed; the header (free_page, root, the counter) is written when the
// lock is released. Splits keep all leaves at one depth. Releasing an
// emptied leaf lifts its sibling into the place of a parent with one key,
// so after removals leaves may sit at different depths; every page stays
// reachable once and the order of the entries holds. The pages of a split
// or a release reach the file together at the unlock, through the file's
// journal (file.h); with the journal off, a failure in the middle of them
// can leave the tree inconsistent, and the checker says where.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ntx.h>

#include "btree_path.h"
#include "full_key.h"
#include "image_cache.h"
#include "ntx_geometry.h"

#include <cstring>
#include <new>

using namespace idxkit_detail;
namespace le = idxkit::le;
namespace result = idxkit::result;

namespace {

// Longest key the format allows, plus the record number in front of it.
constexpr int kKeyRoom = 4 + 338;

// Descends from the current position to a leaf (nothing to do at a leaf):
// each page entered stands at its first position, or with at_end behind its
// last entry. 0, or -1 on a failure.
int descend_to_leaf(NtxTag& t, bool at_end) {
    for (;;) {
        const int d = t.down();
        if (d != 0) return d < 0 ? -1 : 0;
        if (at_end) {
            NtxBlock* b = t.block();
            b->key_on = static_cast<short>(b->n());
        }
    }
}

}  // namespace

int NtxTag::go(const Str& key, long recno) {
    const FullKey full(key, key_len);
    return cursor_go<NtxBlock>(*this, full.str, recno);
}

// Puts (key, recno) at b's key_on; in a branch page the entry that led to
// the page split below (left) now leads to its new right page.
void NtxTag::place(NtxBlock& b, const char* key, long recno, long left, long right) {
    if (b.leaf()) {
        b.insert(key, recno, 0);
    } else if (b.n() == 0) {
        b.insert(key, recno, left);
        b.set_child(1, right * NtxBlock::block_unit);
    } else {
        b.set_child(b.key_on, right * NtxBlock::block_unit);
        b.insert(key, recno, left);
    }
}

int NtxTag::add(const Str& key_in, long recno) {
    const FullKey key(key_in, key_len);
    const int r = go(key.str, recno);
    if (r < 0) return result::kFailed;
    if (r == result::kOnPair) return result::kPairPresent;
    if (unique && r == result::kKeyElsewhere) return result::unique_key_present(idxkit::IndexFormat::kNtx);
    version = static_cast<short>(index->version_seen + 1);

    // Insertion starts in a leaf: before a branch entry means at the end of
    // the rightmost leaf of its left subtree.
    if (descend_to_leaf(*this, true) != 0) return -1;

    char k[kKeyRoom];
    std::memcpy(k, key.bytes, static_cast<std::size_t>(key_len));
    long rec = recno, left = 0, right = 0;
    for (;;) {
        NtxBlock* cur = block();
        if (cur == nullptr) {
            const long nb = extend();
            if (nb < 0) return static_cast<int>(nb);
            NtxBlock* b = new_block(nb);
            if (b == nullptr) return -1;
            b->init_page();
            blocks.add(b);
            b->insert(k, rec, left);
            b->append(right);
            root = nb * NtxBlock::block_unit;
            header_changed = 1;
            return 0;
        }
        if (cur->room()) {
            place(*cur, k, rec, left, right);
            return 0;
        }
        blocks.remove(cur);
        NtxBlock* s = split(*cur);
        if (s == nullptr) {
            cur->flush();
            release_block(cur);
            return -1;
        }
        const int branch = !cur->leaf();
        if (cur->key_on < cur->n() + branch)
            place(*cur, k, rec, left, right);
        else
            place(*s, k, rec, left, right);

        // The median moves up: record number and key.
        char median[kKeyRoom];
        if (!branch) {
            NtxBlock* from = s;
            if (s->n() == 1) {
                from = cur;
                cur->key_on = static_cast<short>(cur->n() - 1);
            } else {
                s->key_on = 0;
            }
            std::memcpy(median, from->key(from->key_on) + 4, static_cast<std::size_t>(key_len) + 4);
            from->remove();
        } else {
            if (s->n() == 0) {
                // The right page would keep only its one child: cur's last
                // entry (with the child before it) moves over, so that both
                // pages keep an entry and every leaf stays at one depth.
                char moved[kKeyRoom];
                const int last = cur->n();
                std::memcpy(moved, cur->key(last) + 4, static_cast<std::size_t>(key_len) + 4);
                const long moved_child = cur->child(last) / NtxBlock::block_unit;
                const long only_child = s->child(0) / NtxBlock::block_unit;
                s->key_on = 0;
                place(*s, moved + 4, le::i32(moved), moved_child, only_child);
                cur->set_n(last - 1);
                cur->changed_flag = 1;
            }
            std::memcpy(median, cur->key(cur->n()) + 4, static_cast<std::size_t>(key_len) + 4);
        }
        saved.add(s);
        right = s->file_block;
        left = cur->file_block;
        const int flushed = cur->flush();
        release_block(cur);
        if (flushed != 0) return -1;
        rec = le::i32(reinterpret_cast<unsigned char*>(median));
        std::memcpy(k, median + 4, static_cast<std::size_t>(key_len));
    }
}

NtxBlock* NtxTag::split(NtxBlock& full) {
    const long nb = extend();
    if (nb < 0) return nullptr;
    NtxBlock* s = new_block(nb);
    if (s == nullptr) return nullptr;
    // The new page takes a copy of every slot; the offset tables decide
    // which of them each page uses.
    std::memcpy(s->image, full.image, NtxBlock::page_size);
    s->first_slot = s->image + ntx_slot_base(keys_max);
    full.changed_flag = 1;
    s->changed_flag = 1;

    const int branch = !full.leaf();
    const int n = full.n();
    const int s_n = n / 2;
    const int full_n = n - s_n;
    // s lists full's upper positions (behind the median in a branch page),
    // then full's kept positions, then the rest, so that its table stays a
    // permutation of the slots.
    unsigned char listed[NtxBlock::page_size / 2] = {};
    int j = 0;
    const int from = full_n + branch;
    for (int i = 0; i < s_n; ++i) {
        s->set_offset(j++, full.offset(from + i));
        listed[from + i] = 1;
    }
    for (int i = 0; i < full_n + branch; ++i) {
        s->set_offset(j++, full.offset(i));
        listed[i] = 1;
    }
    for (int i = 0; i <= keys_max && j <= keys_max; ++i)
        if (!listed[i]) s->set_offset(j++, full.offset(i));
    s->set_n(s_n - branch);
    full.set_n(full_n);
    const int on = full.key_on - full_n - branch;
    s->key_on = static_cast<short>(on > 0 ? on : 0);
    return s;
}

int NtxTag::remove(const Str& key_in, long recno) {
    const FullKey key(key_in, key_len);
    const int r = go(key.str, recno);
    if (r < 0) return r;
    if (r != result::kOnPair) return result::kPairAbsent;
    return remove();
}

int NtxTag::remove() {
    NtxBlock* b = block();
    if (b == nullptr || b->key_on < 0 || b->key_on >= b->n()) return -1;
    version = static_cast<short>(index->version_seen + 1);
    if (!b->leaf()) {
        // A branch entry gives way to its successor, the first entry of the
        // leftmost leaf of the subtree behind it.
        const int at = b->key_on;
        ++b->key_on;
        if (descend_to_leaf(*this, false) != 0) return -1;
        NtxBlock* leaf = block();
        leaf->key_on = 0;
        if (leaf->n() == 0) return -1;
        b->own();
        std::memcpy(b->key(at) + 4, leaf->key(0) + 4, static_cast<std::size_t>(key_len) + 4);
        b->changed_flag = 1;
        leaf->remove();
    } else {
        b->remove();
    }
    if (block()->n() == 0) return release_leaf();
    return 0;
}

// The current leaf is empty: the root stays as an empty page; any other
// leaf goes to the free chain, its parent's separator comes out and is
// added again.
int NtxTag::release_leaf() {
    NtxBlock* gone = block();
    NtxBlock* parent = nullptr;
    for (;;) {
        if (blocks.first() == gone) {
            gone->init_page();
            return 0;
        }
        blocks.remove(gone);
        const long page = gone->file_block;
        release_block(gone);
        if (shrink(page) != 0) return -1;
        parent = block();
        if (parent->n() > 0) break;
        gone = parent;  // a branch page left without any child
    }
    const int rightmost = parent->key_on >= parent->n();
    const int sep = rightmost ? parent->n() - 1 : parent->key_on;
    char entry[kKeyRoom];
    std::memcpy(entry, parent->key(sep) + 4, static_cast<std::size_t>(key_len) + 4);
    if (parent->n() == 1) {
        const long remaining = parent->child(rightmost ? 0 : 1);
        blocks.remove(parent);
        const long page = parent->file_block;
        release_block(parent);
        if (NtxBlock* g = block()) {
            g->set_child(g->key_on, remaining);
        } else {
            root = remaining;
            header_changed = 1;
        }
        if (shrink(page) != 0) return -1;
    } else {
        parent->key_on = static_cast<short>(rightmost ? parent->n() : parent->key_on);
        parent->remove();
    }
    StrSpan key(entry + 4, static_cast<unsigned>(key_len));
    return add(key, le::i32(reinterpret_cast<unsigned char*>(entry))) == 0 ? 0 : -1;
}

int NtxTag::shrink(long block_number) {
    // The layout of a free page that Clipper, Visual Objects and Harbour
    // read: an empty page whose item 0 carries the link in its child.
    unsigned char image[NtxBlock::page_size] = {};
    const int base = ntx_slot_base(keys_max);
    for (int i = 0; i <= keys_max; ++i)
        le::put16(image + 2 + 2 * i, base + i * item_size);
    le::put32(image + base, free_page);
    StrSpan piece(reinterpret_cast<const char*>(image), NtxBlock::page_size);
    if (file.write(block_number * NtxBlock::block_unit, piece) != 0) return -1;
    // A cached image of the page must not write its old content back.
    if (cache && cache->peek(block_number) && cache->put_dirty(block_number, reinterpret_cast<const char*>(image)) != 0)
        return -1;
    free_page = block_number * NtxBlock::block_unit;
    return 0;
}

long NtxTag::free_link(const unsigned char* page) const {
    auto link_ok = [this](long link) { return link == 0 || page_offset_ok(link); };
    const int count = le::u16(page);
    const int first = le::u16(page + 2);
    if (count <= keys_max && first >= 2 + 2 * (keys_max + 1) && first + 4 <= NtxBlock::page_size) {
        const long link = le::i32(page + first);
        if (link_ok(link)) return link;
    }
    const long link = le::i32(page);
    return link_ok(link) ? link : -1;
}

// The link of the free page at file offset `at` (the cached image when
// there is one): the next free page, 0 at the end, -1 when the page holds
// no link or cannot be read.
long NtxTag::read_free_link(long at) {
    if (!page_offset_ok(at)) return -1;
    if (const char* held = cache ? cache->peek(at / NtxBlock::block_unit) : nullptr)
        return free_link(reinterpret_cast<const unsigned char*>(held));
    unsigned char image[NtxBlock::page_size];
    StrMax piece(reinterpret_cast<char*>(image), NtxBlock::page_size);
    if (file.read(at, piece) != 0) return -1;
    return free_link(image);
}

// Walks the free chain once per lock before the first page is taken from
// it: each link must be a page inside the file, and the chain must end.
int NtxTag::check_free_chain() {
    long at = free_page;
    long steps = 0;
    const long pages = file_size_ / NtxBlock::page_size;
    while (at != 0 && at < file_size_) {
        if (!page_offset_ok(at) || ++steps > pages) return -1;
        at = read_free_link(at);
        if (at < 0) return -1;
    }
    return 0;
}

long NtxTag::extend() {
    if (free_page != 0) {
        if (!chain_checked_) {
            if (check_free_chain() != 0) return -1;
            chain_checked_ = 1;
        }
        const long head = free_page;
        if (head < file_size_) {
            const long next = read_free_link(head);
            if (next < 0) return -1;
            free_page = next;
            return head / NtxBlock::block_unit;
        }
        free_page = 0;
    }
    const long at = (file_size_ + NtxBlock::page_size - 1) / NtxBlock::page_size * NtxBlock::page_size;
    if (file.set_file_len(at + NtxBlock::page_size) != 0) return -1;
    file_size_ = at + NtxBlock::page_size;
    return at / NtxBlock::block_unit;
}
