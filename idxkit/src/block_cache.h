// The block cache along a cursor's path, shared by the NDX, NTX and MDX tags.
//
// A tag keeps two lists of cached block images:
//   blocks  the path of the last descent: root first, current block last;
//   saved   blocks released by up(), most recent last.
// Every cached block belongs to exactly one of the two lists, and a block
// number appears at most once in both together. A descent (path_down) takes
// the last block of `saved`; when that block already holds the target it is
// used as it is and nothing is read, so a descent that follows the previous
// path again reads nothing. Otherwise the taken block and the rest of `saved`
// are written when changed, the rest of `saved` is freed, and the target is
// read into the taken block. Changed images reach the file in path_flush
// (saved first, then the path), never later than when they are freed.
//
// States of a tag: no current block (after open, path_free, or a change of the
// file seen at the lock), or a path of 1 to kMaxPathDepth blocks whose last
// block is current. A failed descent removes the block it was entering, so
// the path only ever holds images that were read whole and passed the
// format's checks.
//
// Contract for a tag type T and its block type B (plain member names, so the
// formats share this code without virtual calls):
//   B derives from Link and has
//     short changed_flag; long file_block; short key_on;
//     int n() const          entry count of the image
//     int leaf() const       nonzero for a leaf
//     int flush()            writes the image when changed_flag, clears it: 0 / -1
//     operator delete        frees a block made by T::new_block (unless T
//                            has release_block, see below)
//   T has
//     LinkList blocks, saved; short header_changed;
//     B*  new_block(long file_block)          zero-filled block, null when short of memory
//     int root_target(long& block)            block number of the root (reads it when the
//                                             in-memory root is 0 or negative): 0 / -1
//     int child_target(B& branch, long& block) child of entry key_on: 0 / -1 when invalid
//     int read_block(B& b, long block)        reads and checks the image of block number
//                                             `block` into b and sets b.file_block: 0 / -1
//     int write_root()                        writes the in-memory root to the header: 0 / -1
//     void release_block(B* b)                (optional) takes back a block this code no
//                                             longer needs, e.g. to hand it out again from
//                                             new_block; without it blocks are deleted
//     B*  block_to_read(long file_block)      (optional) as new_block, for a block whose
//                                             image read_block fills at once: its image
//                                             need not be zeroed
// Block numbers are in units of 512 bytes for every format (an NTX page offset
// divided by 512). A target that is already on the path is a cycle and
// answers -1; so is a path deeper than kMaxPathDepth, which no sound index
// reaches (every level at least doubles the entries).
#pragma once

#include <tarvello/idxkit/list.h>

