// The result codes of idxkit's calls, by name.
//
// Every call of the index, group and file classes answers an int: 0 for
// success, -1 for a failure (a failed read or write, memory, a malformed
// file), and for some calls a few more codes that tell what was found. The
// values are those that dBASE-family programs built on these classes have
// always compared with, so they stay as they are; these names are for the
// code that answers and tests them. Header-only, standard library only.
#pragma once

namespace idxkit {

// The index formats, where a result differs between them.
enum class IndexFormat { kNdx, kNtx, kMdx };

namespace result {

// Every call.
inline constexpr int kOk = 0;
inline constexpr int kFailed = -1;

// The file layer (File::open, File::create), passed on by the index and
// group classes' open and create.
inline constexpr int kOpenFailed = 70;
inline constexpr int kCreateFailed = 60;

// recno() without a current entry (no current block, or a branch position
// of an MDX tag).
inline constexpr int kNoRecord = -2;

// seek(key): the cursor stands on the first entry not less than the key.
inline constexpr int kFound = 0;     // that entry starts with the key
inline constexpr int kNotFound = 2;  // it is greater, or there is none (eof())

// go(key, recno): the exact pair.
inline constexpr int kOnPair = 0;        // the cursor is on it
inline constexpr int kKeyElsewhere = 1;  // the key is there with other record numbers only
inline constexpr int kKeyAbsent = 2;     // the key is not there

// add(key, recno).
inline constexpr int kPairPresent = -340;  // the pair of key and record number is there already
inline constexpr int kKeyPresent = 20;     // NDX, NTX: a unique index holds the key already

// remove(key, recno).
inline constexpr int kPairAbsent = 5;  // the pair is not in the index

// ndx_check, ntx_check: 0 sound; kCheckFault with the first fault named;
// -1 when the file cannot be read. (mdx_check answers -1 for a fault and
// kOpenFailed when the file cannot be opened.)
inline constexpr int kCheckFault = 1;

// What add() answers for a key that a unique index already holds with
// another record number. NDX and NTX answer kKeyPresent (20), which tells it
// apart from a repeated pair. An MDX tag answers kPairPresent (-340), the
// code of a repeated pair, for both: its callers cannot tell the two apart,
// and either way nothing was added.
constexpr int unique_key_present(IndexFormat format) {
    return format == IndexFormat::kMdx ? kPairPresent : kKeyPresent;
}

}  // namespace result
}  // namespace idxkit
