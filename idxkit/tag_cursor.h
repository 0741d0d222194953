// The cursor operations that the tags of the three index formats (NdxTag,
// NtxTag, MdxTag) share, written once over each format's path of cached
// blocks. A tag class derives from TagCursor<itself, its block class>; the
// operations are instantiated for the three formats inside the library.
//
// Results follow the index classes: 0 success, -1 failure, or the nonzero
// result of the tag's lock(), which every positioning call takes first.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/list.h>
#include <tarvello/idxkit/str.h>

// Blocks a tag released, kept (at most kMaxKept) for the next block it
// takes, so that a descent costs no allocation per level.
template <class Block>
class SpareBlocks {
public:
    SpareBlocks() = default;
    SpareBlocks(const SpareBlocks&) = delete;
    SpareBlocks& operator=(const SpareBlocks&) = delete;
    ~SpareBlocks() { clear(); }

    // A kept block, null when none is kept.
    Block* take() {
        Link* l = list_.pop();
        if (!l) return nullptr;
        --count_;
        return static_cast<Block*>(l);
    }
    // Keeps b, or deletes it when enough are kept.
    void give(Block* b) {
        if (count_ < kMaxKept) {
            list_.add(b);
            ++count_;
        } else {
            delete b;
        }
    }
    void clear() {
        while (Block* b = take())
            delete b;
    }

private:
    static constexpr int kMaxKept = 8;
    LinkList list_;
    int count_ = 0;
};

template <class Tag, class Block>
class IDXKIT_EXPORT TagCursor {
public:
    // The first and the last entry in key order; an empty index: 0 with
    // eof() true.
    int top();
    int bottom();
    // Goes to the entry at fraction x of the index (0 the first, 1 the
    // last): 0, -1, or the lock result.
    int position(double x);
    // 1 when the cursor stands behind the last entry of its block (also
    // without a current block).
    int eof() const;
    // The current block (the last of the path), null when there is none.
    Block* block() const { return static_cast<Block*>(self().blocks.last()); }

    // Path moves: up() moves the current block to `saved` (1 when there is
    // none); down() descends into the child at the current position (the
    // root without a current block): 0, 1 at a leaf, -1 on an error;
    // up_to_root() = all up, then down to the root.
    int up();
    int down();
    int up_to_root();

    // The block cache: flush() writes every changed block (saved, then the
    // path) and a changed root; free_saved() writes and drops the blocks of
    // `saved`, free() those of both lists. 0 or -1.
    int flush();
    int free();
    int free_saved();

    // add and remove of a computed key, as the tag's add and remove.
    int add_calc(const Str& key, long recno) { return self().add(key, recno); }
    int remove_calc(const Str& key, long recno) { return self().remove(key, recno); }

protected:
    TagCursor() = default;

private:
    Tag& self() { return static_cast<Tag&>(*this); }
    const Tag& self() const { return static_cast<const Tag&>(*this); }
};
