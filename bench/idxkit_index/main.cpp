// Index benchmarks: the shared key sets, SQLite and in-memory sort as
// peers, and the ratios. IDXKIT_BENCH_KEYS sets the number of keys of each
// set (default 1 000 000).

#include "bench_keys.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/idxkit/little_endian.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_keys {

namespace {

// An unset variable, text without a leading number, zero and a negative value all end at 1 000
// 000: atol returns 0 for text it cannot read, and the last line replaces anything not above 0.
// The loops that build the sets can therefore count on at least one key being asked for.
long key_count() {
    const char* s = std::getenv("IDXKIT_BENCH_KEYS");
    long n = s ? std::atol(s) : 1000000;
    return n > 0 ? n : 1000000;
}

// The environment variable wins over the macro of the same name set at build time; a variable that
// is set but empty counts as unset.
std::string samples_dir() {
    const char* s = std::getenv("TARVELLO_SAMPLES_DIR");
    return s && *s ? s : TARVELLO_SAMPLES_DIR;
}

// The last names of the sample file's records (field LAST), blanks trimmed;
// empty when it cannot be read.
std::vector<std::string> sample_last_names() {
    // A file that cannot be opened gives no characters, so data is simply empty and the decoding
    // result decides what happens.
    std::ifstream in(samples_dir() + "/ntx/TEST10K.DBF", std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto layout = idxkit::dbf::decode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::vector<std::string> names;
    if (!layout.ok()) return names;
    const idxkit::dbf::Field* last = nullptr;
    for (const auto& f : layout.fields)
        if (f.name == "LAST") last = &f;
    if (!last) return names;
    for (std::uint32_t r = 1; r <= layout.records; ++r) {
        // The 1 steps over the deletion flag that starts each dBASE record; field offsets count
        // from the byte after it.
        const std::uint64_t at = layout.record_offset(r) + 1 + last->offset;
        // The record count comes from the header, so a file cut short could promise more than it
        // holds. The names read up to that point are kept.
        if (at + last->length > data.size()) break;
        std::string name = data.substr(at, last->length);
        // For "SMITH     " the last non-blank is at 4, so the erase starts at 5. For a name of
        // blanks alone, npos + 1 wraps to 0 and the whole string goes, leaving an empty name in
        // the list.
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

// The fixed seed makes every run with the same count use the same keys in the same order, so
// results of separate runs compare.
std::vector<std::string> uniform_keys() {
    std::mt19937_64 rng(20261222);
    std::unordered_set<std::string> seen;
    std::vector<std::string> out;
    const long n = key_count();
    out.reserve(static_cast<size_t>(n));
    while (static_cast<long>(out.size()) < n) {
        std::string k(key_len, ' ');
        for (char& c : k)
            c = static_cast<char>('A' + rng() % 26);
        // A key drawn twice is dropped and the loop draws again, which keeps the set distinct.
        // With 26^10 (about 1.4e14) possible keys this is rare. The order of drawing becomes the
        // record order.
        if (seen.insert(k).second) out.push_back(k);
    }
    return out;
}

// The records of the sample file again and again; each name's n-th
// occurrence gets the number n / 3 + 1 behind it (a long name is cut to
// make room for it).
std::vector<std::string> name_keys() {
    const std::vector<std::string> names = sample_last_names();
    std::vector<std::string> out;
    // Must come before the loop: its index is taken modulo names.size(), which would divide by
    // zero for an empty list.
    if (names.empty()) return out;
    const long n = key_count();
    out.reserve(static_cast<size_t>(n));
    std::unordered_map<std::string, long> seen;
    for (size_t i = 0; static_cast<long>(out.size()) < n; i = (i + 1) % names.size()) {
        const std::string& name = names[i];
        // The counter starts at 0 and is raised after use, so occurrences 1 to 3 get number 1 and
        // occurrences 4 to 6 number 2. It counts whole names, before the cut, so two long names
        // with the same first letters can still produce equal keys.
        const std::string number = std::to_string(seen[name]++ / 3 + 1);
        // A ten-letter name with number 12 keeps 8 letters, and SMITH at its fourth occurrence
        // becomes "SMITH2" with four blanks after it. The resize below makes every key exactly
        // key_len bytes, which callers rely on when they pass that length with data().
        std::string k = name.substr(0, key_len - number.size()) + number;
        k.resize(key_len, ' ');
        out.push_back(k);
    }
    return out;
}

}  // namespace

const char* set_name(KeySet set) {
    return set == KeySet::uniform ? "uniform" : "names";
}

const char* cache_name(CacheCase cache) {
    return cache == CacheCase::whole ? "256MiB" : "default";
}

// The first call builds both sets whichever one is asked for, so it also reads the sample file.
// Both then live unchanged until the program ends, which lets callers hold references and give
// SQLite pointers into the strings without a copy.
const std::vector<std::string>& keys(KeySet set) {
    static const std::vector<std::string> uniform = uniform_keys();
    static const std::vector<std::string> names = name_keys();
    return set == KeySet::uniform ? uniform : names;
}

// Each order is a shuffled copy; the vectors behind keys() must keep their order because position
// + 1 is the record number. The seed is fixed, so all formats and peers look up the same sequence.
// The index into orders depends on uniform being 0 and names 1 in KeySet.
const std::vector<std::string>& probe_order(KeySet set) {
    static const std::vector<std::string> orders[2] = {[] {
                                                           std::vector<std::string> out = keys(KeySet::uniform);
                                                           std::shuffle(out.begin(), out.end(), std::mt19937_64(7));
                                                           return out;
                                                       }(),
                                                       [] {
                                                           std::vector<std::string> out = keys(KeySet::names);
                                                           std::shuffle(out.begin(), out.end(), std::mt19937_64(7));
                                                           return out;
                                                       }()};
    return orders[static_cast<int>(set)];
}

namespace {
// The directory and everything in it go when the program ends. (A handler
// registered with atexit while the name was being made ran after the name
// itself was destroyed, and removed nothing.)
struct ScratchDir {
    std::string path;
    ScratchDir() : path((std::filesystem::temp_directory_path() / "idxkit-index-XXXXXX").string()) {
        // mkdtemp replaces the six X in the string's own buffer, so path holds the real name
        // afterwards. Every data file of the benchmarks goes below it, hence the exit on failure.
        if (!mkdtemp(path.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
    }
    ~ScratchDir() {
        // With an error_code a failed removal is reported there and ignored, instead of throwing
        // out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

// The directory is made at the first call, and the static object's destructor removes it at a
// normal exit, including one through std::exit.
const std::string& scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

std::string index_path(KeySet set, const char* extension) {
    return scratch_dir() + "/" + set_name(set) + "." + extension;
}

// An error while checking also reads as "not there", without an exception.
bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// A dBASE III data file: one character field NAME of key_len bytes, the
// names set's keys as its records.
const std::string& names_dbf() {
    // The lambda runs once, so later calls return the path without writing again.
    static const std::string path = [] {
        const auto& all = keys(KeySet::names);
        std::string p = scratch_dir() + "/names.dbf";
        // The header is 32 bytes of file data, one 32-byte field descriptor and a terminator: 65
        // bytes. A record is the deletion flag and the key: 11 bytes.
        const unsigned header_len = 32 + 32 + 1, record_len = 1 + key_len;
        std::string data(header_len, '\0');
        data[0] = 0x03;
        data[1] = 126;  // 2026-12-22
        data[2] = 12;
        data[3] = 22;
        idxkit::le::put32(&data[4], static_cast<long>(all.size()));
        // Both lengths are 16-bit values with the low byte first: 65 is stored as 65, 0 and the
        // record length as 11, 0.
        data[8] = static_cast<char>(header_len & 0xff);
        data[9] = static_cast<char>(header_len >> 8);
        data[10] = static_cast<char>(record_len & 0xff);
        data[11] = static_cast<char>(record_len >> 8);
        std::memcpy(&data[32], "NAME", 4);
        // The field descriptor starts at byte 32; within it the name is at 0, the type at 11 and
        // the length at 16.
        data[32 + 11] = 'C';
        data[32 + 16] = static_cast<char>(key_len);
        // Ends the list of field descriptors, directly after the only one (32 + 32 = 64).
        data[64] = 0x0d;
        data.reserve(header_len + all.size() * record_len + 1);
        for (const std::string& k : all) {
            // A blank flag marks the record as not deleted. The key needs no padding here, since
            // name_keys already made it key_len bytes.
            data += ' ';
            data += k;
        }
        data += '\x1a';
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the path is handed to idxtool.
        std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
        return p;
    }();
    return path;
}

// Waits for the child process, so the index is finished when this returns true. The tool is
// started by its full path, with no search through PATH.
bool idxtool_build(const std::string& path) {
    const std::string& dbf = names_dbf();
    pid_t pid;
    const char* argv[] = {IDXTOOL_PATH, "build", path.c_str(), "--dbf", dbf.c_str(), "--field", "NAME", nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    // Discards the child's standard output, which would otherwise land in the middle of the
    // benchmark table; its standard error stays visible.
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid, IDXTOOL_PATH, &quiet, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    // The order matters: pid is only valid when the spawn returned 0, and status only after
    // waitpid returned that pid. A child ended by a signal counts as a failure, like a nonzero
    // exit code.
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace bench_keys

namespace {

using namespace bench_keys;

// The peer: an SQLite table with an index on the key (covering the record
// number, so that lookups and the ordered walk read the index alone), on
// disk, with a page cache large enough to hold it (warm like the index's).
// One database per key set.
struct Sqlite {
    // Null until sqlite_build has opened the set's database; lookups and walks test this to skip
    // themselves. Closing a null handle does nothing.
    sqlite3* db = nullptr;
    ~Sqlite() { sqlite3_close(db); }
    void exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s\n", msg ? msg : "?");
            std::exit(1);
        }
    }
};

// The connections outlive the benchmark functions: the database that the last build leaves open is
// the one that the seeks and walks read.
Sqlite& sqlite(KeySet set) {
    static Sqlite s[2];
    return s[static_cast<int>(set)];
}

void sqlite_build(benchmark::State& state, KeySet set) {
    const auto& all = keys(set);
    if (all.empty()) {
        state.SkipWithError("no keys");
        return;
    }
    Sqlite& db = sqlite(set);
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = scratch_dir() + "/peer-" + set_name(set) + ".db";
        // Each repetition starts from an empty database, so the previous connection is closed
        // before its file is removed.
        sqlite3_close(db.db);
        db.db = nullptr;
        std::filesystem::remove(path);
        sqlite3_open(path.c_str(), &db.db);
        // A negative cache_size is in KiB: 262144 KiB is 256 MiB, the same as kWholeCacheBytes.
        // The index is created before the rows, so every insert has to maintain it, as the adds to
        // the library's indexes do.
        db.exec(
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
            "CREATE TABLE t (k TEXT NOT NULL, r INTEGER NOT NULL); CREATE INDEX tk ON t (k, r);");
        state.ResumeTiming();
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db.db, "INSERT INTO t VALUES (?, ?)", -1, &ins, nullptr);
        // One transaction spans all the inserts; without it each insert would commit by itself and
        // the commits would weigh on the time.
        db.exec("BEGIN");
        for (size_t i = 0; i < all.size(); ++i) {
            // SQLITE_STATIC means that SQLite keeps the pointer and makes no copy, which holds
            // because the strings of keys() are never changed or freed during the run.
            sqlite3_bind_text(ins, 1, all[i].data(), key_len, SQLITE_STATIC);
            sqlite3_bind_int64(ins, 2, static_cast<sqlite3_int64>(i + 1));
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        db.exec("COMMIT");
        sqlite3_finalize(ins);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}

// Lookups of present keys (the first row is the key's first record: the
// index orders by key and record). The index keeps
// its lock across positioning calls, so the lookups share one read
// transaction likewise; with own_transactions every lookup is a
// transaction of its own (it takes and releases SQLite's file lock and
// re-reads its header), shown for comparison.
void sqlite_lookups(benchmark::State& state, KeySet set, bool own_transactions) {
    Sqlite& db = sqlite(set);
    if (!db.db) {
        state.SkipWithError("no database built");
        return;
    }
    const auto& probes = probe_order(set);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db.db, "SELECT r FROM t WHERE k = ?", -1, &q, nullptr);
    // The open transaction spans the warming pass and the timed loop, so single lookups take no
    // lock of their own.
    if (!own_transactions) db.exec("BEGIN");
    long sum = 0;
    // Google Benchmark may call this function several times while it looks for an iteration count.
    // The flag is static so that the warming pass runs once per set; the two transaction variants
    // share it.
    static bool warm[2] = {false, false};
    for (size_t w = 0; !warm[static_cast<int>(set)] && w < probes.size(); ++w) {
        sqlite3_bind_text(q, 1, probes[w].data(), key_len, SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 0);
        sqlite3_reset(q);
    }
    warm[static_cast<int>(set)] = true;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size()) i = 0;
        sqlite3_bind_text(q, 1, k.data(), key_len, SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 0);
        // The reset lets the statement be bound again. Outside an explicit transaction it also
        // ends the lookup's read transaction, which is the cost that own_transactions is meant to
        // show.
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    if (!own_transactions) db.exec("COMMIT");
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void sqlite_walk(benchmark::State& state, KeySet set) {
    Sqlite& db = sqlite(set);
    if (!db.db) {
        state.SkipWithError("no database built");
        return;
    }
    sqlite3_stmt* q = nullptr;
    // INDEXED BY makes the statement fail to prepare rather than fall back to another plan. The
    // index holds both columns in key order, so no sort and no table reads are needed.
    sqlite3_prepare_v2(db.db, "SELECT k, r FROM t INDEXED BY tk ORDER BY k", -1, &q, nullptr);
    long rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(q) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(q, 0));
            // Counts over all iterations, so the reported rate is per entry and not per complete
            // walk.
            ++rows;
        }
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(rows);
}

void sort_build(benchmark::State& state, KeySet set) {
    if (keys(set).empty()) {
        state.SkipWithError("no keys");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Copied afresh with the clock stopped, since sorting an already sorted vector would
        // measure something else.
        std::vector<std::string> copy = keys(set);
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(keys(set).size()));
}

// The limit: a binary search (std::lower_bound) of the same keys sorted in
// memory, each with its record number, in the seeks' probe order.
void lower_bound_seek(benchmark::State& state, KeySet set) {
    if (keys(set).empty()) {
        state.SkipWithError("no keys");
        return;
    }
    std::vector<std::pair<std::string, long>> sorted;
    sorted.reserve(keys(set).size());
    for (size_t i = 0; i < keys(set).size(); ++i)
        sorted.emplace_back(keys(set)[i], static_cast<long>(i + 1));
    // Pairs order by key and then by record number, so lower_bound lands on the lowest record of a
    // repeated key, the same row that the SQLite lookup returns first.
    std::sort(sorted.begin(), sorted.end());
    const auto& probes = probe_order(set);
    long sum = 0;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size()) i = 0;
        auto at = std::lower_bound(
            sorted.begin(), sorted.end(), k,
            [](const std::pair<std::string, long>& e, const std::string& key) { return e.first < key; });
        if (at != sorted.end() && at->first == k) sum += at->second;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

// Builds run three times each (the median counts), the others as long as
// Google Benchmark needs.
const bool registered = [] {
    // Runs during static initialization, before main. Within a set the SQLite build is registered
    // ahead of its seek and walk, because those need the database it leaves open.
    for (KeySet set : kKeySets) {
        const std::string s = set_name(set);
        benchmark::RegisterBenchmark(("sqlite/build/" + s).c_str(), sqlite_build, set)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("sqlite/seek/" + s).c_str(), sqlite_lookups, set, false)
            ->Unit(benchmark::kNanosecond);
        if (set == KeySet::uniform)
            benchmark::RegisterBenchmark(("sqlite/seek_own_transactions/" + s).c_str(), sqlite_lookups, set, true)
                ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("sqlite/walk/" + s).c_str(), sqlite_walk, set)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("sort/build/" + s).c_str(), sort_build, set)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
        benchmark::RegisterBenchmark(("sort/seek/" + s).c_str(), lower_bound_seek, set)->Unit(benchmark::kNanosecond);
    }
    return true;
}();

// Keeps each benchmark's time per item for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keeps the usual console table; the rest only collects figures from the same runs.
        ConsoleReporter::ReportRuns(runs);
        // One run, or the median of repeated runs.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            // With three repetitions the separate runs fail this test and only their median
            // aggregate is stored; a benchmark without repetitions is stored from its one run.
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!single && !median) continue;
            // The counter comes from SetItemsProcessed, and its inverse is the time per key: 2 000
            // 000 items a second give 500 ns. The entry is stored under the bare function name,
            // without suffixes for iterations or repeats, so that main can look it up by the
            // registered name.
            auto items = r.counters.find("items_per_second");
            if (items != r.counters.end() && items->second.value > 0)
                per_item[r.run_name.function_name] = 1e9 / items->second.value;
        }
    }
    // Null when the benchmark did not run, for instance because of a filter, or failed; main then
    // leaves out that comparison.
    const double* find(const std::string& name) const {
        auto at = per_item.find(name);
        return at == per_item.end() ? nullptr : &at->second;
    }
    std::map<std::string, double> per_item;  // ns per key
};

