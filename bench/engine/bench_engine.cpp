// The table engine on both backends, each beside its plain peer, on one
// 100 000-record table each, in one run: a full walk with next (on files
// also of a table whose records came in random key order), finds by
// the primary key and by an indexed field, and open-append-close cycles
// (the print log does one per printed job); and tabletool's import of
// 100 000 records into a file beside plain SQLite inserting the same lines'
// values with one prepared statement in one transaction. After the
// figures, each engine figure is given as a ratio to its peer (the median
// of the repetitions with --benchmark_repetitions=N, which steadies the
// figures on a busy machine).
//
// Files: the peers read the engine's own database file directly with
// prepared statements: the walk's peer is the plain scan of every row in
// storage order (and, for information, the same rows in key order as the
// engine walks them), reading every column; the finds look the same values
// up through the same indexes, and the append cycle opens the file, inserts
// one row and closes.
//
// Server: a private PostgreSQL server started for the run (fsync on, Unix
// socket only; scripts/pg-test-server). The peers are plain libpq on the
// engine's own server table: one SELECT of every row (binary results, every
// column read), in storage and in key order; the finds as prepared SELECTs
// with LIMIT 1; the append as one prepared INSERT on a connection kept open
// (the engine too keeps its connection between opens); the open of a table
// whose schema has not changed beside one plain prepared query (an open is
// one exchange; the test of the schema cache counts them). Without the server's
// programs the server half is left out with one line saying so.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include <tarvello/platform/engine/engine.h>
#include <tarvello/test_support/temp_dir.h>

#include <charconv>
#include <sstream>
#include <string_view>
#include <vector>

#include "import.h"

#include "../common/private_pg_server.h"
#include "../common/run_table.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Builds the same 100 000 rows in a file table and, if a server could be started, in a server
// table, then times the engine and its plain peers on them and prints the ratios. build must run
// before register_all, which looks at g_server_table to decide whether the server benchmarks exist
// and hands out pointers to the table names. The globals are shared by all benchmarks, and the
// append cycles add rows to the tables whose exact size the walks check, so the walks are
// registered first. The import benchmarks work on tables of their own.
[[noreturn]] void die(const char* why);

constexpr int kRecords = 100000;

std::string g_dir;
std::string g_table;         // DIR/file/items: Id N (key), Name A20 (index 2), Qty N, Datum D
std::string g_shuffled;      // DIR/file/shuffled: the same records inserted in random key order
std::string g_server_table;  // DIR/server/items on the server; empty without one
bench::PrivatePgServer g_server;
std::string g_server_data;  // tarvello.tN, the server table's data

// 7919 shares no factor with 100 000, so ids 1 to 100 000 give 100 000 different names in
// scattered order: 1 gives name0007919, 13 gives name0002947 and 100 000 gives name0000000. The
// largest product, 791 900 000, still fits in an int.
std::string name_of(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "name%07d", (i * 7919) % kRecords);
    return buf;
}

void fill(const std::string& table, bool shuffled = false) {
    const char* names[] = {"Id", "Name", "Qty", "Datum"};
    const char* types[] = {"N", "A20", "N", "D"};
    if (create_table(table.c_str(), 4, names, types)) die("the set-up failed");
    FieldHandle key = 1, name = 2;
    if (add_index(table.c_str(), 1, &key, kIndexPrimary)) die("the set-up failed");
    TableHandle t = 0;
    RecordHandle r = 0;
    if (open_table(table.c_str(), &t, 0, 0) || new_record(t, &r)) die("the set-up failed");
    std::vector<int> ids(kRecords);
    for (int i = 0; i < kRecords; ++i)
        ids[static_cast<size_t>(i)] = i + 1;
    if (shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937(7));
    for (int i : ids) {
        put_double(r, 1, i);
        put_text(r, 2, name_of(i).c_str());
        put_double(r, 3, i % 50);
        put_date(r, 4, 730000 + i % 3000);
        if (insert_record(t, r)) die("the set-up failed");
    }
    close_table(t);
    if (add_index(table.c_str(), 1, &name, kIndexSecondaryMaintained)) die("the set-up failed");
}

