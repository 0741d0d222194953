// NDX maintenance: adding and removing (key, record number) pairs.
//
// add() inserts into the leaf where go() leaves the cursor and splits full
// blocks upwards: the upper half of a full block moves to a new block S, the
// parent receives (old block, its new greatest key) before (S, greatest key
// of S), and a split root makes a new root with those two children.
// remove() takes the entry at the cursor out and carries a changed greatest
// key up to the first branch entry that names it; emptied blocks leave the
// tree (they stay in the file unused), an emptied root resets the index to
// an empty block 1. Blocks never merge. Every change happens in cached
// images under the lock; flush() and unlock() write them.

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ndx.h>

#include "btree_path.h"
#include "full_key.h"

#include <cstring>

using namespace idxkit_detail;
namespace result = idxkit::result;
namespace le = idxkit::le;

namespace {

void set_count(NdxBlock& b, int n) {
    b.own();
    le::put32(b.image(), n);
}

long next_version(long seen) {
    return static_cast<int32_t>(static_cast<uint32_t>(seen) + 1u);
}

}  // namespace

void NdxBlock::insert(const void* key_bytes, long recno, long child) {
    own();
    const int es = index->header.entry_size;
    char* end = image() + index->block_size;
    char* at = key(key_on);
    if (key_on < 0 || at + es > end) return;
    // The entries from key_on on (with a branch's rightmost pointer) move one
    // entry right; what would pass the end of the image is dropped. Bytes
    // behind the entries in use carry nothing and stay.
    char* used_end = key(n() + (leaf() ? 0 : 1));
    if (used_end + es > end) used_end = end - es;
    if (used_end > at) std::memmove(at + es, at, static_cast<size_t>(used_end - at));
    std::memset(at, 0, static_cast<size_t>(es));
    le::put32(at, child);
    le::put32(at + 4, recno);
    std::memcpy(at + 8, key_bytes, static_cast<size_t>(index->header.key_len));
    set_count(*this, n() + 1);
    changed_flag = 1;
}

void NdxBlock::append(long child) {
    own();
    key_on = static_cast<short>(n());
    char* at = key(key_on);
    if (at + 4 <= image() + index->block_size) le::put32(at, child);
    changed_flag = 1;
}

void NdxBlock::remove() {
    const int es = index->header.entry_size;
    const int count = n();
    if (count == 0 || key_on < 0 || key_on > count) return;
    own();
    if (leaf() || key_on < count) {
        char* end = image() + index->block_size;
        char* at = key(key_on);
        char* used_end = key(count + (leaf() ? 0 : 1));
        if (used_end > end) used_end = end;
        if (at + es <= used_end) std::memmove(at, at + es, static_cast<size_t>(used_end - at - es));
    }
    set_count(*this, count - 1);
    changed_flag = 1;
}

int NdxBlock::room() const {
    const int count = n();
    const long need = 4 + long(count + 1) * index->header.entry_size + (leaf() ? 0 : 4);
    return count < index->header.keys_max && need <= index->block_size;
}

int NdxBlock::get_last_key(char* buffer) {
    if (key_on < 0 || key_on > n()) return -1;
    return bplus_last_key<NdxBlock>(*static_cast<NdxTag*>(index), child(key_on), buffer);
}

int NdxBlock::memfind(long number, NdxBlock* into) {
    const NdxBlock* b = path_find<NdxBlock>(*static_cast<NdxTag*>(index), number);
    if (!b) return -1;
    std::memcpy(into->own_image(), b->image(), static_cast<size_t>(index->block_size));
    into->file_block = number;
    into->changed_flag = 0;
    return 0;
}

int NdxTag::go(const Str& key, long recno) {
    if (header.numeric() && key.len() < 8) return -1;
    const FullKey full(key, header.key_len);
    return cursor_go<NdxBlock>(*this, full.str, recno);
}

NdxBlock* NdxTag::split(NdxBlock& full) {
    long number = index->extend();
    if (number < 0) return nullptr;
    NdxBlock* s = new_block(number);
    if (!s) return nullptr;
    const int es = header.entry_size;
    const int n = full.n();
    const int moved = n / 2;
    const int kept = n - moved;
    const bool branch = !full.leaf();
    std::memcpy(s->key(0), full.key(kept), static_cast<size_t>(moved * es + (branch ? 4 : 0)));
    set_count(*s, moved);
    set_count(full, kept);
    s->key_on = static_cast<short>(full.key_on - kept);
    if (branch) set_count(full, kept - 1);
    s->changed_flag = 1;
    full.changed_flag = 1;
    return s;
}

