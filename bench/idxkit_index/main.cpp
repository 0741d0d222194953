// Index benchmarks: the shared keys, SQLite and in-memory sort as peers,
// and the ratios. IDXKIT_BENCH_KEYS sets the number of keys (default
// 1 000 000).

#include "bench_keys.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <unordered_set>

namespace bench_keys {

namespace {

long key_count() {
    const char* s = std::getenv("IDXKIT_BENCH_KEYS");
    long n = s ? std::atol(s) : 1000000;
    return n > 0 ? n : 1000000;
}

}  // namespace

const std::vector<std::string>& keys() {
    static const std::vector<std::string> all = [] {
        std::mt19937_64 rng(20261222);
        std::unordered_set<std::string> seen;
        std::vector<std::string> out;
        long n = key_count();
        out.reserve(static_cast<size_t>(n));
        while (static_cast<long>(out.size()) < n) {
            std::string k(key_len, ' ');
            for (char& c : k)
                c = static_cast<char>('A' + rng() % 26);
            if (seen.insert(k).second) out.push_back(k);
        }
        return out;
    }();
    return all;
}

const std::vector<std::string>& probe_order() {
    static const std::vector<std::string> order = [] {
        std::vector<std::string> out = keys();
        std::shuffle(out.begin(), out.end(), std::mt19937_64(7));
        return out;
    }();
    return order;
}

const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "idxkit-index-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch_dir(), ec);
        });
        return pattern;
    }();
    return dir;
}

}  // namespace bench_keys

