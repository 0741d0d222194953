// A consistency check of a whole NDX file, read on its own path: it shares
// no code with the NDX cursor or its maintenance, so that what they write is
// judged independently.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

#include <string>

// What a check saw.
struct NdxCheckStats {
    long entries = 0;      // leaf entries of the tree
    long tree_blocks = 0;  // blocks reached from the root
    long file_blocks = 0;  // whole 512-byte blocks in the file
    int depth = 0;         // levels from the root to the leaves
    int key_len = 0;
    int keys_max = 0;
    int entry_size = 0;
    int key_kind = 0;  // header bytes 16, 17: 0 text, 1 (or 256, big-endian) numbers
    int unique = 0;
    long root = 0;
    long next_free = 0;
    long version = 0;
    // Entries whose record number is below that of the equal key before
    // them. Other programs store equal keys in any record order; this
    // library keeps them ascending (its exact-pair search relies on that).
    long unordered_equal_keys = 0;
};

// Walks the file: the header (key_len 1 to 100, keys_max 4 to 50, entry_size
// at least key_len + 8, next_free > 0 and below the 4194303 blocks of a
// 32-bit file, the root a block of the file); every
// block of the tree inside the file, below next_free and reached once; key
// counts within keys_max and every entry inside its block; branch entries
// with a child; all leaves at one depth; no empty block below a branch; the
// leaf entries in key order (byte-wise; by value in an index of numbers,
// key type 1 with little-endian and 256 with big-endian doubles; no pair of key and record number
// twice; no equal keys at all in a unique index); each branch key equal to the
// greatest key of its child's subtree; no block below next_free outside the
// tree that holds entries (a block leaves the tree emptied).
// Answers 0 when the file is sound; 1 with `fault` naming the first fault
// found (with its block number); -1 when the file cannot be read.
IDXKIT_EXPORT int ndx_check(const char* file_name, std::string& fault, NdxCheckStats* stats = nullptr);