// Gives up the run, stopping the private server first.
[[noreturn]] void die(const char* why) {
    std::fprintf(stderr, "bench: %s\n", why);
    g_server.stop();
    std::exit(1);
}

// Starts the private server and points the engine's server directory at it.
bool start_server() {
    if (!g_server.start(g_dir)) return false;
    fs::create_directory(g_dir + "/windir");
    g_server.write_setting(g_dir + "/windir", g_dir + "/server");
    // Set before build starts the engine, so that the engine finds the server setting by the time
    // it opens tables.
    setenv("TARVELLO_WINDIR", (g_dir + "/windir").c_str(), 1);
    return true;
}

void build() {
    g_dir = test_support::make_temp_dir("tarvello-bench-engine").string();
    if (g_dir.empty()) die("the set-up failed");
    fs::create_directory(g_dir + "/file");
    fs::create_directory(g_dir + "/server");
    g_table = g_dir + "/file/items";
    bool server = start_server();
    if (start("bench", 2)) die("the set-up failed");
    fill(g_table);
    g_shuffled = g_dir + "/file/shuffled";
    fill(g_shuffled, true);
    if (!server) return;
    g_server_table = g_dir + "/server/items";
    fill(g_server_table);
    char where[256];
    if (table_location(g_server_table.c_str(), sizeof where, where)) die("the set-up failed");
    std::string w = where;  // "server table tarvello.tN (...)"
    size_t at = w.find("tarvello.t");
    if (w.rfind("server", 0) != 0 || at == std::string::npos) die("the set-up failed");
    g_server_data = w.substr(at, w.find_first_of(", ", at) - at);
}

