// Offsets and limits of the MDX file format shared by the MDX sources.
#pragma once

namespace mdx_format {

constexpr long kHeaderSize = 52;
// The tag table starts at 512 with a first entry of its own; the tags'
// entries follow. Their length is header byte 26: 32 (dBASE IV: a name of
// up to 10 characters in 11 bytes, the key type at 20) or 43 (dBASE 7: up
// to 32 characters in 33 bytes, the key type at 42).
constexpr long kTagTableBase = 512;
constexpr int kAtTagEntryLen = 26;
constexpr int kTagEntrySize = 32;
constexpr int kTagEntrySizeLevel7 = 43;
// Longest name of an entry of either length.
constexpr int tag_name_bytes(int entry_len) {
    return entry_len == kTagEntrySizeLevel7 ? 32 : 10;
}
constexpr int kMaxTags = 47;
constexpr int kMaxKeyLen = 100;

// Header fields.
constexpr int kAtBlockUnits = 20;
constexpr int kAtBlockSize = 22;
constexpr int kAtTagCount = 28;
constexpr int kAtNextFree = 32;
constexpr int kAtFreeBlock = 36;
constexpr int kAtVersion = 48;

// Tag header fields.
constexpr int kAtRoot = 0;
constexpr int kAtKeyType = 9;
constexpr int kAtKeyLen = 12;
constexpr int kAtKeysMax = 14;
constexpr int kAtEntrySize = 18;
constexpr int kAtUnique = 22;

}  // namespace mdx_format
