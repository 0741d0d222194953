// Page-level operations of an NTX page: reading its items through the
// offset table, and the maintenance that moves 2-byte offsets instead of
// items.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ntx.h>

#include "image_cache.h"
#include "ntx_geometry.h"

#include <algorithm>
#include <cstring>

namespace le = idxkit::le;

// Sets the count but not changed_flag, and set_offset() does the same. The caller has to set the
// flag, or flush() skips the page.
void NtxBlock::set_n(int count) {
    own();
    le::put16(image, count);
}

void NtxBlock::set_offset(int i, int value) {
    own();
    le::put16(image + 2 + 2 * i, value);
}

void NtxBlock::set_child(int i, long file_offset) {
    own();
    le::put32(image + offset(i), file_offset);
    changed_flag = 1;
}

// Counts count + 1 items, since a branch has a rightmost child behind its keys. With count 2,
// item_size 18 and offsets 100, 118 and 136, the result is 154. Clamping the count to keys_max
// bounds the table read when the stored count is too large.
unsigned NtxBlock::data_bytes() const {
    const int count = std::min(n(), static_cast<int>(index->keys_max));
    int end = 2 + 2 * (count + 1);
    for (int i = 0; i <= count; ++i)
        end = std::max(end, offset(i) + index->item_size);
    return static_cast<unsigned>(std::min(end, static_cast<int>(page_size)));
}

void NtxBlock::compact() {
    const int keys_max = index->keys_max;
    const int item_size = index->item_size;
    const int base = ntx_slot_base(keys_max);
    if (base + (keys_max + 1) * item_size > static_cast<int>(page_size)) return;
    const int count = std::min(n(), keys_max);
    own();
    unsigned char items[page_size];
    for (int i = 0; i <= count; ++i)
        std::memcpy(items + i * item_size, image + offset(i), static_cast<std::size_t>(item_size));
    std::memcpy(image + base, items, static_cast<std::size_t>((count + 1) * item_size));
    for (int i = 0; i <= keys_max; ++i)
        le::put16(image + 2 + 2 * i, static_cast<std::uint16_t>(base + i * item_size));
}

// In a branch page the item at position n carries only the rightmost
// child. Its record number and key are written as zeros, as Clipper and
// Harbour leave them: readers that take the item's record number for an
// entry then see none, instead of a key that may have left the index long
// ago (a split or a removal moves a former entry's item there).
void NtxBlock::clear_pointer_item() {
    const int count = n();
    if (count > index->keys_max || leaf()) return;
    const int at = offset(count);
    if (at < 2 || at + index->item_size > static_cast<int>(page_size)) return;
    own();
    std::memset(image + at + 4, 0, static_cast<std::size_t>(index->item_size) - 4);
}

int NtxBlock::flush() {
    if (!changed_flag) return 0;
    changed_flag = 0;
    clear_pointer_item();
    if (index->cache) return index->cache->put_dirty(file_block, reinterpret_cast<const char*>(image), data_bytes());
    StrSpan piece(reinterpret_cast<const char*>(image), page_size);
    return index->file.write(file_block * NtxBlock::block_unit, piece) != 0 ? -1 : 0;
}

void NtxBlock::append(const void* key, long recno, long child_block) {
    own();
    const int count = n();
    // In a branch with 3 keys, position 3 holds the rightmost child, so the new item takes the
    // slot of position 4. In a leaf with 3 keys it takes position 3.
    const int pos = (count > 0 && !leaf()) ? count + 1 : count;
    unsigned char* item = image + offset(pos);
    le::put32(item, child_block * NtxBlock::block_unit);
    le::put32(item + 4, recno);
    std::memcpy(item + 8, key, static_cast<std::size_t>(index->key_len));
    set_n(count + 1);
    changed_flag = 1;
}

// Writes the item into the free slot behind the used ones, then rotates that slot's offset to
// key_on. In a leaf with offsets a b c d, 3 keys and key_on 1, d receives the item and the table
// becomes a d b c. pos is taken before append(), which raises the count.
void NtxBlock::insert(const void* key, long recno, long child_block) {
    const int count = n();
    const int pos = (count > 0 && !leaf()) ? count + 1 : count;
    append(key, recno, child_block);  // makes the image the own copy
    const int moved = offset(pos);
    unsigned char* table = image + 2;
    std::memmove(table + 2 * (key_on + 1), table + 2 * key_on, static_cast<std::size_t>(2 * (pos - key_on)));
    set_offset(key_on, moved);
}

void NtxBlock::append(long child_block) {
    key_on = static_cast<short>(n());
    set_child(key_on, child_block * NtxBlock::block_unit);
}

// The removed item's offset goes to the last used position instead of being lost, so a later
// append() can reuse the slot: removing the first of a b c gives b c a. key_on must be a used
// position.
void NtxBlock::remove() {
    own();
    const int last = lastpos();
    const int moved = offset(key_on);
    unsigned char* table = image + 2;
    if (last > key_on)
        std::memmove(table + 2 * key_on, table + 2 * (key_on + 1), static_cast<std::size_t>(2 * (last - key_on)));
    set_offset(last, moved);
    set_n(n() - 1);
    changed_flag = 1;
}

int NtxBlock::room() const {
    const int count = n();
    if (count >= index->keys_max) return 0;
    return leaf() || page_size - 4 - count * index->item_size >= 4;
}

// Gives all keys_max + 1 positions a slot of their own. Later insertions and removals only permute
// these offsets.
void NtxBlock::init_page() {
    const int keys_max = index->keys_max;
    const int base = ntx_slot_base(keys_max);
    std::memset(own_image(base), 0, page_size);
    for (int i = 0; i <= keys_max; ++i)
        set_offset(i, base + i * index->item_size);
    key_on = 0;
    changed_flag = 1;
}
