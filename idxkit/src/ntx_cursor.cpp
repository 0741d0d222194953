// The NTX cursor: the path cache (down, up, the saved list), and top,
// bottom, seek, skip and position over a B-tree whose branch entries are
// entries too.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ntx.h>

#include "block_cache.h"
#include "btree_path.h"
#include "image_cache.h"
#include "ntx_geometry.h"
#include "tag_cursor_impl.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

using namespace idxkit_detail;

// Moves one cursor through an index tree held as a path of blocks from the root to the current
// page, each block's key_on marking the place in it. Pages come through an image cache, and their
// counts and item offsets are checked before they are used. Seek and skip first take the index
// lock, then lengthen or shorten the path; recno, key and position only read where it ends. As
// branch entries count as entries, the path may end at a branch page as well as at a leaf.
template class TagCursor<NtxTag, NtxBlock>;
namespace le = idxkit::le;

namespace {

constexpr std::size_t kDefaultCacheLimit = idxkit::cache_follows_file;

}  // namespace

NtxTag::NtxTag() : compare(bytewise_compare) {}

// The cache goes last because blocks may still be reading its images in place.
NtxTag::~NtxTag() {
    while (Link* l = blocks.pop())
        delete static_cast<NtxBlock*>(l);
    while (Link* l = saved.pop())
        delete static_cast<NtxBlock*>(l);
    spare_.clear();
    delete cache;
}

void NtxTag::set_cache_limit(std::size_t bytes) {
    if (!cache) {
        // If this allocation fails, cache stays null; read_block copes with that and reads
        // straight from the file.
        cache = new (std::nothrow) ImageCache(file, NtxBlock::page_size, bytes);
        return;
    }
    // The cached images go: blocks that read them in place take copies.
    for (LinkList* list : {&blocks, &saved}) {
        LinkIterator it(*list);
        while (Link* l = it())
            static_cast<NtxBlock*>(l)->own();
    }
    cache->set_limit(bytes);
}

int NtxTag::lock() {
    return index ? index->lock_file() : -1;
}

// The lower bound keeps the header page out, and the upper one leaves room for a whole page.
// Offsets need only be multiples of block_unit, not of page_size. file_size_ is the length noted
// by read_header and extend, so it must follow any growth of the file.
int NtxTag::page_offset_ok(long offset) const {
    return offset >= NtxBlock::page_size && offset % NtxBlock::block_unit == 0 &&
           offset <= file_size_ - NtxBlock::page_size;
}

NtxBlock* NtxTag::new_block(long file_block) {
    // A spare block still carries the state of its former page, so number, flag and position are
    // set anew and it gets an image of its own. The result is null when no memory is left.
    if (NtxBlock* b = spare_.take()) {
        b->file_block = file_block;
        b->changed_flag = 0;
        b->key_on = 0;
        b->own_image(ntx_slot_base(keys_max));
        return b;
    }
    return new (std::nothrow) NtxBlock(*index, file_block);
}

void NtxTag::release_block(NtxBlock* b) {
    b->own_image(0);  // no longer reads a cached image
    spare_.give(b);
}

int NtxTag::root_target(long& target) {
    // unlock sets root to -1, so a value of 0 or below means that it must be fetched again from
    // its four bytes at header offset 4.
    if (root <= 0) {
        unsigned char bytes[4];
        StrMax piece(reinterpret_cast<char*>(bytes), 4);
        if (file.read(header_pos + 4, piece) != 0)
            return note_fault(IndexFault::Kind::io, header_pos, "the header cannot be read");
        root = le::i32(bytes);
    }
    if (!page_offset_ok(root))
        return note_fault(IndexFault::Kind::malformed, root,
                          "root offset " + std::to_string(root) + " is no page of the file");
    target = root / NtxBlock::block_unit;
    return 0;
}

int NtxTag::child_target(NtxBlock& branch, long& target) {
    // A branch page with n entries has n + 1 children, so key_on == n is valid here although no
    // entry stands there.
    if (branch.key_on < 0 || branch.key_on > branch.n()) return -1;
    const long offset = branch.child(branch.key_on);
    if (!page_offset_ok(offset))
        return note_fault(IndexFault::Kind::malformed, offset,
                          "child offset " + std::to_string(offset) + " is no page of the file");
    target = offset / NtxBlock::block_unit;
    return 0;
}

// The page checks of read_block, with what failed recorded.
int NtxTag::page_fails(const NtxBlock& b, int check_offsets) {
    // The count takes 2 bytes and each of the keys_max + 1 offsets 2 more: with keys_max 20 the
    // table ends at 2 + 42 = 44.
    const int table_end = 2 + 2 * (keys_max + 1);
    if (b.n() > keys_max)
        return note_malformed(b.file_block,
                              "key count " + std::to_string(b.n()) + " above keys_max " + std::to_string(keys_max));
    for (int i = 0; i < check_offsets; ++i) {
        const int at = b.offset(i);
        if (at < table_end || at + item_size > NtxBlock::page_size)
            return note_malformed(b.file_block, "item offset " + std::to_string(at) + " outside the slot area");
    }
    return note_malformed(b.file_block, "the page fails its checks");
}