namespace {

using namespace bench_keys;

// The peer: an SQLite table with an index on the key (covering the record
// number, so that lookups and the ordered walk read the index alone), on
// disk, with a page cache large enough to hold it (warm like the index's).
struct Sqlite {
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

Sqlite& sqlite() {
    static Sqlite s;
    return s;
}

void sqlite_build(benchmark::State& state) {
    const auto& all = keys();
    for (auto _ : state) {
        state.PauseTiming();
        std::string path = scratch_dir() + "/peer.db";
        sqlite3_close(sqlite().db);
        sqlite().db = nullptr;
        std::filesystem::remove(path);
        sqlite3_open(path.c_str(), &sqlite().db);
        sqlite().exec(
            "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-262144;"
            "CREATE TABLE t (k TEXT NOT NULL, r INTEGER NOT NULL); CREATE INDEX tk ON t (k, r);");
        state.ResumeTiming();
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(sqlite().db, "INSERT INTO t VALUES (?, ?)", -1, &ins, nullptr);
        sqlite().exec("BEGIN");
        for (size_t i = 0; i < all.size(); ++i) {
            sqlite3_bind_text(ins, 1, all[i].data(), key_len, SQLITE_STATIC);
            sqlite3_bind_int64(ins, 2, static_cast<sqlite3_int64>(i + 1));
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite().exec("COMMIT");
        sqlite3_finalize(ins);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(all.size()));
}

// Lookups of present keys. The index keeps its lock across positioning
// calls, so the lookups share one read transaction likewise; with
// own_transactions every lookup is a transaction of its own (it takes and
// releases SQLite's file lock and re-reads its header), shown for comparison.
void sqlite_lookups(benchmark::State& state, bool own_transactions) {
    const auto& probes = probe_order();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(sqlite().db, "SELECT r FROM t WHERE k = ?", -1, &q, nullptr);
    if (!own_transactions) sqlite().exec("BEGIN");
    long sum = 0;
    static bool warm = false;
    for (size_t w = 0; !warm && w < probes.size(); ++w) {
        sqlite3_bind_text(q, 1, probes[w].data(), key_len, SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 0);
        sqlite3_reset(q);
    }
    warm = true;
    size_t i = 0;
    for (auto _ : state) {
        const std::string& k = probes[i];
        if (++i == probes.size()) i = 0;
        sqlite3_bind_text(q, 1, k.data(), key_len, SQLITE_STATIC);
        if (sqlite3_step(q) == SQLITE_ROW) sum += sqlite3_column_int64(q, 0);
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    if (!own_transactions) sqlite().exec("COMMIT");
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}

void sqlite_seek(benchmark::State& state) {
    sqlite_lookups(state, false);
}

void sqlite_seek_own_transactions(benchmark::State& state) {
    sqlite_lookups(state, true);
}

void sqlite_walk(benchmark::State& state) {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(sqlite().db, "SELECT k, r FROM t INDEXED BY tk ORDER BY k", -1, &q, nullptr);
    long rows = 0;
    for (auto _ : state) {
        while (sqlite3_step(q) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(q, 0));
            ++rows;
        }
        sqlite3_reset(q);
    }
    sqlite3_finalize(q);
    state.SetItemsProcessed(rows);
}

void sort_build(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> copy = keys();
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end());
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(keys().size()));
}

// The limit: a binary search (std::lower_bound) of the same keys sorted in
// memory, each with its record number, in the seeks' probe order.
void lower_bound_seek(benchmark::State& state) {
    static const std::vector<std::pair<std::string, long>> sorted = [] {
        std::vector<std::pair<std::string, long>> v;
        v.reserve(keys().size());
        for (size_t i = 0; i < keys().size(); ++i)
            v.emplace_back(keys()[i], static_cast<long>(i + 1));
        std::sort(v.begin(), v.end());
        return v;
    }();
    const auto& probes = probe_order();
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
BENCHMARK(sqlite_build)->Name("sqlite/build")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(sqlite_seek)->Name("sqlite/seek")->Unit(benchmark::kNanosecond);
BENCHMARK(sqlite_seek_own_transactions)->Name("sqlite/seek_own_transactions")->Unit(benchmark::kNanosecond);
BENCHMARK(sqlite_walk)->Name("sqlite/walk")->Unit(benchmark::kMillisecond);
BENCHMARK(sort_build)->Name("sort/build")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(lower_bound_seek)->Name("sort/seek")->Unit(benchmark::kNanosecond);

// Keeps each benchmark's time per item for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // One run, or the median of repeated runs.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!single && !median) continue;
            auto items = r.counters.find("items_per_second");
            if (items != r.counters.end() && items->second.value > 0)
                per_item[r.run_name.function_name] = 1e9 / items->second.value;
        }
    }
    std::map<std::string, double> per_item;  // ns per key
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%zu keys of %d bytes; time per key, and the ratio to the peer (peer / format: above 1 is faster)\n",
                keys().size(), key_len);
    for (const auto& [name, ns] : reporter.per_item) {
        auto slash = name.find('/');
        std::string format = name.substr(0, slash), op = name.substr(slash + 1);
        if (format == "sqlite" || format == "sort" || format == "tree") continue;
        if (op.find('_') != std::string::npos) continue;
        std::printf("%-12s %10.1f ns", name.c_str(), ns);
        auto peer = reporter.per_item.find("sqlite/" + op);
        if (peer != reporter.per_item.end())
            std::printf("   sqlite %10.1f ns  ratio %6.2f", peer->second, peer->second / ns);
        if (op == "build") {
            auto sort = reporter.per_item.find("sort/build");
            if (sort != reporter.per_item.end())
                std::printf("   sort %8.1f ns  ratio %5.2f (format / sort)", sort->second, ns / sort->second);
        }
        if (op == "seek") {
            auto limit = reporter.per_item.find("sort/seek");
            if (limit != reporter.per_item.end())
                std::printf("   lower_bound %6.1f ns  ratio %5.2f (format / lower_bound)", limit->second,
                            ns / limit->second);
            auto tree = reporter.per_item.find("tree/seek");
            if (tree != reporter.per_item.end())
                std::printf("   tree of NDX's shape %6.1f ns  ratio %5.2f (format / tree)", tree->second,
                            ns / tree->second);
            auto own = reporter.per_item.find("sqlite/seek_own_transactions");
            if (own != reporter.per_item.end())
                std::printf("   (lookups in own transactions %.1f ns, ratio %.2f)", own->second, own->second / ns);
        }
        if (op == "walk") std::printf("   %.2f M entries/s", 1e3 / ns);
        std::printf("\n");
    }
    // The rollback journal's price: the same adds and unlocks without it.
    for (const char* format : {"ndx", "ntx", "mdx"}) {
        const auto on = reporter.per_item.find(std::string(format) + "/unlock50_journal");
        const auto off = reporter.per_item.find(std::string(format) + "/unlock50_no_journal");
        if (on == reporter.per_item.end() || off == reporter.per_item.end()) continue;
        std::printf(
            "%s/unlock50   journal %8.2f us per add, without %8.2f us   ratio %5.2f (journal / without; goal: "
            "at most 2)\n",
            format, on->second / 1e3, off->second / 1e3, on->second / off->second);
    }
    benchmark::Shutdown();
    return 0;
}
