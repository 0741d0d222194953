// tabletool copy paradox:... of a 100 000-record Paradox table (written by
// pxlib at the start: Code A10 key, Name A40, Price $, Made D), beside its
// peer in one run: pxlib reading the same records and doing nothing with
// them, and tabletool's import of the same records as text into the engine.
// The goal: the copy within 3x of the peer's read plus the import. The copy
// runs as the tool runs it (paradox::import_table: read, check, decode,
// convert, create, one transaction), into a fresh file table each time.
#include <benchmark/benchmark.h>

extern "C" {
#include <paradox.h>
}

#include <tarvello/platform/engine/engine.h>
#include <tarvello/test_support/temp_dir.h>

#include <paradox_import.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "import.h"

#include "../common/run_table.h"

namespace fs = std::filesystem;

namespace {

// Both writers loop to this count and all three benchmarks check their result against it, so a
// short read or import is reported as an error instead of passing for a fast one.
constexpr int kRecords = 100000;

// Set in main before anything is written; the Paradox file and both engine tables lie under it, so
// one remove_all at the end clears them.
std::string g_dir;
std::string g_paradox;  // DIR/ITEMS.DB

// For set-up failures only: the benchmarks report theirs through SkipWithError, which lets the
// others go on.
[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "bench_paradox_copy: %s\n", why);
    std::exit(1);
}

// Zero padding makes text order equal number order: 42 gives C0000042, eight characters, which
// fits the A10 key. Both writers take their keys from here, so the two sources hold the same ones.
void code_of(int i, char* out, std::size_t size) {
    std::snprintf(out, size, "C%07d", i);
}

// The Paradox table, written with pxlib.
void write_paradox() {
    pxdoc_t* doc = PX_new();
    auto* f = static_cast<pxfield_t*>(std::malloc(4 * sizeof(pxfield_t)));  // pxlib frees it
    const char* names[] = {"Code", "Name", "Price", "Made"};
    const char types[] = {pxfAlpha, pxfAlpha, pxfCurrency, pxfDate};
    // The sizes add up to the 62 bytes of rec below, and their running sums 0, 10, 50 and 58 are
    // the offsets the fields are written at. A changed size must be carried through to all of
    // these.
    const int sizes[] = {10, 40, 8, 4};
    for (int i = 0; i < 4; ++i)
        f[i] = {strdup(names[i]), types[i], sizes[i], 0};
    if (PX_create_file(doc, f, 4, g_paradox.c_str(), pxfFileTypIndexDB) < 0) die("pxlib cannot write");
    PX_set_value(doc, "numprimkeys", 1);
    PX_set_value(doc, "codepage", 850);
    char rec[62], text[48];
    // Records are written in rising key order, without duplicates.
    for (int i = 0; i < kRecords; ++i) {
        std::memset(rec, 0, sizeof rec);
        code_of(i, text, sizeof text);
        PX_put_data_alpha(doc, rec, 10, text);
        std::snprintf(text, sizeof text, "Name number %d", i);
        PX_put_data_alpha(doc, rec + 10, 40, text);
        PX_put_data_double(doc, rec + 50, 8, i % 1000 + 0.5);
        // Months run 1 to 12 and days 1 to 28, so each date exists: i = 13 gives 14 February 2020,
        // the same day as 20200214 in the import text.
        PX_put_data_long(doc, rec + 58, 4, static_cast<int>(PX_GregorianToSdn(2020, i % 12 + 1, i % 28 + 1) - 1721425));
        if (PX_put_record(doc, rec) < 0) die("pxlib cannot write a record");
    }
    PX_close(doc);
    PX_delete(doc);
}

// The same records as the import text of tabletool.
const std::string& import_text() {
    // Built once, on the first call. That call comes while the timing is paused, so building the
    // text is not measured.
    static const std::string kText = [] {
        std::string t = "Code\tName\tPrice\tMade\n";
        char line[128], code[16];
        for (int i = 0; i < kRecords; ++i) {
            code_of(i, code, sizeof code);
            std::snprintf(line, sizeof line, "%s\tName number %d\t%d.5\t2020%02d%02d\n", code, i, i % 1000, i % 12 + 1,
                          i % 28 + 1);
            t += line;
        }
        return t;
    }();
    return kText;
}

