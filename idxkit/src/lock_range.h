// The byte range that the programs sharing dBASE index and group files lock
// to hold a whole file: 1000000000 bytes from offset 1000000000 on, far
// behind the end of any such file. (An MDX tag's own lock is the single
// byte at kLockStart plus the tag's place in the tag table.)
#pragma once

namespace idxkit_detail {

constexpr long kLockStart = 1000000000L;
constexpr long kLockLength = 1000000000L;

// Takes the whole-file lock of an index (NDX, NTX, MDX) that does not hold
// it: releases what it holds (unlock()), locks the range, and reads the
// header again (version_check()); when that fails, the range is released
// again. 0 with index.locked set, -1, or the file layer's lock result.
template <class Index>
int take_whole_file_lock(Index& index) {
    if (index.unlock()) return -1;
    if (int r = index.file.lock(kLockStart, kLockLength)) return r;
    if (index.version_check()) {
        index.file.unlock(kLockStart, kLockLength);
        return -1;
    }
    index.locked = 1;
    return 0;
}

}  // namespace idxkit_detail