sqlite3* open_peer(const std::string& table = g_table) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((table + ".db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("the set-up failed");
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    return db;
}

// ---- full walk -----------------------------------------------------------

void sqlite_scan(benchmark::State& state, const char* sql, const std::string& table = g_table);

// Opening the table and making the record buffer stay outside the loop, so the time covers the
// walk alone.
void Engine_Walk(benchmark::State& state, const std::string* table) {
    TableHandle t = 0;
    RecordHandle r = 0;
    open_table(table->c_str(), &t, 0, 0);
    new_record(t, &r);
    for (auto _ : state) {
        long n = 0;
        double sum = 0;
        // The loop ends on any code other than kOk, be it the end of the table or an error; the
        // count below tells a full walk from one that broke off.
        for (int rc = first_record(t); rc == kOk; rc = next_record(t)) {
            read_record(t, r);
            double q = 0;
            get_double(r, 3, &q);
            sum += q;
            ++n;
        }
        if (n != kRecords) state.SkipWithError("walk saw the wrong number of records");
        // Without this the compiler could drop the sum and with it part of the work being
        // measured.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    close_table(t);
}

// The plain scan: every row in storage order, every column read.
void Sqlite_Walk(benchmark::State& state) {
    // c1 to c4 hold Id, Name, Qty and Datum.
    sqlite_scan(state, "SELECT rid, c1, c2, c3, c4 FROM tv_data");
}
// The same rows in key order, through the key index, as the engine walks.
void Sqlite_WalkByKey(benchmark::State& state) {
    sqlite_scan(state, "SELECT rid, c1, c2, c3, c4 FROM tv_data ORDER BY c1, rid");
}

// The plain scan of the shuffled table's file, in storage and in key order.
void Sqlite_WalkShuffled(benchmark::State& state) {
    sqlite_scan(state, "SELECT rid, c1, c2, c3, c4 FROM tv_data", g_shuffled);
}
void Sqlite_WalkShuffledByKey(benchmark::State& state) {
    sqlite_scan(state, "SELECT rid, c1, c2, c3, c4 FROM tv_data ORDER BY c1, rid", g_shuffled);
}

void sqlite_scan(benchmark::State& state, const char* sql, const std::string& table) {
    sqlite3* db = open_peer(table);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    for (auto _ : state) {
        long n = 0;
        double sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_int64(s, 0));
            benchmark::DoNotOptimize(sqlite3_column_double(s, 1));
            benchmark::DoNotOptimize(sqlite3_column_text(s, 2));
            sum += sqlite3_column_double(s, 3);
            benchmark::DoNotOptimize(sqlite3_column_int64(s, 4));
            ++n;
        }
        sqlite3_reset(s);
        if (n != kRecords) state.SkipWithError("scan saw the wrong number of rows");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// ---- finds ---------------------------------------------------------------

void Engine_FindKey(benchmark::State& state, const std::string* table) {
    TableHandle t = 0;
    RecordHandle r = 0;
    open_table(table->c_str(), &t, 0, 0);
    new_record(t, &r);
    // The peers use the same fixed seed, so all of them look up the same sequence of keys.
    std::mt19937 rng(1);
    for (auto _ : state) {
        // Gives 1 to 100 000, the ids written by fill, so a miss is an error and not a matter of
        // chance.
        put_double(r, 1, 1 + rng() % kRecords);
        if (find_key(t, r, 1, kFindFirst) != kOk) state.SkipWithError("key not found");
    }
    state.SetItemsProcessed(state.iterations());
    close_table(t);
}

void Sqlite_FindKey(benchmark::State& state) {
    sqlite3* db = open_peer();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT rid, c1, c2, c3, c4 FROM tv_data WHERE c1 = ? ORDER BY c1, rid LIMIT 1", -1, &s,
                       nullptr);
    std::mt19937 rng(1);
    for (auto _ : state) {
        sqlite3_bind_double(s, 1, 1 + rng() % kRecords);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("key not found");
        // Reads a column beyond the key, so the row itself has to be fetched and not just its
        // index entry.
        benchmark::DoNotOptimize(sqlite3_column_text(s, 2));
        // A statement that has been stepped takes no new value until it is reset; without this the
        // next bind would fail.
        sqlite3_reset(s);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(s);
    sqlite3_close(db);
}

void Engine_FindField(benchmark::State& state, const std::string* table) {
    TableHandle t = 0;
    RecordHandle r = 0;
    // Opened on index 2, the one on Name, where the other benchmarks pass 0.
    open_table(table->c_str(), &t, 2, 0);
    new_record(t, &r);
    std::mt19937 rng(2);
    for (auto _ : state) {
        put_text(r, 2, name_of(1 + static_cast<int>(rng() % kRecords)).c_str());
        if (find_field(t, r, 2, kFindFirst) != kOk) state.SkipWithError("name not found");
    }
    state.SetItemsProcessed(state.iterations());
    close_table(t);
}

void Sqlite_FindField(benchmark::State& state) {
    sqlite3* db = open_peer();
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT rid, c1, c2, c3, c4 FROM tv_data WHERE c2 = ? ORDER BY c2, rid LIMIT 1", -1, &s,
                       nullptr);
    std::mt19937 rng(2);
    for (auto _ : state) {
        // Building the name is part of the measured time here, as it is in the engine's and the
        // server's version.
        std::string n = name_of(1 + static_cast<int>(rng() % kRecords));
        // SQLITE_TRANSIENT makes SQLite copy the text, since the binding outlasts n, which is gone
        // at the end of the iteration.
        sqlite3_bind_text(s, 1, n.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("name not found");
        benchmark::DoNotOptimize(sqlite3_column_double(s, 1));
        sqlite3_reset(s);
    }
    state.SetItemsProcessed(state.iterations());
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// ---- open, append, close ------------------------------------------------

int g_next_id = kRecords + 1;

void Engine_OpenAppendClose(benchmark::State& state, const std::string* table) {
    for (auto _ : state) {
        TableHandle t = 0;
        RecordHandle r = 0;
        if (open_table(table->c_str(), &t, 0, 0) || new_record(t, &r)) state.SkipWithError("open failed");
        put_double(r, 1, g_next_id++);
        // All appended rows share this name, which the index on Name permits, and it cannot match
        // any name that the finds look for.
        put_text(r, 2, "appended");
        put_double(r, 3, 1);
        put_date(r, 4, 740000);
        if (insert_record(t, r)) state.SkipWithError("append failed");
        close_table(t);
    }
    state.SetItemsProcessed(state.iterations());
}

// The open alone of a table whose schema has not changed (the close is not
// timed): on the server one exchange, the table's lock with its schema's
// stamp.
void Engine_Open(benchmark::State& state, const std::string* table) {
    for (auto _ : state) {
        TableHandle t = 0;
        if (open_table(table->c_str(), &t, 0, 0)) state.SkipWithError("open failed");
        state.PauseTiming();
        close_table(t);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void Sqlite_OpenAppendClose(benchmark::State& state) {
    for (auto _ : state) {
        sqlite3* db = open_peer();
        sqlite3_stmt* s = nullptr;
        // The table is stored in key order: the row id is the largest + 1.
        sqlite3_prepare_v2(
            db,
            "INSERT INTO tv_data(rid, c1, c2, c3, c4) SELECT coalesce(max(rid), 0) + 1, ?, 'appended', 1, "
            "740000 FROM tv_data",
            -1, &s, nullptr);
        sqlite3_bind_double(s, 1, g_next_id++);
        if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("append failed");
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations());
}

// ---- plain libpq on the server table -------------------------------------

PGconn* pg_peer() {
    PGconn* c = PQconnectdb(g_server.conninfo().c_str());
    if (PQstatus(c) != CONNECTION_OK) die("the set-up failed");
    return c;
}

// PostgreSQL sends a binary float8 as 8 bytes, highest first. Putting them together by shifts
// works on any byte order: 3F F0 and six zero bytes give 0x3FF0000000000000, which is 1.0.
double float8(const char* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | static_cast<unsigned char>(p[i]);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// order is appended to the statement as it stands, so it must be empty or begin with a space.
void pg_scan(benchmark::State& state, const std::string& order) {
    PGconn* c = pg_peer();
    std::string sql = "SELECT rid, c1, c2, c3, c4 FROM " + g_server_data + order;
    for (auto _ : state) {
        // The final 1 asks for binary results. The call returns once the complete result is in
        // memory, so the loop below reads from memory and not from the connection.
        PGresult* r = PQexecParams(c, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        // A failed query gives 0 rows here, so the row count check below catches it as well.
        long n = PQntuples(r);
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 5; ++k)
                benchmark::DoNotOptimize(PQgetvalue(r, i, k));
            benchmark::DoNotOptimize(float8(PQgetvalue(r, i, 1)));
            sum += float8(PQgetvalue(r, i, 3));
        }
        PQclear(r);
        if (n != kRecords) state.SkipWithError("select saw the wrong number of rows");
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    PQfinish(c);
}
void Pg_Walk(benchmark::State& state) {
    pg_scan(state, "");
}
void Pg_WalkByKey(benchmark::State& state) {
    // Id is unique, so c1 alone settles the order.
    pg_scan(state, " ORDER BY c1");
}

// The inverse of float8, for parameters: the lowest byte goes to the last place and u is shifted
// down from there. 2.0 becomes 40 followed by seven zero bytes.
std::string binary(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    std::string s(8, '\0');
    for (int i = 7; i >= 0; --i, u >>= 8)
        s[static_cast<size_t>(i)] = static_cast<char>(u & 0xff);
    return s;
}

// One prepared statement with one parameter (float8 701 or text 25), run
// with a value from next() per iteration; the row must be there.
template <class F>
void pg_one(benchmark::State& state, const std::string& sql, Oid type, F next, bool want_row) {
    PGconn* c = pg_peer();
    PQclear(PQprepare(c, "q", sql.c_str(), 1, &type));
    for (auto _ : state) {
        // v has to live until the statement has run, because vals merely points into it.
        std::string v = next();
        const char* vals[] = {v.data()};
        // Binary values may contain zero bytes, so the length is passed and cannot be found from a
        // terminator.
        int lens[] = {static_cast<int>(v.size())}, fmts[] = {1};
        PGresult* r = PQexecPrepared(c, "q", 1, vals, lens, fmts, 1);
        // A SELECT must bring exactly one row. An INSERT returns none, so there the status of the
        // command is checked instead.
        bool ok = want_row ? PQntuples(r) == 1 : PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) state.SkipWithError(PQresultErrorMessage(r));
        // The error message used above belongs to the result, so it is released after that use.
        PQclear(r);
    }
    state.SetItemsProcessed(state.iterations());
    PQfinish(c);
}

// One plain exchange: a prepared query of the table's row in the catalog.
void Pg_Query(benchmark::State& state) {
    pg_one(
        state, "SELECT keycount FROM tarvello.tables WHERE id = $1::float8::bigint", 701,
        [&] { return binary(std::stod(g_server_data.substr(g_server_data.find(".t") + 2))); }, true);
}

void Pg_FindKey(benchmark::State& state) {
    std::mt19937 rng(1);
    pg_one(
        state, "SELECT rid, c1, c2, c3, c4 FROM " + g_server_data + " WHERE c1 = $1 LIMIT 1", 701,
        [&] { return binary(1 + rng() % kRecords); }, true);
}
void Pg_FindField(benchmark::State& state) {
    std::mt19937 rng(2);
    pg_one(
        state, "SELECT rid, c1, c2, c3, c4 FROM " + g_server_data + " WHERE c2 = $1 ORDER BY c2, rid LIMIT 1", 25,
        [&] { return name_of(1 + static_cast<int>(rng() % kRecords)); }, true);
}
void Pg_Append(benchmark::State& state) {
    pg_one(
        state, "INSERT INTO " + g_server_data + "(c1, c2, c3, c4) VALUES ($1, 'appended', 1, '2027-01-04')", 701,
        [&] { return binary(g_next_id++); }, false);
}

// ---- bulk import -----------------------------------------------------------

// The import text: a header line and 100 000 records.
const std::string& import_text() {
    // Built on the first call and kept for the whole run. Both import benchmarks ask for it while
    // the timing is paused, so making it does not count.
    static const std::string kText = [] {
        std::string t = "Code\tName\tPrice\tMade\n";
        char line[128];
        for (int i = 0; i < kRecords; ++i) {
            // Record 12345 becomes C0012345, Name number 12345, 345.50 and 20201026. Days stop at
            // 28, so the date is valid in every month.
            std::snprintf(line, sizeof line, "C%07d\tName number %d\t%d.50\t2020%02d%02d\n", i, i, i % 1000, i % 12 + 1,
                          i % 28 + 1);
            t += line;
        }
        return t;
    }();
    return kText;
}

void Engine_Import(benchmark::State& state) {
    const std::string table = g_dir + "/imported";
    const char* names[] = {"Code", "Name", "Price", "Made"};
    const char* types[] = {"A10", "A40", "$", "D"};
    FieldHandle key = 1;
    for (auto _ : state) {
        // Creating the table and copying the text into a stream are left out of the time. Every
        // iteration imports the same keys, so it needs an empty table to begin with.
        state.PauseTiming();
        if (create_table(table.c_str(), 4, names, types) || add_index(table.c_str(), 1, &key, kIndexPrimary))
            state.SkipWithError("create failed");
        std::istringstream in(import_text());
        std::ostringstream err;
        state.ResumeTiming();
        TableHandle t = 0;
        long imported = 0;
        // The open comes first, so a table that failed to open is not imported into. The count
        // must be complete, since a partial import would look faster than it is.
        if (open_table(table.c_str(), &t, 0, 0) || tabletool::import_records(t, table, in, "bench", err, imported) ||
            imported != kRecords)
            state.SkipWithError(("import failed: " + err.str()).c_str());
        close_table(t);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void Sqlite_Import(benchmark::State& state) {
    const std::string file = g_dir + "/peer-import.db";
    for (auto _ : state) {
        state.PauseTiming();
        // The -wal and -shm files belong to the database of the iteration before and must not be
        // left for the new one. Removing a file that does not exist is no error.
        for (const char* ext : {"", "-wal", "-shm"})
            fs::remove(file + ext);
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // The unique index on c1 gives the peer the same kind of work as the engine's primary key
        // on Code.
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE tv_data(rid INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT, c3 REAL, c4 INTEGER);"
                     "CREATE UNIQUE INDEX tv_pk ON tv_data(c1)",
                     nullptr, nullptr, nullptr);
        const std::string& text = import_text();
        state.ResumeTiming();
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO tv_data(c1, c2, c3, c4) VALUES (?, ?, ?, ?)", -1, &s, nullptr);
        // One transaction spans all rows; otherwise every insert would be a commit of its own.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        std::string_view rest(text);
        rest.remove_prefix(rest.find('\n') + 1);  // the header line
        long n = 0;
        while (!rest.empty()) {
            std::string_view line = rest.substr(0, rest.find('\n'));
            // The + 1 skips the newline, so every line must end with one, the last included, as
            // import_text sees to.
            rest.remove_prefix(line.size() + 1);
            std::string_view col[4];
            for (int k = 0; k < 4; ++k) {
                size_t tab = line.find('\t');
                // In the last column no tab is found, so substr takes the rest of the line and the
                // next statement empties it.
                col[k] = line.substr(0, tab);
                line.remove_prefix(tab == std::string_view::npos ? line.size() : tab + 1);
            }
            double price = 0;
            long long made = 0;
            std::from_chars(col[2].data(), col[2].data() + col[2].size(), price);
            // The date is stored as the plain number, such as 20201026, and is not converted to a
            // day count.
            std::from_chars(col[3].data(), col[3].data() + col[3].size(), made);
            // SQLITE_STATIC saves a copy: the views point into the import text, which lives until
            // the program ends.
            sqlite3_bind_text(s, 1, col[0].data(), static_cast<int>(col[0].size()), SQLITE_STATIC);
            sqlite3_bind_text(s, 2, col[1].data(), static_cast<int>(col[1].size()), SQLITE_STATIC);
            sqlite3_bind_double(s, 3, price);
            sqlite3_bind_int64(s, 4, made);
            if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
            sqlite3_reset(s);
            ++n;
        }
        // The commit falls inside the measured time, as it is part of what makes the rows
        // permanent.
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK || n != kRecords)
            state.SkipWithError("commit failed");
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void register_all() {
    auto both = [](const char* name, void (*f)(benchmark::State&, const std::string*), benchmark::TimeUnit unit) {
        benchmark::RegisterBenchmark((std::string(name) + "/file").c_str(), f, &g_table)->Unit(unit);
        if (!g_server_table.empty())
            benchmark::RegisterBenchmark((std::string(name) + "/server").c_str(), f, &g_server_table)->Unit(unit);
    };
    auto peer = [](const char* name, void (*f)(benchmark::State&), benchmark::TimeUnit unit, bool server) {
        if (!server || !g_server_table.empty()) benchmark::RegisterBenchmark(name, f)->Unit(unit);
    };
    both("Engine_Walk", Engine_Walk, benchmark::kMillisecond);
    peer("Sqlite_Walk", Sqlite_Walk, benchmark::kMillisecond, false);
    peer("Sqlite_WalkByKey", Sqlite_WalkByKey, benchmark::kMillisecond, false);
    benchmark::RegisterBenchmark("Engine_Walk/shuffled", Engine_Walk, &g_shuffled)->Unit(benchmark::kMillisecond);
    peer("Sqlite_WalkShuffled", Sqlite_WalkShuffled, benchmark::kMillisecond, false);
    peer("Sqlite_WalkShuffledByKey", Sqlite_WalkShuffledByKey, benchmark::kMillisecond, false);
    peer("Pg_Walk", Pg_Walk, benchmark::kMillisecond, true);
    peer("Pg_WalkByKey", Pg_WalkByKey, benchmark::kMillisecond, true);
    both("Engine_FindKey", Engine_FindKey, benchmark::kMicrosecond);
    peer("Sqlite_FindKey", Sqlite_FindKey, benchmark::kMicrosecond, false);
    peer("Pg_FindKey", Pg_FindKey, benchmark::kMicrosecond, true);
    both("Engine_FindField", Engine_FindField, benchmark::kMicrosecond);
    peer("Sqlite_FindField", Sqlite_FindField, benchmark::kMicrosecond, false);
    peer("Pg_FindField", Pg_FindField, benchmark::kMicrosecond, true);
    both("Engine_Open", Engine_Open, benchmark::kMicrosecond);
    peer("Pg_Query", Pg_Query, benchmark::kMicrosecond, true);
    both("Engine_OpenAppendClose", Engine_OpenAppendClose, benchmark::kMicrosecond);
    peer("Sqlite_OpenAppendClose", Sqlite_OpenAppendClose, benchmark::kMicrosecond, false);
    peer("Pg_Append", Pg_Append, benchmark::kMicrosecond, true);
    benchmark::RegisterBenchmark("Engine_Import", Engine_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
    benchmark::RegisterBenchmark("Sqlite_Import", Sqlite_Import)->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    build();
    register_all();
    bench::RunTable reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nengine / plain peer (time per operation; goals: the walks at most 1.3, the import at most 3.0)\n");
    struct Pair {
        const char* what;
        const char* engine;
        const char* peer;
    } pairs[] = {{"Walk", "Engine_Walk/file", "Sqlite_Walk"},
                 {"Walk (key order)", "Engine_Walk/file", "Sqlite_WalkByKey"},
                 {"Walk, shuffled", "Engine_Walk/shuffled", "Sqlite_WalkShuffled"},
                 {"  (key order)", "Engine_Walk/shuffled", "Sqlite_WalkShuffledByKey"},
                 {"FindKey", "Engine_FindKey/file", "Sqlite_FindKey"},
                 {"FindField", "Engine_FindField/file", "Sqlite_FindField"},
                 {"OpenAppendClose", "Engine_OpenAppendClose/file", "Sqlite_OpenAppendClose"},
                 {"Import 100 000", "Engine_Import", "Sqlite_Import"},
                 {"Walk", "Engine_Walk/server", "Pg_Walk"},
                 {"Walk (key order)", "Engine_Walk/server", "Pg_WalkByKey"},
                 {"FindKey", "Engine_FindKey/server", "Pg_FindKey"},
                 {"FindField", "Engine_FindField/server", "Pg_FindField"},
                 {"Open", "Engine_Open/server", "Pg_Query"},
                 {"OpenAppendClose", "Engine_OpenAppendClose/server", "Pg_Append"}};
    for (const Pair& p : pairs) {
        const char* what = p.what;
        double e = reporter.time(p.engine);
        double s = reporter.time(p.peer);
        if (e <= 0 || s <= 0) continue;
        const bool server = std::string(p.peer).rfind("Pg_", 0) == 0;
        std::printf("  %-7s %-18s engine %10.2f us   %-7s %10.2f us   ratio %5.2f", server ? "server" : "file", what,
                    e * 1e6, server ? "libpq" : "sqlite", s * 1e6, e / s);
        if (std::string(what) == "OpenAppendClose") std::printf("   (%.0f cycles/s)", 1.0 / e);
        std::printf("\n");
    }
    stop();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    g_server.stop();
    benchmark::Shutdown();
    return 0;
}