// Puts the entry that comes up from below into block b at its key_on: in a
// leaf the pair (k, recno); in a branch, whose key_on leads to the block
// `left` that split into left and `right`, the entries (left, greatest key
// of left) and (right, k). left_key receives the greatest key under left.
int NdxTag::insert_at(NdxBlock& b, const char* k, long recno, long left, long right, char* left_key) {
    if (b.leaf()) {
        b.insert(k, recno, 0);
        return 0;
    }
    if (b.get_last_key(left_key) < 0) return -1;
    if (b.key_on >= b.n()) {
        b.insert(left_key, 0, left);
        b.append(right);
    } else {
        b.remove();
        b.insert(k, 0, right);
        b.insert(left_key, 0, left);
    }
    return 0;
}

int NdxTag::add(const Str& key, long recno) {
    if (header.numeric() && key.len() < 8) return -1;
    const FullKey full(key, header.key_len);
    const char* const k = full.bytes;
    int found = go(full.str, recno);
    if (found < 0) return result::kFailed;
    if (found == result::kOnPair) return result::kPairPresent;
    if (found == result::kKeyElsewhere && header.unique) return result::unique_key_present(idxkit::IndexFormat::kNdx);
    if (found != result::kKeyElsewhere && found != result::kKeyAbsent) return found;
    index->version = next_version(index->version_seen);

    const size_t key_len = static_cast<size_t>(header.key_len);
    char left_key[101];
    char right_key[101];
    const char* up_key = k;
    long left = 0;
    long right = 0;
    NdxBlock* cur = block();
    if (!cur) return -1;
    for (;;) {
        if (!cur) {
            // The root has split: a new root with the two halves.
            long number = index->extend();
            if (number < 0) return static_cast<int>(number);
            NdxBlock* root = new_block(number);
            if (!root) return -1;
            blocks.add(root);
            if (index->iget_last_key(left_key, left) < 0) return -1;
            root->key_on = 0;
            root->insert(left_key, 0, left);
            root->append(right);
            header.root = number;
            header_changed = 1;
            return 0;
        }
        if (cur->room()) return insert_at(*cur, up_key, recno, left, right, left_key);

        blocks.remove(cur);
        NdxBlock* s = split(*cur);
        if (!s) {
            cur->flush();
            delete cur;
            return -1;
        }
        saved.add(s);
        const bool into_cur = cur->key_on < cur->n() + (cur->leaf() ? 0 : 1);
        int r = insert_at(into_cur ? *cur : *s, up_key, recno, left, right, left_key);
        s->key_on = static_cast<short>(s->lastpos());
        if (r == 0) {
            if (s->leaf())
                std::memmove(right_key, s->key_data(s->key_on), key_len);
            else if (s->get_last_key(right_key) < 0)
                r = -1;
        }
        cur->key_on = static_cast<short>(cur->lastpos());
        std::memmove(left_key, cur->key_data(cur->key_on), key_len);
        right = s->file_block;
        left = cur->file_block;
        up_key = right_key;
        recno = 0;
        if (cur->flush()) r = -1;
        delete cur;
        if (r) return -1;
        cur = block();
    }
}

int NdxTag::remove() {
    NdxBlock* path[kMaxPathDepth];
    int depth = 0;
    {
        LinkIterator it(blocks);
        while (Link* l = it()) {
            if (depth == kMaxPathDepth) return -1;
            path[depth++] = static_cast<NdxBlock*>(l);
        }
    }
    if (depth == 0 || !path[depth - 1]->leaf() || path[depth - 1]->eof()) return -1;
    index->version = next_version(index->version_seen);

    const size_t key_len = static_cast<size_t>(header.key_len);
    char pending[101];
    bool has_pending = false;
    for (int level = depth - 1; level >= 0; --level) {
        NdxBlock* b = path[level];
        if (has_pending) {
            if (b->key_on < b->lastpos()) {
                b->own();
                std::memcpy(b->key_data(b->key_on), pending, key_len);
                b->changed_flag = 1;
                return 0;
            }
            continue;
        }
        if (b->lastpos() == 0) {
            b->key_on = 0;
            std::memset(b->own_image(), 0, static_cast<size_t>(block_size));
            b->changed_flag = 1;
            if (level == 0) {
                // The index is empty again: block 1 becomes the empty root.
                // Blocks released earlier go first, so that no older image
                // of block 1 can be written over it.
                int r = path_drop_saved<NdxBlock>(*this);
                b->file_block = 1;
                header.root = 1;
                header.next_free = 2;
                header_changed = 1;
                return r;
            }
            blocks.remove(b);
            int r = b->flush();
            delete b;
            if (r) return -1;
            continue;
        }
        const bool below_last = b->key_on < b->lastpos();
        b->remove();
        if (below_last) return 0;
        b->key_on = static_cast<short>(b->lastpos());
        std::memcpy(pending, b->key_data(b->key_on), key_len);
        has_pending = true;
    }
    return 0;
}

int NdxTag::remove(const Str& key, long recno) {
    int found = go(key, recno);
    if (found < 0) return found;
    if (found != result::kOnPair) return result::kPairAbsent;
    return remove();
}
