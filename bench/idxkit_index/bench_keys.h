// Shared data of the index benchmarks: the key sets, a scratch directory,
// the data file of a key set and its indexes built by idxtool, and the
// cache cases.
//
// Two key sets of 10-byte keys, each with its record numbers (position + 1):
//   uniform  1 000 000 distinct keys of 10 random capital letters, in random
//            order;
//   names    keys shaped like label data: the last names of the sample file
//            ntx/TEST10K.DBF (621 names of 2 to 13 letters over its 10 000
//            records), each followed by a number so that every value comes
//            about three times, cut to 10 bytes (a long name makes room for
//            the number) and padded with blanks, in the records' order, the
//            file's records repeated to the count; keys of one name share
//            their first bytes, often the first 8.
// The names set lies in a data file (one character field NAME of 10 bytes)
// from which `idxtool build` makes each format's index that the seeks and
// walks use, as a user would; the build benchmark times the library's part
// of that build (the adds in record order with the default cache).
//
// Benchmark names are "<format>/<op>/<set>", and for seeks
// "<format>/seek/<set>/<cache>" with cache "256MiB" (set_cache_limit, the
// whole index held) or "default" (no set_cache_limit); main.cpp prints each
// against "sqlite/<op>/<set>" (build also against "sort/build/<set>", seek
// against "sort/seek/<set>" and "tree/seek/<set>").
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench_keys {

constexpr int key_len = 10;

enum class KeySet { uniform, names };
inline constexpr KeySet kKeySets[] = {KeySet::uniform, KeySet::names};
const char* set_name(KeySet set);

// The keys in record order; empty for names when the sample file is missing
// (the benchmarks of that set then skip themselves).
const std::vector<std::string>& keys(KeySet set);
// The same keys in another random order, for lookups.
const std::vector<std::string>& probe_order(KeySet set);
// A directory for this run's files, removed at exit.
const std::string& scratch_dir();
// scratch_dir()/<set>.<extension>
std::string index_path(KeySet set, const char* extension);

// The names set's data file, written on first use.
const std::string& names_dbf();
// Runs `idxtool build PATH --dbf DATA --field NAME` on names_dbf(): true
// when idxtool succeeded.
bool idxtool_build(const std::string& path);

// The image cache of a seek's index: the whole index (256 MiB), or what the
// library takes without set_cache_limit.
enum class CacheCase { whole, library_default };
inline constexpr CacheCase kCacheCases[] = {CacheCase::whole, CacheCase::library_default};
inline constexpr std::size_t kWholeCacheBytes = std::size_t(256) << 20;
const char* cache_name(CacheCase cache);

}  // namespace bench_keys