int NtxTag::read_block(NtxBlock& b, long block_number) {
    if (!cache) set_cache_limit(kDefaultCacheLimit);
    b.file_block = block_number;
    b.changed_flag = 0;
    b.key_on = 0;
    const int base = ntx_slot_base(keys_max);
    const int table_end = 2 + 2 * (keys_max + 1);
    auto offset_ok = [&](int at) { return at >= table_end && at + item_size <= NtxBlock::page_size; };
    // The cache holds images that passed the checks below, or that this
    // library made from such images, or (shrink) a free page made here: the
    // image is read where it is, and copied only when it is about to change.
    if (const char* held = cache ? cache->fetch(block_number) : nullptr) {
        b.view(reinterpret_cast<const unsigned char*>(held), base);
        return b.n() <= keys_max && offset_ok(b.offset(0)) ? 0 : page_fails(b, 1);
    }
    char* image = reinterpret_cast<char*>(b.own_image(base));
    const long at = block_number * NtxBlock::block_unit;
    const long got = file.read_at(at, image, NtxBlock::page_size);
    if (got != NtxBlock::page_size)
        return got < 0 ? note_fault(IndexFault::Kind::io, at, "the page cannot be read")
                       : note_fault(IndexFault::Kind::malformed, at, "the page passes the end of the file");
    // Every offset of the table, the unused ones too (insertions take
    // them), must lie in the slot area behind the table.
    if (b.n() > keys_max) return page_fails(b, 0);
    for (int i = 0; i <= keys_max; ++i)
        if (!offset_ok(b.offset(i))) return page_fails(b, keys_max + 1);
    if (cache) {
        // Held with its items together behind the table: a page whose
        // items lie all over it would have all of its lines asked for on
        // every lookup.
        b.compact();
        cache->put_clean(block_number, image, b.data_bytes());
    }
    return 0;
}

int NtxTag::write_root() {
    unsigned char bytes[4];
    le::put32(bytes, root);
    StrSpan piece(reinterpret_cast<const char*>(bytes), 4);
    return file.write(header_pos + 4, piece) != 0 ? -1 : 0;
}

int NtxTag::seek(const Str& key) {
    const int r = lock();
    if (r != 0) return r;
    PathRestart<NtxBlock, NtxTag> descent(*this);
    if (descent.root() != 0) return -1;
    unsigned m = key.len();
    if (m > static_cast<unsigned>(key_len)) m = static_cast<unsigned>(key_len);
    const char* text = key.ptr();
    // Depths (in levels above the current page, plus one) of the branch
    // entry that matched and of the nearest greater branch entry.
    int found = 0, after = 0;
    for (;;) {
        NtxBlock* b = block();
        const int answer =
            compare == &bytewise_compare ? bytewise_block_seek(*b, text, m) : block_seek(*b, compare, text, m);
        if (b->leaf()) {
            if (answer == idxkit::result::kNotFound && after > 0 && b->key_on == b->n())
                for (int i = 0; i < after - 1; ++i)
                    up();
            if (answer == idxkit::result::kFound || found == 0) return answer;
            for (int i = 0; i < found - 1; ++i)
                up();
            return idxkit::result::kFound;
        }
        if (answer == idxkit::result::kFound) {
            found = 1;
            after = 0;
        } else if (found == 0 && b->key_on < b->n()) {
            after = 1;
        }
        if (descent.down() < 0) return -1;
        if (found) ++found;
        if (after) ++after;
    }
}

// Moves n entries, backward when n is negative, and returns the signed number of steps made:
// skip(5) with only 2 entries ahead stays on the last entry and returns 2. A failed move gives -n.
// Without a position it starts from the top.
long NtxTag::skip(long n) {
    const int r = lock();
    if (r != 0) return r;
    const int dir = n < 0 ? -1 : 1;
    if (block() == nullptr && top() != 0) return -n;
    long remaining = n;
    while (remaining != 0) {
        NtxBlock* b = block();
        if (b->leaf()) {
            if (block_skip(*b, dir) == 0) {
                for (;;) {
                    // Only the root is left on the path, so the walk has run off the end of the
                    // tree; the cursor goes back to the last or first entry.
                    if (blocks.first() == blocks.last()) {
                        if ((n > 0 ? bottom() : top()) != 0) return -n;
                        return n - remaining;
                    }
                    up();
                    NtxBlock* p = block();
                    if (dir > 0) {
                        // Child k lies between entries k - 1 and k. Coming up from child 2, the
                        // next entry is 2, where key_on already stands, and the previous one is 1.
                        if (p->key_on < p->n()) break;
                    } else if (p->key_on > 0) {
                        --p->key_on;
                        break;
                    }
                }
            }
        } else {
            // From branch entry i the next entry is the first of the leftmost leaf under child i +
            // 1, and the previous one the last of the rightmost leaf under child i, where key_on
            // already points.
            if (dir > 0) ++b->key_on;
            for (;;) {
                const int d = down();
                if (d < 0) return -n;
                if (d == 1) break;
                if (dir < 0) {
                    NtxBlock* c = block();
                    // Going backward, a branch page is left at its last child, index n, and a leaf
                    // at its last entry, n - 1.
                    const int last = c->leaf() ? c->n() - 1 : c->n();
                    c->key_on = static_cast<short>(last > 0 ? last : 0);
                }
            }
        }
        remaining -= dir;
    }
    return n;
}

long NtxTag::recno() const {
    const NtxBlock* b = block();
    return b ? b->recno() : idxkit::result::kNoRecord;
}

// The pointer leads into the page image, to the start of the item: the record number lies 4 bytes
// behind it and the key text 8 bytes behind it.
char* NtxTag::key() const {
    NtxBlock* b = block();
    return b ? b->key(b->key_on) : nullptr;
}

double NtxTag::position() const {
    return path_position<NtxBlock>(*this, true);
}
