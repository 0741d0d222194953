// The byte range that the programs sharing dBASE index and group files lock
// to hold a whole file: 1000000000 bytes from offset 1000000000 on, far
// behind the end of any such file. (An MDX tag's own lock is the single
// byte at lock_start plus the tag's place in the tag table.)
#pragma once

namespace idxkit_detail {

constexpr long lock_start = 1000000000L;
constexpr long lock_length = 1000000000L;

} // namespace idxkit_detail
