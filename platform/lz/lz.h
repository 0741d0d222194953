// Copying a file with expansion: a gzip-compressed source is expanded, any
// other file is copied as it is.
#pragma once

#include <tarvello/platform/lz/platform_lz_export.h>

namespace lz {

// Results of copy_with_expansion (the language copy reports them as they stand).
inline constexpr int COPY_OK = 0;             // copied
inline constexpr int COPY_SOURCE_FAILED = 1;  // the source could not be opened
inline constexpr int COPY_TARGET_FAILED = 2;  // the target could not be created
inline constexpr int COPY_FAILED = 3;         // reading, expanding or writing failed

// Copies source to target, expanding a gzip source (several concatenated
// gzip members are expanded one after the other). The copy goes to a
// temporary file beside target that is synced and renamed over target only
// when complete, so a failed copy leaves an existing target as it was.
// The target gets mode 0666 less the umask.
PLATFORM_LZ_EXPORT int copy_with_expansion(const char* source, const char* target);

// The handle calls, for callers written against them. A handle is a small
// non-negative number; negative results are these errors.
inline constexpr int LZERROR_BADINHANDLE = -1;
inline constexpr int LZERROR_BADOUTHANDLE = -2;
inline constexpr int LZERROR_READ = -3;
inline constexpr int LZERROR_WRITE = -4;
inline constexpr int LZERROR_GLOBALLOC = -5;
inline constexpr int LZERROR_BADVALUE = -7;

inline constexpr int OF_READ = 0x0000;
inline constexpr int OF_CREATE = 0x1000;

// Opens path for reading (OF_READ) or creates it empty for writing
// (OF_CREATE). Returns a handle, or LZERROR_BADINHANDLE (reading) /
// LZERROR_BADOUTHANDLE (creating) on failure, LZERROR_BADVALUE for another
// mode. A created file is written in place (no temporary file).
PLATFORM_LZ_EXPORT int LZOpenFile(const char* path, int mode);

// Copies from a reading handle to a writing handle, expanding a gzip
// source. Returns the number of bytes written, or a negative LZERROR_*.
PLATFORM_LZ_EXPORT long LZCopy(int source, int target);

// Closes a handle; unknown handles are ignored.
PLATFORM_LZ_EXPORT void LZClose(int handle);

}  // namespace lz
