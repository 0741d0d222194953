// Recording printed jobs: _Add_log_file with write 1 on a 100 000-record
// print log of the RUNLOGX layout, beside the same work done directly in
// SQLite in the same run: per job open the database, take the write lock,
// read the highest Id through its index, insert the record, commit and
// close, each change flushed to the disk as the log's are. Then eight
// processes recording at once into one log, for both, as total jobs per
// second by the clock; and one process with the table files committing as
// before every commit was synced. After the figures, the ratios.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include <tarvello/platform/engine/engine.h>
#include <tarvello/runlog/runlog.h>
#include <tarvello/test_support/temp_dir.h>

#include "../common/run_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 100000;
constexpr int kProcesses = 8;
constexpr int kJobsPerProcess = 150;
constexpr const char* kPassword = "(k)Wxdicpqb";

std::string g_dir, g_log, g_peer;

// Engine calls give 0 on success; any other code ends the program, so build_log can go on without
// error paths of its own.
void check(int rc, const char* what) {
    if (rc != 0) {
        std::fprintf(stderr, "bench_runlog: %s: %d\n", what, rc);
        std::exit(1);
    }
}

// The RUNLOGX print log with kRecords jobs, its key, indexes and password.
void build_log() {
    const char* names[] = {"Datum", "Ura", "Id", "User", "Label name", "Quantity"};
    const char* types[] = {"D", "A8", "N", "A20", "A80", "N"};
    check(engine::create_table(g_log.c_str(), 6, names, types), "create");
    // Handles count from 1 in the order of names, so the key is Datum, Ura and Id. Id comes last
    // and makes the key unique for jobs within the same second.
    engine::FieldHandle key[] = {1, 2, 3};
    check(engine::add_index(g_log.c_str(), 3, key, engine::kIndexPrimary), "key");
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    check(engine::open_table(g_log.c_str(), &t, 0, 0), "open");
    check(engine::new_record(t, &r), "record");
    for (int i = 1; i <= kRecords; ++i) {
        char time[16];
        // The time wraps after a day while the date below moves on: job 86 400 gets 00:00:00 on
        // day 730001, and job 100 000 gets 03:46:40 on that day.
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
        engine::put_date(r, 1, 730000 + i / 86400);
        engine::put_text(r, 2, time);
        engine::put_double(r, 3, i);
        engine::put_text(r, 4, "operator");
        engine::put_text(r, 5, "Shelf label 40x20");
        engine::put_double(r, 6, i % 100);
        check(engine::insert_record(t, r), "insert");
    }
    engine::close_table(t);
    // The secondary indexes are added once the records are in, so they are built in one go and not
    // updated by 100 000 inserts. They cover User, Label name, Quantity and Id; build_peer creates
    // the same four.
    for (engine::FieldHandle f : {4, 5, 6, 3})
        check(engine::add_index(g_log.c_str(), 1, &f, engine::kIndexSecondaryMaintained), "index");
    // Protection comes last, so the calls above work on a table without a password.
    check(engine::protect_table(g_log.c_str(), kPassword), "protect");
}

void exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "bench_runlog: %s: %s\n", sql, err ? err : "?");
        std::exit(1);
    }
}

