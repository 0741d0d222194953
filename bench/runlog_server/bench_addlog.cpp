// Recording printed jobs: _Add_log_file of RUNLOGX, one job per call (lock
// by name, open, the highest Id, append, close, unlock), on a print log in
// a file and on a private PostgreSQL server (fsync on; scripts/pg-test-server),
// over its Unix socket and over TCP on 127.0.0.1 with TLS and a SCRAM
// password, as workstations reach it, each beside its peer doing the same
// job plainly:
//
//   file:   open the database, BEGIN IMMEDIATE, the highest Id, INSERT (with
//           the next row id, as the log's table is stored in key order),
//           COMMIT, close (SQLite's own lock stands in for the lock by name);
//   server: one round trip on a connection kept open: an advisory lock, an
//           INSERT of the highest Id + 1, the unlock.
//
// The figures are jobs per second; the ratios at the end compare the time
// per job (goal on the server, over TLS too: at least 300 jobs a second).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/runlog/runlog.h>
#include <tarvello/test_support/temp_dir.h>

#include "../common/private_pg_server.h"
#include "../common/run_table.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const char* why);

std::string g_dir, g_file_log, g_server_log, g_server_data;
bench::PrivatePgServer g_server;

// Gives up the run, stopping the private server first.
[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "bench: %s\n", why);
    g_server.stop();
    std::exit(1);
}

void set_up() {
    g_dir = test_support::make_temp_dir("tarvello-bench-addlog").string();
    if (g_dir.empty()) die("the set-up failed");
    fs::create_directories(g_dir + "/file");
    fs::create_directories(g_dir + "/server");
    fs::create_directories(g_dir + "/windir");
    setenv("TARVELLO_WINDIR", (g_dir + "/windir").c_str(), 1);
    g_file_log = g_dir + "/file/RUNLOG";
    if (g_server.start(g_dir, true)) {
        g_server.write_setting(g_dir + "/windir", g_dir + "/server");
        g_server_log = g_dir + "/server/RUNLOG";
    }
    // The label application starts the engine; the first job creates each
    // log ("Create new file?" answered Yes).
    if (engine::start("bench", 2)) die("the set-up failed");
    win::set_message_box_hook(
        [](const win::MessageBoxCall& c) { return c.flags & win::MB_YESNO ? win::IDYES : win::IDOK; });
    if (_Add_log_file(g_file_log.c_str(), "bench", "Shelf label", 1, 1) != 1) die("the set-up failed");
    if (g_server_log.empty()) return;
    if (_Add_log_file(g_server_log.c_str(), "bench", "Shelf label", 1, 1) != 1) die("the set-up failed");
    char where[256];
    if (engine::table_location(g_server_log.c_str(), sizeof where, where)) die("the set-up failed");
    std::string w = where;
    size_t at = w.find("tarvello.t");
    g_server_data = w.substr(at, w.find_first_of(", ", at) - at);
}

// Starts the engine again with the setting over TLS (or back on the socket).
void use_tls(bool tls) {
    engine::stop();
    g_server.write_setting(g_dir + "/windir", g_dir + "/server", tls);
    if (engine::start("bench", 2)) die("the engine did not start again");
}

void AddLog(benchmark::State& state, const std::string* log) {
    for (auto _ : state)
        if (_Add_log_file(log->c_str(), "bench", "Shelf label", 24, 1) <= 0) state.SkipWithError("no job recorded");
    state.SetItemsProcessed(state.iterations());
}

// RUNLOGX's layout: Datum, Ura, Id, User, Label name, Quantity.
void Sqlite_AddJob(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((g_file_log + ".db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        int rc = sqlite3_exec(db,
                              "BEGIN IMMEDIATE; INSERT INTO tv_data(rid, c1, c2, c3, c4, c5, c6) SELECT "
                              "coalesce(max(rid), 0) + 1, 739000, '10:00:00', coalesce(max(c3), 0) + 1, 'bench', "
                              "'Shelf label', 24 FROM tv_data; COMMIT",
                              nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations());
}

void AddLogTls(benchmark::State& state) {
    use_tls(true);
    AddLog(state, &g_server_log);
    use_tls(false);
}

void Pg_AddJob(benchmark::State& state, const std::string* conninfo) {
    PGconn* c = PQconnectdb(conninfo->c_str());
    if (PQstatus(c) != CONNECTION_OK) state.SkipWithError(PQerrorMessage(c));
    std::string sql = "SELECT pg_advisory_lock(42); INSERT INTO " + g_server_data +
                      "(c1, c2, c3, c4, c5, c6) SELECT current_date, '10:00:00', coalesce(max(c3), 0) + 1, 'bench', "
                      "'Shelf label', 24 FROM " +
                      g_server_data + "; SELECT pg_advisory_unlock(42)";
    for (auto _ : state) {
        PGresult* r = PQexec(c, sql.c_str());
        if (PQresultStatus(r) != PGRES_TUPLES_OK) state.SkipWithError(PQresultErrorMessage(r));
        PQclear(r);
    }
    state.SetItemsProcessed(state.iterations());
    PQfinish(c);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    set_up();
    benchmark::RegisterBenchmark("AddLog/file", AddLog, &g_file_log)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sqlite_AddJob", Sqlite_AddJob)->Unit(benchmark::kMicrosecond);
    if (!g_server_log.empty()) {
        benchmark::RegisterBenchmark("AddLog/server", AddLog, &g_server_log)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Pg_AddJob", Pg_AddJob, &g_server.conninfo())->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("AddLog/tls", AddLogTls)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("Pg_AddJob/tls", Pg_AddJob, &g_server.tls_conninfo())
            ->Unit(benchmark::kMicrosecond);
    }
    bench::RunTable reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n_Add_log_file / plain peer (time per job; goal on the server: at least 300 jobs/s)\n");
    for (auto [what, ours, peer] :
         {std::tuple{"file", "AddLog/file", "Sqlite_AddJob"}, std::tuple{"server", "AddLog/server", "Pg_AddJob"},
          std::tuple{"TLS", "AddLog/tls", "Pg_AddJob/tls"}}) {
        double e = reporter.time(ours), p = reporter.time(peer);
        if (e <= 0 || p <= 0) continue;
        std::printf("  %-7s _Add_log_file %8.1f us (%6.0f jobs/s)   peer %8.1f us (%6.0f jobs/s)   ratio %5.2f\n", what,
                    e * 1e6, 1 / e, p * 1e6, 1 / p, e / p);
    }
    engine::stop();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    g_server.stop();
    benchmark::Shutdown();
    return 0;
}