namespace idxkit_detail {

constexpr int kMaxPathDepth = 64;

// The way in to a tag's hooks, which the tag classes keep from their callers
// and open to this one friend.
struct PathAccess {
    template <class T>
    static auto new_block(T& t, long block) {
        return t.new_block(block);
    }
    // A block for the image of block number `block` that read_block is
    // about to fill: from the tag's block_to_read when it has one, else
    // new_block.
    template <class T>
    static auto block_to_read(T& t, long block) {
        if constexpr (requires { t.block_to_read(block); })
            return t.block_to_read(block);
        else
            return t.new_block(block);
    }
    template <class T>
    static int root_target(T& t, long& block) {
        return t.root_target(block);
    }
    template <class T, class B>
    static int child_target(T& t, B& branch, long& block) {
        return t.child_target(branch, block);
    }
    template <class T, class B>
    static int read_block(T& t, B& b, long block) {
        return t.read_block(b, block);
    }
    template <class T>
    static int write_root(T& t) {
        return t.write_root();
    }
    template <class T, class B>
    static void release(T& t, B* b) {
        if constexpr (requires { t.release_block(b); })
            t.release_block(b);
        else
            delete b;
    }
    // Writes the changed images that the tag's own image cache holds (a tag
    // whose blocks write themselves has no write_back_images): 0 or -1.
    template <class T>
    static constexpr bool kWritesBack = requires(T& t) {
        t.write_back_images();
    };
    template <class T>
    static int write_back(T& t) {
        if constexpr (kWritesBack<T>)
            return t.write_back_images();
        else
            return 0;
    }
    // Records a malformed tree met at block number `block` (the tag's fault
    // record; see fault.h); answers -1.
    template <class T>
    static int malformed(T& t, long block, const char* what) {
        return t.note_malformed(block, what);
    }
};

// Frees a block that is in neither list.
template <class B, class T>
inline void path_release(T& t, B* b) {
    PathAccess::release(t, b);
}

template <class B, class T>
inline B* path_current(const T& t) {
    return static_cast<B*>(t.blocks.last());
}

template <class B, class T>
inline bool path_is_root(const T& t, const B* b) {
    return t.blocks.first() == b;
}

// Writes every changed block of `saved`, then of the path; then a changed
// root. 0, or -1 on the first failure.
template <class B, class T>
int path_flush(T& t) {
    int result = 0;
    for (const LinkList* list : {&t.saved, &t.blocks}) {
        LinkIterator it(*list);
        while (Link* l = it())
            if (static_cast<B*>(l)->flush()) result = -1;
    }
    if (t.header_changed) {
        if (PathAccess::write_root(t)) return -1;
        t.header_changed = 0;
    }
    return result;
}

// Writes (when changed) and frees every block of `saved`. 0 / -1; the blocks
// are freed also when a write fails. Here and on the descent a block is
// asked to flush only when it is changed: a seek passes this way on every
// level it reads, nearly always with unchanged blocks.
template <class B, class T>
int path_drop_saved(T& t) {
    int result = 0;
    while (Link* l = t.saved.pop()) {
        B* b = static_cast<B*>(l);
        if (b->changed_flag && b->flush()) result = -1;
        path_release(t, b);
    }
    return result;
}

// path_flush(), then writes and frees every block of `saved`.
template <class B, class T>
int path_free_saved(T& t) {
    int result = path_flush<B>(t);
    if (path_drop_saved<B>(t)) result = -1;
    return result;
}

// Moves the current block to the end of `saved`: 0, or 1 when there is none.
template <class B, class T>
int path_up(T& t) {
    Link* l = t.blocks.pop();
    if (!l) return 1;
    t.saved.add(l);
    return 0;
}

// up() until the path is empty, then free_saved(): no block stays cached.
template <class B, class T>
int path_free(T& t) {
    while (path_up<B>(t) == 0) {}
    return path_free_saved<B>(t);
}

// The block number to enter below the current block (the root when there is
// none), checked: 0 with target set, 1 the current block is a leaf, -1 on a
// failure (a child pointer that names no block, a block already on the
// path, a path of kMaxPathDepth blocks).
template <class B, class T>
int path_next_target(T& t, long& target) {
    B* cur = path_current<B>(t);
    if (!cur) {
        if (PathAccess::root_target(t, target)) return -1;
    } else {
        if (cur->leaf()) return 1;
        if (PathAccess::child_target(t, *cur, target)) return -1;
    }
    if (target <= 0) return PathAccess::malformed(t, cur ? cur->file_block : 0, "a child pointer names no block");
    int depth = 0;
    for (Link* l = t.blocks.first(); l; l = l == t.blocks.last() ? nullptr : l->next) {
        if (static_cast<B*>(l)->file_block == target)
            return PathAccess::malformed(t, target, "reached twice (a cycle)");
        ++depth;
    }
    if (depth >= kMaxPathDepth) return PathAccess::malformed(t, target, "tree deeper than 64 levels");
    return 0;
}

// Enters the target below the current block (the root when there is none):
// 0 entered (key_on 0), 1 the current block is a leaf, -1 on a failure.
template <class B, class T>
int path_down(T& t) {
    long target;
    if (int r = path_next_target<B>(t, target)) return r;

    B* b = static_cast<B*>(t.saved.pop());
    if (b && b->file_block == target) {
        t.blocks.add(b);
        b->key_on = 0;
        return 0;
    }
    int result = 0;
    if (b) {
        if (b->changed_flag && b->flush()) result = -1;
    } else {
        b = PathAccess::block_to_read(t, target);
        if (!b) return -1;
    }
    // The rest of `saved` goes before the read, so that a changed image of the
    // target among them reaches the file first.
    if (path_drop_saved<B>(t)) result = -1;
    if (result == 0 && PathAccess::read_block(t, *b, target)) result = -1;
    if (result) {
        path_release(t, b);
        return -1;
    }
    b->key_on = 0;
    t.blocks.add(b);
    return 0;
}

// Moves the whole path to `saved` (current first, root last), then enters the
// root again, which then comes from `saved` without a read.
template <class B, class T>
int path_up_to_root(T& t) {
    while (path_up<B>(t) == 0) {}
    return path_down<B>(t) < 0 ? -1 : 0;
}

// A descent from the root that takes the blocks of the last path where they
// are, depth by depth: the block at a depth is kept when it already holds
// the target and otherwise reads the target's image itself. The end state
// is the one of path_up_to_root() and then path_down() at each level: the
// path from the root to where the descent stopped, `saved` empty, the
// blocks of the last path that were not taken released (at finish(), or
// when the descent goes out of scope). It saves moving every block of the
// path to `saved` and back, and giving blocks to the spare pool and taking
// them again, on every lookup. Taken only when nothing would have to be
// written first: `saved` is empty and no block of the path is changed;
// otherwise root() and down() are those calls.
template <class B, class T>
class PathRestart {
public:
    explicit PathRestart(T& t) : t_(t) {
        if (t.saved.first()) return;
        for (Link* l = t.blocks.first(); l; l = l == t.blocks.last() ? nullptr : l->next)
            if (static_cast<B*>(l)->changed_flag) return;
        // The list head alone moves: the blocks stay linked.
        old_ = t.blocks;
        t.blocks.reset();
        taking_ = true;
    }
    ~PathRestart() { finish(); }
    PathRestart(const PathRestart&) = delete;
    PathRestart& operator=(const PathRestart&) = delete;

