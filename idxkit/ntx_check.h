// A consistency check of a whole NTX file, read on its own path: it shares
// no code with the NTX cursor, so that what the cursor and the maintenance
// write is judged independently.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

#include <string>

// What a check saw.
struct NtxCheckStats {
    long entries = 0;     // entries of the tree (leaf and branch)
    long tree_pages = 0;  // pages reached from the root
    long free_pages = 0;  // pages on the free chain
    long lost_pages = 0;  // pages neither in the tree nor free
    int depth = 0;        // levels from the root to the deepest leaf
    int min_depth = 0;    // levels from the root to the nearest leaf
    int key_len = 0;
    int keys_max = 0;
    int unique = 0;
};

// Walks the file: the header (signature 6 or 262, or 7 or 263 for a
// conditional index, item_size = key_len + 8,
// keys_max = 2 * half_page > 0, key_len 1 to 338); every page of the tree
// reached once, inside the file and on a page boundary; counts within
// keys_max; every offset of the table inside the page and behind the table,
// the used ones naming distinct slots; branch pages with at least one entry
// and a child at every position; no empty leaf below the root; the entries in key order (equal keys in ascending record number, none at
// all in a unique index); every page of the free chain inside the file,
// reached once, and none of them in the tree (a free page links to the next
// through the child of the item of table entry 0, or, in files that this
// library wrote before, through its first 4 bytes; see ntx.h); every page of
// the file either in the tree or on the free chain (lost_pages 0). Leaves may sit at different
// depths (releasing an emptied leaf lifts its sibling up a level): depth and
// min_depth tell the range.
// Answers 0 when the file is sound; 1 with `fault` naming the first fault
// found (and the page's offset); -1 when the file cannot be read.
IDXKIT_EXPORT int ntx_check(const char* file_name, std::string& fault, NtxCheckStats* stats = nullptr);
