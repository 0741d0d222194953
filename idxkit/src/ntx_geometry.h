// Geometry of NTX pages: where the item slots start and how many items a
// page holds.
#pragma once

#include <tarvello/idxkit/ntx.h>

// Offset of the first item slot of a page built here: behind the count and
// the keys_max + 1 offsets, rounded up to an even offset.
inline int ntx_slot_base(int keys_max) {
    return 2 * (keys_max + 2) + ((keys_max & 1) ? 2 : 0);
}

// The greatest keys_max (even, twice half_page) for which a page holds the
// table and keys_max + 1 slots of item_size bytes; 0 when not even two fit.
inline int ntx_keys_max_for(int item_size) {
    int k = 2;
    while (ntx_slot_base(k + 2) + (k + 3) * item_size <= NtxBlock::page_size)
        k += 2;
    return ntx_slot_base(k) + (k + 1) * item_size <= NtxBlock::page_size ? k : 0;
}