// "ndx/seek/uniform/256MiB" gives four parts, and a name without a slash gives one, so the result
// is never empty.
std::vector<std::string> split(const std::string& name) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = name.find('/', from)) != std::string::npos; from = at + 1)
        parts.push_back(name.substr(from, at - from));
    parts.push_back(name.substr(from));
    return parts;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\n%zu keys of %d bytes a set; time per key, and the ratio to the peer (peer / format: above 1 is "
        "faster)\n",
        keys(KeySet::uniform).size(), key_len);
    // The outer loop groups the report by operation; within a group the map yields the names in
    // alphabetical order.
    for (const char* op : {"seek", "walk", "build"}) {
        for (const auto& [name, ns] : reporter.per_item) {
            const std::vector<std::string> p = split(name);
            // The size test comes first because p[1] and p[2] are read afterwards. It also drops
            // the two-part unlock50 names, which are reported further down.
            if (p.size() < 3 || p[1] != op) continue;
            const std::string& format = p[0];
            const std::string& set = p[2];
            if (format == "sqlite" || format == "sort" || format == "tree") continue;
            std::printf("%-26s %8.1f ns", name.c_str(), ns);
            // The peer's name leaves out the cache part, so both cache cases of a seek are set
            // against the same SQLite figure. A peer at 800 ns against 400 ns gives 2.00. The
            // sort, tree and lower_bound ratios below are the other way round: there, above 1
            // means slower than the limit.
            if (const double* peer = reporter.find("sqlite/" + p[1] + "/" + set))
                std::printf("   sqlite %7.1f ns  ratio %5.2f", *peer, *peer / ns);
            if (p[1] == "build") {
                if (const double* sort = reporter.find("sort/build/" + set))
                    std::printf("   sort %6.1f ns  ratio %5.2f (format / sort)", *sort, ns / *sort);
            }
            if (p[1] == "seek") {
                if (const double* tree = reporter.find("tree/seek/" + set))
                    std::printf("   bare walk of the NDX tree %6.1f ns  ratio %5.2f (format / walk)", *tree,
                                ns / *tree);
                if (const double* limit = reporter.find("sort/seek/" + set))
                    std::printf("   lower_bound %6.1f ns  ratio %5.2f", *limit, ns / *limit);
            }
            // Nanoseconds per entry to millions of entries a second: 50 ns gives 1000 / 50 = 20.
            if (p[1] == "walk") std::printf("   %.2f M entries/s", 1e3 / ns);
            std::printf("\n");
        }
    }
    if (const double* own = reporter.find("sqlite/seek_own_transactions/uniform"))
        std::printf("(sqlite lookups of the uniform set in transactions of their own: %.1f ns)\n", *own);
    // The rollback journal's price: the same adds and unlocks without it,
    // and SQLite's transactions of as many inserts with its own journal.
    for (const char* format : {"ndx", "ntx", "mdx"}) {
        const double* on = reporter.find(std::string(format) + "/unlock50_journal");
        const double* off = reporter.find(std::string(format) + "/unlock50_no_journal");
        // The ratio needs both figures, so a format with one of them filtered out or failed prints
        // nothing here.
        if (!on || !off) continue;
        std::printf(
            "%s/unlock50   journal %8.2f us per add, without %8.2f us   ratio %5.2f (journal / without; goal: "
            "at most 2)\n",
            format, *on / 1e3, *off / 1e3, *on / *off);
        if (const double* peer = reporter.find("sqlite/unlock50_journal"))
            std::printf(
                "%s/unlock50   journal %8.2f us per add, SQLite in transactions of 50 %8.2f us   ratio %5.2f "
                "(SQLite / journal: above 1 is faster)\n",
                format, *on / 1e3, *peer / 1e3, *peer / *on);
    }
    benchmark::Shutdown();
    return 0;
}