    // As path_up_to_root(): 0, or -1.
    int root() { return taking_ ? enter() : path_up_to_root<B>(t_); }
    // As path_down(): 0 entered, 1 the current block is a leaf, -1.
    int down() { return taking_ ? enter() : path_down<B>(t_); }
    // Releases the blocks of the last path not taken; down() is then
    // path_down().
    void finish() {
        if (!taking_) return;
        taking_ = false;
        while (Link* l = old_.pop())
            path_release(t_, static_cast<B*>(l));
    }

private:
    int enter() {
        T& t = t_;
        long target;
        if (int r = path_next_target<B>(t, target)) return r;
        // The block of the last path at this depth (it is unchanged).
        B* b = static_cast<B*>(old_.first());
        bool holds_target = false;
        if (b) {
            old_.remove(b);
            holds_target = b->file_block == target;
        } else {
            b = PathAccess::block_to_read(t, target);
            if (!b) return -1;
        }
        if (!holds_target && PathAccess::read_block(t, *b, target)) {
            path_release(t, b);
            finish();
            return -1;
        }
        b->key_on = 0;
        t.blocks.add(b);
        return 0;
    }
    T& t_;
    LinkList old_;
    bool taking_ = false;
};

// Where the cursor stands, from 0 to 1, from the cached path alone. Each
// block from the current one up to the root contributes
// f = (key_on + f) / count; count is n in a leaf and n + 1 in a branch, or,
// with current_counts_n, n in the current block whatever its kind.
template <class B, class T>
double path_position(const T& t, bool current_counts_n) {
    double f = 0.5;
    LinkIteratorPrev it(t.blocks);
    bool first = true;
    while (Link* l = it()) {
        const B* b = static_cast<const B*>(l);
        int count = b->n() + ((b->leaf() || (first && current_counts_n)) ? 0 : 1);
        first = false;
        if (count > 0) f = (b->key_on + f) / count;
    }
    return f;
}

// The cached image of block number `block` (path first, then `saved`), or
// null when it is not cached.
template <class B, class T>
B* path_find(const T& t, long block) {
    for (const LinkList* list : {&t.blocks, &t.saved}) {
        LinkIterator it(*list);
        while (Link* l = it())
            if (static_cast<B*>(l)->file_block == block) return static_cast<B*>(l);
    }
    return nullptr;
}

}  // namespace idxkit_detail
