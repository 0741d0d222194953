// Adding and removing entries of an MDX tag.
//
// The tree is a B+ tree: records only in leaves, a keyed branch entry carries
// the greatest key of its child's subtree, the rightmost child of a branch
// block has no key. A split puts the lower half into the new block; emptied
// blocks go to the index's free chain, which later splits reuse; a branch
// left with a single child is taken out of the tree. Every change happens
// under the whole-file lock, which add and remove take when the caller
// holds only a tag lock or none, so the cached blocks and the
// header copy that it changes reach the file at unlock() or close().
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include "btree_path.h"
#include "full_key.h"
#include "mdx_format.h"

#include <cstring>

using namespace idxkit_detail;
using namespace mdx_format;
namespace le = idxkit::le;
namespace result = idxkit::result;

// Every change moves the counter, so that unlock() writes the header and
// other programs drop their cached blocks.
void MdxTag::count_change() {
    le::put32(index->header + kAtVersion, index->version_seen + 1);
}

void MdxTag::drop(MdxBlock* b) {
    delete b;
}

MdxBlock* MdxTag::parent_of(MdxBlock* b) const {
    return b == blocks.first() ? nullptr : static_cast<MdxBlock*>(b->prev);
}

// Takes b off the path, hands its block to the free chain and deletes the
// image without writing it.
int MdxTag::release(MdxBlock* b) {
    blocks.remove(b);
    const int r = index->shrink(b->file_block);
    drop(b);
    return r ? -1 : 0;
}

int MdxTag::go(const Str& key, long recno) {
    FullKey full(key, key_len());
    // At most as many steps over equal keys as the used part of the file
    // can hold entries.
    go_budget_ = (index->next_free() / index->block_units() + 1) * (keys_max() + 1);
    const int r = cursor_go<MdxBlock>(*this, full.str, recno);
    go_budget_ = -1;
    return r;
}

MdxBlock* MdxTag::split(MdxBlock& full) {
    const long number = index->extend();
    if (number < 0) return nullptr;
    MdxBlock* s = new_block(number);
    if (!s) return nullptr;
    full.own();
    full.changed_flag = 1;
    s->changed_flag = 1;
    const int n = full.n();
    const int lower = (n + 1) / 2;
    const long es = entry_size();
    s->key_on = full.key_on;
    std::memcpy(s->key(0), full.key(0), static_cast<std::size_t>(lower * es));
    char* from = full.key(lower);
    char* end = reinterpret_cast<char*>(full.image) + full.len();
    std::memmove(full.key(0), from, static_cast<std::size_t>(end - from));
    std::memset(end - lower * es, 0, static_cast<std::size_t>(lower * es));
    s->set_n(lower);
    full.set_n(n - lower);
    full.key_on = static_cast<short>(full.key_on - lower);
    return s;
}

int MdxTag::add(const Str& key, long recno) {
    if (int r = index->lock_file()) return r;
    FullKey full(key, key_len());
    const int found = go(full.str, recno);
    if (found < 0) return result::kFailed;
    if (found == result::kOnPair) return result::kPairPresent;
    if (found == result::kKeyElsewhere && unique()) return result::unique_key_present(idxkit::IndexFormat::kMdx);
    MdxBlock* cur = block();
    if (!cur) return -1;
    count_change();
    char k[kMaxKeyLen + 1];
    std::memcpy(k, full.bytes, static_cast<std::size_t>(key_len()));
    long p = recno;
    long left = 0;
    for (;;) {
        if (!cur) {
            // The root has split: a new root with the two halves below it.
            const long number = index->extend();
            if (number < 0) return static_cast<int>(number);
            MdxBlock* root = new_block(number);
            if (!root) return -1;
            blocks.add(root);
            root->key_on = 0;
            root->insert(k, left);
            root->key_on = 0;
            root->insert(k, p);
            root->set_n(1);
            root_ = number;
            header_changed = 1;
            return 0;
        }
        if (cur->room()) {
            cur->insert(k, p);
            return 0;
        }
        const bool branch = !cur->leaf();
        MdxBlock* s = split(*cur);
        if (!s) return -1;
        blocks.remove(cur);
        saved.add(s);
        if (branch) s->set_n(s->n() - 1);  // its last copied entry becomes its rightmost pointer
        MdxBlock* into = s->key_on < s->n() + (branch ? 1 : 0) ? s : cur;
        into->insert(k, p);
        s->key_on = static_cast<short>(s->lastpos());
        std::memcpy(k, s->key_data(s->key_on), static_cast<std::size_t>(key_len()));
        p = s->file_block;
        left = cur->file_block;
        const int written = cur->flush();
        drop(cur);
        if (written) return -1;
        cur = block();
    }
}

int MdxTag::remove(const Str& key, long recno) {
    if (int r = index->lock_file()) return r;
    const int found = go(key, recno);
    if (found < 0) return found;
    if (found != result::kOnPair) return result::kPairAbsent;
    return remove();
}

int MdxTag::remove() {
    MdxBlock* b = block();
    if (!b || !b->leaf() || b->eof()) return -1;
    if (int r = index->lock_file()) return r;
    // Taking the lock may have found the file changed and dropped the cache.
    if (block() != b) return -1;
    count_change();
    const std::size_t kl = static_cast<std::size_t>(key_len());
    char pending[kMaxKeyLen + 1];
    bool have_key = false;
    MdxBlock* single = nullptr;  // a branch left with one child, to be bypassed
    long only_child = 0;
    while (b) {
        if (single) {
            // b's current entry leads to `single`: point it at its only
            // child and let the bypassed block go.
            b->set_pointer(b->key_on, only_child);
            b->changed_flag = 1;
            if (release(single)) return -1;
            single = nullptr;
            if (!have_key) return 0;
            // The bypassed block had lost its rightmost child, so the
            // greatest key below b's entry changed: fall through and carry it.
        }
        if (have_key) {
            if (b->key_on < b->lastpos()) {
                b->own();
                std::memcpy(b->key_data(b->key_on), pending, kl);
                b->changed_flag = 1;
                return 0;
            }
            b = parent_of(b);
            continue;
        }
        MdxBlock* parent = parent_of(b);
        if (b->lastpos() == 0) {
            if (!parent) {
                // The last entry of the tag: an empty root leaf in place.
                b->key_on = 0;
                std::memset(b->own_image(), 0, static_cast<std::size_t>(b->len()));
                b->changed_flag = 1;
                return 0;
            }
            if (release(b)) return -1;
            b = parent;
            continue;
        }
        const bool below_last = b->key_on < b->lastpos();
        b->remove();
        if (b->leaf() || b->n() > 0) {
            if (below_last) return 0;
            b->key_on = static_cast<short>(b->lastpos());
            std::memcpy(pending, b->key_data(b->key_on), kl);
            have_key = true;
            b = parent;
            continue;
        }
        // A branch block left with its rightmost pointer only.
        only_child = b->pointer(0);
        if (!below_last) {
            // Its rightmost child went: the survivor's greatest key (kept in
            // the bytes of the entry) is the new greatest key of this subtree.
            std::memcpy(pending, b->key_data(0), kl);
            have_key = true;
        }
        if (!parent) {
            root_ = only_child;
            if (write_root()) return -1;
            return release(b);
        }
        single = b;
        b = parent;
    }
    return 0;
}
