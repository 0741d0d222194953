// Offsets and limits of the MDX file format shared by the MDX sources.
#pragma once

namespace mdx_format {

constexpr long header_size = 52;
// The tag table starts at 512 with a first entry of its own; the tags'
// entries follow. Their length is header byte 26: 32 (dBASE IV: a name of
// up to 10 characters in 11 bytes, the key type at 20) or 43 (dBASE 7: up
// to 32 characters in 33 bytes, the key type at 42).
constexpr long tag_table_base = 512;
constexpr int at_tag_entry_len = 26;
constexpr int tag_entry_size = 32;
constexpr int tag_entry_size_level7 = 43;
// Longest name of an entry of either length.
constexpr int tag_name_bytes(int entry_len) {
    return entry_len == tag_entry_size_level7 ? 32 : 10;
}
constexpr int max_tags = 47;
constexpr int max_key_len = 100;

// Header fields.
constexpr int at_block_units = 20;
constexpr int at_block_size = 22;
constexpr int at_tag_count = 28;
constexpr int at_next_free = 32;
constexpr int at_free_block = 36;
constexpr int at_version = 48;

// Tag header fields.
constexpr int at_root = 0;
constexpr int at_key_type = 9;
constexpr int at_key_len = 12;
constexpr int at_keys_max = 14;
constexpr int at_entry_size = 18;
constexpr int at_unique = 22;

}  // namespace mdx_format
