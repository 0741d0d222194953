// Offsets and limits of the MDX file format shared by the MDX sources.
#pragma once

namespace mdx_format {

constexpr long header_size = 52;
constexpr long tag_table_offset = 544;
constexpr int tag_entry_size = 32;
constexpr int max_tags = 47;
constexpr long lock_base = 1000000000L;
constexpr long lock_length = 1000000000L;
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

} // namespace mdx_format