// Files that do not exist are passed over without an error, so the first iteration needs no
// special case.
void remove_table(const std::string& table) {
    for (const char* ext : {".db", ".db-wal", ".db-shm", ".lck"})
        fs::remove(table + ext);
}

void Pxlib_Read(benchmark::State& state) {
    // Larger than the 62-byte record, and allocated once outside the timed loop.
    std::string rec(1024, '\0');
    for (auto _ : state) {
        pxdoc_t* doc = PX_new();
        if (PX_open_file(doc, g_paradox.c_str()) < 0) state.SkipWithError("pxlib cannot open");
        const int n = PX_get_num_records(doc);
        int read = 0;
        for (int i = 0; i < n; ++i)
            if (PX_get_record(doc, i, rec.data())) ++read;
        benchmark::DoNotOptimize(rec.data());
        PX_close(doc);
        PX_delete(doc);
        if (read != kRecords) state.SkipWithError("pxlib read too few records");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Times open, import and close; removing the old table, creating the new one and setting up the
// text stream are left out.
void Engine_ImportText(benchmark::State& state) {
    const std::string table = g_dir + "/imported";
    const char* names[] = {"Code", "Name", "Price", "Made"};
    const char* types[] = {"A10", "A40", "$", "D"};
    engine::FieldHandle key = 1;
    for (auto _ : state) {
        state.PauseTiming();
        remove_table(table);
        if (engine::create_table(table.c_str(), 4, names, types) ||
            engine::add_index(table.c_str(), 1, &key, engine::kIndexPrimary))
            state.SkipWithError("create failed");
        std::istringstream in(import_text());
        std::ostringstream err;
        state.ResumeTiming();
        engine::TableHandle t = 0;
        long imported = 0;
        if (engine::open_table(table.c_str(), &t, 0, 0) ||
            tabletool::import_records(t, table, in, "bench", err, imported) || imported != kRecords)
            state.SkipWithError(("import failed: " + err.str()).c_str());
        engine::close_table(t);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Only the removal of the old table is untimed: unlike in the text import, creating the table
// counts here.
void Tabletool_CopyParadox(benchmark::State& state) {
    const std::string table = g_dir + "/copied";
    for (auto _ : state) {
        state.PauseTiming();
        remove_table(table);
        state.ResumeTiming();
        paradox::ImportReport report;
        std::string why;
        if (paradox::import_table(g_paradox, table, {}, report, why) != 0 || report.records != kRecords)
            state.SkipWithError(("copy failed: " + why).c_str());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_dir = test_support::make_temp_dir("bench-paradox").string();
    if (g_dir.empty() || engine::start("bench", 2) != 0) die("no directory or engine");
    g_paradox = g_dir + "/ITEMS.DB";
    write_paradox();
    benchmark::RegisterBenchmark("Pxlib_Read", Pxlib_Read)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Engine_ImportText", Engine_ImportText)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Tabletool_CopyParadox", Tabletool_CopyParadox)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    // Keyed by function name, so the lookups below match although Iterations(3) adds a suffix to
    // the full run name.
    bench::RunTable reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double px = reporter.time("Pxlib_Read"), import = reporter.time("Engine_ImportText"),
                 copy = reporter.time("Tabletool_CopyParadox");
    // A benchmark that was filtered out or failed has time 0; the summary is then left out, which
    // also avoids dividing by zero. With a copy of 600 ms, a read of 50 and an import of 250, the
    // ratios are 2.00 and 12.00.
    if (px > 0 && import > 0 && copy > 0)
        std::printf(
            "\ncopy of %d Paradox records: %.1f ms; pxlib's read %.1f ms + the import %.1f ms = %.1f ms; "
            "ratio %.2f (goal: at most 3.0); to pxlib's read alone %.2f\n",
            kRecords, copy * 1e3, px * 1e3, import * 1e3, (px + import) * 1e3, copy / (px + import), copy / px);
    // The engine stops before its directory is removed; the error code keeps a failed removal from
    // throwing.
    engine::stop();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    benchmark::Shutdown();
    return 0;
}