// The same log as a plain SQLite database.
void build_peer() {
    sqlite3* db = nullptr;
    if (sqlite3_open(g_peer.c_str(), &db) != SQLITE_OK) std::exit(1);
    // WAL mode is stored in the database file, so the connections that peer_job opens later use it
    // too.
    exec(db, "PRAGMA journal_mode=WAL");
    exec(db,
         "CREATE TABLE log(datum INTEGER NOT NULL, ura TEXT NOT NULL, id REAL NOT NULL, user TEXT NOT NULL, "
         "label TEXT NOT NULL, qty REAL NOT NULL)");
    // A single transaction around the loop spares a commit for each of the 100 000 inserts.
    exec(db, "BEGIN");
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO log VALUES (?, ?, ?, 'operator', 'Shelf label 40x20', ?)", -1, &ins, nullptr);
    for (int i = 1; i <= kRecords; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", i / 3600 % 24, i / 60 % 60, i % 60);
        sqlite3_bind_int(ins, 1, 730000 + i / 86400);
        // SQLITE_TRANSIENT makes SQLite copy the text, because the buffer goes out of scope at the
        // end of each pass.
        sqlite3_bind_text(ins, 2, time, -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ins, 3, i);
        // The quantity is parameter 4 although it is the sixth column, since user and label are
        // literals in the statement.
        sqlite3_bind_double(ins, 4, i % 100);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    exec(db, "COMMIT");
    exec(db, "CREATE UNIQUE INDEX pk ON log(datum, ura, id)");
    for (const char* c : {"user", "label", "qty", "id"})
        exec(db, (std::string("CREATE INDEX i_") + c + " ON log(" + c + ")").c_str());
    sqlite3_close(db);
}

// One job done directly in SQLite; returns the new Id.
long peer_job() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_peer.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::exit(1);
    // Must come before BEGIN IMMEDIATE: with several processes at work, a busy lock is then waited
    // for, up to 60 s, instead of failing at once and ending the process through exec.
    sqlite3_busy_timeout(db, 60000);
    // Unlike the journal mode, this setting belongs to the connection, so each job has to set it
    // again to have its commit flushed.
    exec(db, "PRAGMA synchronous=FULL");
    // Takes the write lock before the highest Id is read. With a plain BEGIN two processes could
    // both read 100 000 and both go on with 100 001.
    exec(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* q = nullptr;
    // The index i_id delivers the highest Id without a scan or a sort. An empty log has no row,
    // and the first Id is then 1.
    sqlite3_prepare_v2(db, "SELECT id FROM log ORDER BY id DESC LIMIT 1", -1, &q, nullptr);
    long id = sqlite3_step(q) == SQLITE_ROW ? static_cast<long>(sqlite3_column_double(q, 0)) + 1 : 1;
    // The statement is finalized before q is used again, and the insert likewise before COMMIT;
    // sqlite3_close refuses to close a connection that still has open statements.
    sqlite3_finalize(q);
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    sqlite3_prepare_v2(db, "INSERT INTO log VALUES (?, ?, ?, ?, ?, ?)", -1, &q, nullptr);
    // The fixed day number lies above those of build_peer, which end at 730001, so new jobs go to
    // the end of the unique index.
    sqlite3_bind_int(q, 1, 740000);
    sqlite3_bind_text(q, 2, time, -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(q, 3, static_cast<double>(id));
    // These literals outlive the statement, so SQLITE_STATIC saves the copy that the local time
    // buffer above needs.
    sqlite3_bind_text(q, 4, "ann", -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 5, "Shelf label 40x20", -1, SQLITE_STATIC);
    sqlite3_bind_double(q, 6, 24);
    if (sqlite3_step(q) != SQLITE_DONE) std::exit(1);
    sqlite3_finalize(q);
    exec(db, "COMMIT");
    sqlite3_close(db);
    return id;
}

// The last argument 1 makes the call write the record; user, label and quantity are the same as in
// peer_job. A result of -1 means failure.
long log_job() {
    return _Add_log_file(g_log.c_str(), "ann", "Shelf label 40x20", 24, 1);
}

// Each iteration adds a record, so the log keeps growing during the run and is a little larger
// than kRecords for whatever runs next.
void Runlogx_AddLogFile(benchmark::State& state) {
    for (auto _ : state)
        if (log_job() == -1) state.SkipWithError("_Add_log_file gave -1");
    state.SetItemsProcessed(state.iterations());
}

// The same with the table files committing as they did before every commit
// was synced (synchronous=NORMAL where a table is not opened to save every
// change).
void Runlogx_AddLogFile_SyncNormal(benchmark::State& state) {
    ::setenv("TARVELLO_ENGINE_SYNCHRONOUS", "normal", 1);
    for (auto _ : state)
        if (log_job() == -1) state.SkipWithError("_Add_log_file gave -1");
    ::unsetenv("TARVELLO_ENGINE_SYNCHRONOUS");
    state.SetItemsProcessed(state.iterations());
}

void Sqlite_AddJob(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(peer_job());
    state.SetItemsProcessed(state.iterations());
}

// kProcesses processes recording kJobsPerProcess jobs each, started at once;
// the time is the wall time until the last one ends.
template <long (*Job)()>
void at_once(benchmark::State& state, bool engine_child) {
    for (auto _ : state) {
        int gate[2];
        if (pipe(gate) != 0) std::exit(1);
        pid_t pids[kProcesses];
        for (pid_t& pid : pids) {
            pid = fork();
            if (pid == 0) {
                close(gate[1]);
                char c;
                (void)!read(gate[0], &c, 1);
                if (engine_child) engine::start("bench-child", 2);
                int failed = 0;
                for (int j = 0; j < kJobsPerProcess; ++j)
                    failed += Job() == -1;
                _exit(failed ? 1 : 0);
            }
        }
        close(gate[0]);
        const auto start = std::chrono::steady_clock::now();
        close(gate[1]);
        bool ok = true;
        for (pid_t pid : pids) {
            int status = 0;
            waitpid(pid, &status, 0);
            ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!ok) state.SkipWithError("a process failed to record a job");
    }
    state.SetItemsProcessed(state.iterations() * kProcesses * kJobsPerProcess);
}

void Runlogx_AddLogFile_8Processes(benchmark::State& state) {
    at_once<log_job>(state, true);
}
void Sqlite_AddJob_8Processes(benchmark::State& state) {
    at_once<peer_job>(state, false);
}

// Jobs per second by the clock: a job waits for the disk, which costs the
// process no CPU time.
BENCHMARK(Runlogx_AddLogFile)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Runlogx_AddLogFile_SyncNormal)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Sqlite_AddJob)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Runlogx_AddLogFile_8Processes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(Sqlite_AddJob_8Processes)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_dir = test_support::make_temp_dir("tarvello-bench-runlog").string();
    if (g_dir.empty()) return 1;
    g_log = g_dir + "/RUNLOG";
    g_peer = g_dir + "/peer.sqlite";
    if (engine::start("bench", 2)) return 1;
    build_log();
    build_peer();
    bench::RunTable reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double one = reporter.rate("Runlogx_AddLogFile"), peer = reporter.rate("Sqlite_AddJob");
    const double normal = reporter.rate("Runlogx_AddLogFile_SyncNormal");
    const double eight = reporter.rate("Runlogx_AddLogFile_8Processes");
    const double peer_eight = reporter.rate("Sqlite_AddJob_8Processes");
    std::printf("\nrecording a job in a %d-record RUNLOGX log (goal: at least 600 jobs/s, within 1.3x of SQLite)\n",
                kRecords);
    if (one > 0 && peer > 0)
        std::printf("  one process     _Add_log_file %8.0f jobs/s   SQLite %8.0f jobs/s   time ratio %5.2f\n", one,
                    peer, peer / one);
    if (one > 0 && normal > 0)
        std::printf(
            "  durability      every commit synced %8.0f jobs/s   before (synchronous=NORMAL) %8.0f jobs/s   "
            "time ratio %5.2f\n",
            one, normal, normal / one);
    if (eight > 0 && peer_eight > 0)
        std::printf("  %d processes     _Add_log_file %8.0f jobs/s   SQLite %8.0f jobs/s   time ratio %5.2f\n",
                    kProcesses, eight, peer_eight, peer_eight / eight);
    engine::stop();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    benchmark::Shutdown();
    return 0;
}
