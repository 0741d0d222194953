// The operations of TagCursor over the shared path code; each format's
// cursor source instantiates them for its tag:
//     template class TagCursor<NdxTag, NdxBlock>;
#pragma once

#include <tarvello/idxkit/tag_cursor.h>

#include "btree_path.h"

template <class Tag, class Block>
int TagCursor<Tag, Block>::top() {
    return idxkit_detail::bplus_top<Block>(self());
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::bottom() {
    return idxkit_detail::bplus_bottom<Block>(self());
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::position(double x) {
    return idxkit_detail::bplus_position_set<Block>(self(), x);
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::eof() const {
    const Block* b = block();
    return !b || b->eof();
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::up() {
    return idxkit_detail::path_up<Block>(self());
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::down() {
    return idxkit_detail::path_down<Block>(self());
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::up_to_root() {
    return idxkit_detail::path_up_to_root<Block>(self());
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::flush() {
    int result = idxkit_detail::path_flush<Block>(self());
    if (idxkit_detail::PathAccess::write_back(self())) result = -1;
    return result;
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::free_saved() {
    int result = flush();
    if (idxkit_detail::path_drop_saved<Block>(self())) result = -1;
    // Images that went to the tag's image cache while the saved blocks
    // were dropped.
    if (idxkit_detail::PathAccess::write_back(self())) result = -1;
    return result;
}

template <class Tag, class Block>
int TagCursor<Tag, Block>::free() {
    while (up() == 0) {}
    return free_saved();
}
