// The server backend. Every table lives in one database, schema "tarvello":
//
//   tarvello.meta(k, v)            'version' = the catalog's layout (kSchemaVersion)
//   tarvello.tables(id, path, dir, keycount, password, stamp, view)
//                                  one row per table; path is the table's
//                                  absolute path (without extension), dir its
//                                  directory; password a hash or ''; stamp
//                                  moves with every structural change; view
//                                  the name of its view
//   tarvello.fields(tid, no, name, type)     fields 1..n, type texts
//   tarvello.indexes(tid, id, name, fields, built)  secondary indexes, field
//                                  numbers as decimal numbers separated by
//                                  blanks
//   tarvello.t<id>(rid, c1 .. cn)  the records of table <id>; rid is the row id
//
// The data table's name comes from the table's number, never from its path
// or field names: two paths never share a table, and no name of a caller
// ever becomes an identifier of a statement that the engine runs on its
// records. Columns have the types PostgreSQL users expect: texts are text
// COLLATE "C" (they compare byte by byte, as in files), numbers double
// precision, currency numeric, dates date, short numbers smallint; blanks
// are each type's lowest value (-infinity, -Infinity, -32768, ''). Every
// value is a bound parameter in binary form.
//
// For people and their tools, schema "tarvello_tables" holds one view per
// table, named after the table (NAME, or NAME~<id> when another table of
// that name has it), its columns named after the fields, blanks shown as
// NULL, and a comment on the view and on each column saying what it is.
// The views are made by the statements that create a table; names in them
// are quoted as identifiers, comments as literals.
//
// A catalog of the first layout (texts as bytea, dates as day numbers,
// currency as double precision, no views; it has no tarvello.meta) is
// migrated by the first connection of this engine, in one transaction
// under the catalog's lock.
//
// One connection per process serves every open table. Locks are advisory
// locks of that session (the table lock shared for an open, exclusive for a
// structural change; the lock by name exclusive), counted here so that two
// handles of one process conflict as two processes do. Every change sends a
// notice (NOTIFY tarvello, payload the table's number) in its transaction;
// the change stamp of a table counts this process's own changes and the
// notices of other sessions, and asks the server when it last heard from it
// more than kFreshUs ago: a change committed elsewhere is seen by the next
// read that comes more than that after this process's last exchange with
// the server (the server delivers every notice due before it answers).
//
// The schema of every table opened is kept (PgBackend::Cached): an open of a
// table whose schema is unchanged is one round trip, the shared lock and
// the table's stamp read after it in the same exchange; a stamp that moved
// (a structural change anywhere) makes the open read the schema again.
//
// Changes made one transaction (begin_changes) run on a second connection
// of their own until they end.
//
// A lost connection makes the call answer kErrDriveNotReady; tables opened
// on it keep answering that (their locks went with the session) until they
// are closed, and the next open connects again (with a connection string of
// several hosts, to the first that takes writes). No call waits on the
// server longer than kQueryTimeoutMs (connecting: kConnectTimeoutS).
#include "pg_backend.h"

#include <libpq-fe.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <unordered_map>

#include "dates.h"
#include "fault.h"
#include "password.h"
#include "types.h"
#include "utf8.h"

namespace engine {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kQueryTimeoutMs = 15000;
constexpr const char* kConnectTimeoutS = "5";
constexpr long kFreshUs = 1000;
constexpr size_t kMaxFileName = 255;
constexpr std::int64_t kCatalogLock = 0x7461727665l;  // serialises creating the catalog
constexpr std::int64_t kViewLock = 0x7461727666l;     // serialises naming views
constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20, kFloat8 = 701, kText = 25, kDate = 1082;
constexpr const char* kSchemaVersion = "2";
constexpr size_t kMaxIdentifier = 63;  // longer names PostgreSQL would cut

const char* kCatalog =
    "CREATE SCHEMA IF NOT EXISTS tarvello;"
    "CREATE SCHEMA IF NOT EXISTS tarvello_tables;"
    "CREATE TABLE tarvello.meta(k text PRIMARY KEY, v text NOT NULL);"
    "INSERT INTO tarvello.meta VALUES ('version', '2');"
    "CREATE TABLE tarvello.tables(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " path text NOT NULL UNIQUE, dir text NOT NULL, keycount integer NOT NULL, password text NOT NULL,"
    " stamp bigint NOT NULL DEFAULT 0, view text UNIQUE);"
    "CREATE INDEX tables_dir ON tarvello.tables(dir);"
    "CREATE TABLE tarvello.fields(tid bigint NOT NULL REFERENCES tarvello.tables ON DELETE CASCADE,"
    " no integer NOT NULL, name text NOT NULL, type text NOT NULL, PRIMARY KEY(tid, no));"
    "CREATE TABLE tarvello.indexes(tid bigint NOT NULL REFERENCES tarvello.tables ON DELETE CASCADE,"
    " id integer NOT NULL, name text NOT NULL, fields text NOT NULL, built boolean NOT NULL, PRIMARY KEY(tid, id));";

// The first layout's catalog turned into this one; the records' tables
// follow, one by one (migrate_table).
const char* kMigrateCatalog =
    "ALTER TABLE tarvello.tables ALTER path TYPE text USING convert_from(path, 'UTF8'),"
    " ALTER dir TYPE text USING convert_from(dir, 'UTF8'), ADD stamp bigint NOT NULL DEFAULT 0,"
    " ADD view text UNIQUE;"
    "ALTER TABLE tarvello.fields ALTER name TYPE text USING convert_from(name, 'UTF8');"
    "ALTER TABLE tarvello.indexes ALTER name TYPE text USING convert_from(name, 'UTF8');"
    "CREATE SCHEMA IF NOT EXISTS tarvello_tables;"
    "CREATE TABLE tarvello.meta(k text PRIMARY KEY, v text NOT NULL);"
    "INSERT INTO tarvello.meta VALUES ('version', '2');";

// "name" as an SQL identifier; name holds no NUL.
std::string quote_ident(const std::string& name) {
    std::string q = "\"";
    for (char c : name)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}
// 'text' as an SQL literal (standard_conforming_strings is on in every
// session of the engine).
std::string quote_literal(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("''") : std::string(1, c);
    return q + "'";
}

// Turns a kind and a name into the 64-bit key of an advisory lock. Processes exclude each other
// only while they compute equal keys, so the constants and the kind texts must stay the same
// across programs that share a database. The zero byte parts kind from name, so that "ab" with "c"
// and "a" with "bc" hash different bytes.
std::uint64_t fnv(const std::string& kind, const std::string& s) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : kind + '\0' + s)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// ---- values in binary form -------------------------------------------------

std::string int8(std::int64_t v) {
    std::string s(8, '\0');
    auto u = static_cast<std::uint64_t>(v);
    for (int i = 7; i >= 0; --i, u >>= 8)
        s[static_cast<size_t>(i)] = static_cast<char>(u & 0xff);
    return s;
}
std::string float8(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, 8);
    return int8(static_cast<std::int64_t>(u));
}
std::string be(std::uint64_t u, size_t n) {
    std::string s(n, '\0');
    for (size_t i = n; i-- > 0; u >>= 8)
        s[i] = static_cast<char>(u & 0xff);
    return s;
}
std::int64_t read_be(const char* p, int n) {
    std::uint64_t u = 0;
    for (int i = 0; i < n; ++i)
        u = (u << 8) | static_cast<unsigned char>(p[i]);
    // Sign-extended from n bytes.
    const int shift = 64 - 8 * n;
    return static_cast<std::int64_t>(u << shift) >> shift;
}

// Day numbers and PostgreSQL's dates (days since 1 January 2000); a blank
// date is -infinity, which PostgreSQL stores as the same lowest number.
std::int64_t pg_date(std::int64_t day) {
    return day == kBlankDate ? day : day - detail::days_from_civil(2000, 1, 1);
}
std::int64_t engine_day(std::int64_t pg) {
    return pg == kBlankDate ? pg : pg + detail::days_from_civil(2000, 1, 1);
}

std::int64_t read_int8(const char* p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u = (u << 8) | static_cast<unsigned char>(p[i]);
    return static_cast<std::int64_t>(u);
}
double read_float8(const char* p) {
    std::uint64_t u = static_cast<std::uint64_t>(read_int8(p));
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

struct Params {
    std::vector<Oid> types;
    std::vector<std::string> values;
    void add(Oid t, std::string v) {
        types.push_back(t);
        values.push_back(std::move(v));
    }
    void i(std::int64_t v) { add(kInt8, int8(v)); }
    void t(const std::string& v) { add(kText, v); }
    size_t next() const { return values.size() + 1; }
};

struct ResultFree {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// A result row's columns, read from binary form; every length is checked.
struct Cells {
    PGresult* r;
    int row;
    bool ok = true;
    std::int64_t i(int c) {
        if (PQgetisnull(r, row, c) || PQgetlength(r, row, c) != 8) return ok = false, 0;
        return read_int8(PQgetvalue(r, row, c));
    }
    double d(int c) {
        if (PQgetisnull(r, row, c) || PQgetlength(r, row, c) != 8) return ok = false, 0;
        return read_float8(PQgetvalue(r, row, c));
    }
    // An integer of n bytes (smallint 2, date 4).
    std::int64_t narrow(int c, int n) {
        if (PQgetisnull(r, row, c) || PQgetlength(r, row, c) != n) return ok = false, 0;
        return read_be(PQgetvalue(r, row, c), n);
    }
    std::string s(int c) {
        if (PQgetisnull(r, row, c)) return ok = false, std::string();
        return std::string(PQgetvalue(r, row, c), static_cast<size_t>(PQgetlength(r, row, c)));
    }
};

// ---- the connection ----------------------------------------------------------

class Conn {
public:
    // Keeps the connection text without connecting; ensure() does that at first need.
    explicit Conn(std::string conninfo) : conninfo_(std::move(conninfo)) {}
    ~Conn() { drop(); }

    bool alive() const { return c_ != nullptr; }
    // Counts successful connects. Tables and locks remember the number they were made under, and a
    // different one tells them that their session is gone.
    std::uint64_t generation() const { return generation_; }
    const std::string& conninfo() const { return conninfo_; }

    // Connects when there is no connection; kErrNetLogin when that fails
    // (error() then says why).
    int ensure() {
        if (c_ && PQstatus(c_) == CONNECTION_OK) return kOk;
        drop();
        if (!refused_.empty()) {
            error_ = refused_;
            return kErrNetLogin;
        }
        // A server machine that stops answering (no reset ever comes) is given
        // up by the keepalives when idle, and after tcp_user_timeout when data
        // sent stays unacknowledged; a setting of the same keys wins.
        const char* keys[] = {"connect_timeout",  "application_name", "keepalives_idle", "keepalives_interval",
                              "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
        const char* vals[] = {kConnectTimeoutS, "tarvello", "10", "5", "3", "10000", conninfo_.c_str(), nullptr};
        PGconn* c = PQconnectdbParams(keys, vals, 1);
        if (!c || PQstatus(c) != CONNECTION_OK) {
            // libpq's reason, for people: where it tried and what failed (it
            // never holds the password).
            error_ = c ? PQerrorMessage(c) : "out of memory";
            std::replace(error_.begin(), error_.end(), '\n', ' ');
            while (!error_.empty() && error_.back() == ' ')
                error_.pop_back();
            if (c) PQfinish(c);
            // Said once, and again when the reason changes: the codes of the
            // calls cannot carry it.
            if (error_ != said_)
                std::fprintf(stderr, "tarvello: no connection to the database server: %s\n", error_.c_str());
            said_ = error_;
            return kErrNetLogin;
        }
        error_.clear();
        PQsetNoticeProcessor(
            c, [](void*, const char*) {}, nullptr);
        c_ = c;
        ++generation_;
        pid_ = PQbackendPID(c_);
        prepared_.clear();
        sync_commit_ = -1;
        // Notices missed while away: every stamp moves.
        for (auto& [tid, n] : stamps_)
            n += 1u << 20;
        if (int rc = simple("SET client_min_messages = warning; SET client_encoding = 'UTF8'; "
                            "SET standard_conforming_strings = on; LISTEN tarvello")) {
            drop();
            return rc == kErrDriveNotReady ? kErrNetLogin : rc;
        }
        if (int rc = prepare_catalog()) {
            if (c_) simple("ROLLBACK");
            drop();
            return rc == kErrDriveNotReady ? kErrNetLogin : rc;
        }
        return kOk;
    }

    // The catalog's layout on this server: kSchemaVersion once connected.
    const std::string& schema_version() const { return schema_version_; }
    // Why the last connection failed.
    const std::string& error() const { return error_; }
    // Never connects; every call answers kErrNetLogin, for reason.
    void refuse(std::string reason) { refused_ = std::move(reason); }

    // Leaves generation_ alone: alive() turns false at once, and the number moves when ensure()
    // connects again.
    void drop() {
        if (c_) PQfinish(c_);
        c_ = nullptr;
    }

    // SQL without parameters (our own DDL and transaction control).
    int simple(const std::string& sql) {
        if (!c_) return kErrDriveNotReady;
        if (!PQsendQuery(c_, sql.c_str())) return lost();
        // The text may hold several statements. The server stops at the first that fails, so the
        // last result collected is either that error or the outcome of the final statement.
        Result last;
        int rc = collect(last);
        if (rc) return rc;
        return code_of(last.get());
    }

    // Several statements of our own, without parameters, in one exchange;
    // each runs with a fresh view of the data. Their results in text form,
    // in order; the code of the first that failed.
    int simple_all(const std::string& sql, std::vector<Result>& out) {
        out.clear();
        if (!c_) return kErrDriveNotReady;
        if (!PQsendQuery(c_, sql.c_str())) return lost();
        Result none;
        if (int rc = collect(none, &out)) return rc;
        for (const Result& r : out)
            if (int rc = code_of(r.get())) return rc;
        return kOk;
    }

    // A statement with parameters, prepared once per connection; results in
    // binary form.
    int run(const std::string& sql, const Params& p, Result& out) {
        if (!c_) return kErrDriveNotReady;
        auto it = prepared_.find(sql);
        if (it == prepared_.end()) {
            // An entry is added after the server accepted the statement, so a failed prepare
            // leaves its name free to be used again: with two entries the next name is s3.
            std::string name = "s" + std::to_string(prepared_.size() + 1);
            if (!PQsendPrepare(c_, name.c_str(), sql.c_str(), static_cast<int>(p.types.size()), p.types.data()))
                return lost();
            Result r;
            if (int rc = collect(r)) return rc;
            if (int rc = code_of(r.get())) return rc;
            it = prepared_.emplace(sql, name).first;
        }
        // The pointers lead into p.values, which must not change until the query is sent. An empty
        // string still has a non-null pointer, so it goes out as an empty value and not as SQL
        // NULL. Format 1 marks each parameter as binary.
        std::vector<const char*> v;
        std::vector<int> len, fmt(p.values.size(), 1);
        for (const std::string& s : p.values) {
            v.push_back(s.data());
            len.push_back(static_cast<int>(s.size()));
        }
        if (!PQsendQueryPrepared(c_, it->second.c_str(), static_cast<int>(v.size()), v.data(), len.data(), fmt.data(),
                                 1))
            return lost();
        // collect() speaks for the connection and code_of() for the statement; both must succeed
        // before out holds usable rows.
        if (int rc = collect(out)) return rc;
        return code_of(out.get());
    }

    // Sets synchronous commit for the changes that follow.
    int durable(bool on) {
        // The setting last sent is remembered, so a run of changes with the same durability costs
        // one SET; -1 after a connect matches neither choice and forces the first.
        if (sync_commit_ == (on ? 1 : 0)) return kOk;
        if (int rc = simple(on ? "SET synchronous_commit = on" : "SET synchronous_commit = off")) return rc;
        sync_commit_ = on ? 1 : 0;
        return kOk;
    }

    // The change stamp of table tid: own changes plus notices of others.
    // Between exchanges nothing is read (a read costs a system call per
    // cursor move); an exchange delivers every notice that is due.
    std::uint64_t stamp(std::int64_t tid) {
        if (c_) {
            long us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_heard_).count();
            // An empty query is the cheapest exchange that makes the server deliver waiting
            // notices. Its result is not needed: if the connection was lost, the store's usable()
            // notices at the next call.
            if (us > kFreshUs) simple("");
        }
        // The first question about a table creates its entry at 0, and from then on the loop in
        // ensure() moves it too.
        return stamps_[tid];
    }
    void own_change(std::int64_t tid) { ++stamps_[tid]; }

private:
    // Common end of every failed exchange: closing the session here makes alive() false, so stores
    // on it stop using it.
    int lost() {
        drop();
        return kErrDriveNotReady;
    }

    // Waits for the results of the query sent; keeps the last one, or every
    // one in order into all.
    int collect(Result& last, std::vector<Result>* all = nullptr) {
        auto until = Clock::now() + std::chrono::milliseconds(kQueryTimeoutMs);
        for (;;) {
            if (PQflush(c_) < 0) return lost();
            while (PQisBusy(c_)) {
                int left = static_cast<int>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
                if (left <= 0) {
                    // No answer in time: the session is given up (a half-read answer
                    // cannot be resumed).
                    if (PGcancel* cancel = PQgetCancel(c_)) {
                        char buf[256];
                        PQcancel(cancel, buf, sizeof buf);
                        PQfreeCancel(cancel);
                    }
                    return lost();
                }
                pollfd pfd{PQsocket(c_), static_cast<short>(POLLIN | (PQflush(c_) == 1 ? POLLOUT : 0)), 0};
                if (pfd.fd < 0) return lost();
                int n = ::poll(&pfd, 1, left);
                if (n < 0 && errno != EINTR) return lost();
                if (n > 0 && !PQconsumeInput(c_)) return lost();
            }
            PGresult* r = PQgetResult(c_);
            if (!r) break;
            if (all)
                all->emplace_back(r);
            else
                last.reset(r);
        }
        last_heard_ = Clock::now();
        if (PQstatus(c_) != CONNECTION_OK) return lost();
        drain();
        if (all ? all->empty() : !last) return lost();
        return kOk;
    }

    // Moves notices from the socket into stamps_. It may drop the connection, so c_ can be null
    // afterwards.
    void drain() {
        if (!c_) return;
        if (!PQconsumeInput(c_)) {
            drop();
            return;
        }
        while (PGnotify* n = PQnotifies(c_)) {
            // Own changes are counted by own_change() already, so notices from this session are
            // passed over. A transaction's separate connection has another process id, and its
            // notices count here like those of a stranger.
            if (n->be_pid != pid_) ++stamps_[std::atoll(n->extra)];
            PQfreemem(n);
        }
    }

    int code_of(PGresult* r) {
        switch (PQresultStatus(r)) {
            case PGRES_COMMAND_OK:
            case PGRES_TUPLES_OK:
            case PGRES_EMPTY_QUERY:
                return kOk;
            default:
                break;
        }
        const char* st = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        std::string s = st ? st : "";
        if (PQstatus(c_) != CONNECTION_OK || s.empty() || s.compare(0, 2, "08") == 0 || s.compare(0, 3, "57P") == 0)
            return lost();
        if (s == "23505") return kErrKeyViolation;
        if (s == "22021" || s == "22P05") return kErrInvalidArgument;  // a text that is not UTF-8
        if (s == "53100") return kErrDiskFull;
        if (s == "53200") return kErrOutOfMemory;
        if (s == "40001" || s == "40P01" || s == "55P03") return kErrTableBusy;
        if (s == "42P01" || s == "42703")
            return detail::corrupted("schema", "a server table or column of the engine is missing");
        if (s.compare(0, 2, "42") == 0 && s != "42P07") return kErrNoAccessToDirectory;  // incl. 42501 no privilege
        return kErrGeneral;
    }

    std::string conninfo_;
    PGconn* c_ = nullptr;
    int pid_ = 0;
    std::uint64_t generation_ = 0;
    std::unordered_map<std::string, std::string> prepared_;
    std::unordered_map<std::int64_t, std::uint64_t> stamps_;
    Clock::time_point last_heard_{};
    int sync_commit_ = -1;
    std::string schema_version_;
    std::string error_;
    std::string said_;  // the reason last written to stderr
    std::string refused_;

    int prepare_catalog();
};

// ---- helpers for SQL text ------------------------------------------------------

std::string col(int f) {
    // Fields count from 1, as in tarvello.fields: field 1 is c1.
    return "c" + std::to_string(f);
}

const char* sql_type(FieldKind k) {
    switch (k) {
        case FieldKind::Number:
            return "double precision";
        case FieldKind::Currency:
            return "numeric";
        case FieldKind::Date:
            return "date";
        case FieldKind::Short:
            return "smallint";
        default:
            return "text COLLATE \"C\"";
    }
}

// The column as the engine reads it: currency as the double it is in the
// engine (numeric keeps the 15 digits a double promises, and gives the
// nearest double back).
std::string read_col(int f, FieldKind k) {
    return k == FieldKind::Currency ? col(f) + "::float8" : col(f);
}
// Parameter n for a value of field kind k, in the column's type.
std::string placeholder(size_t n, FieldKind k) {
    return "$" + std::to_string(n) + (k == FieldKind::Currency ? "::numeric" : "");
}

// The column as people read it in the view: blanks as NULL.
std::string view_col(int f, FieldKind k) {
    switch (k) {
        case FieldKind::Number:
        case FieldKind::Currency:
            return "NULLIF(" + col(f) + ", '-Infinity')";
        case FieldKind::Date:
            return "NULLIF(" + col(f) + ", '-infinity')";
        case FieldKind::Short:
            return "NULLIF(" + col(f) + ", -32768)";
        default:
            return col(f);
    }
}

const char* kind_text(FieldKind k) {
    switch (k) {
        case FieldKind::Number:
            return "number";
        case FieldKind::Currency:
            return "currency";
        case FieldKind::Date:
            return "date";
        case FieldKind::Short:
            return "short number";
        case FieldKind::Memo:
            return "memo";
        default:
            return "text";
    }
}

// The statements that migrate the records of one table of the first layout
// (texts bytea, dates day numbers, currency double precision, short numbers
// bigint) to the column types of this one.
std::string migrate_table(std::int64_t tid, const std::vector<FieldDef>& fields) {
    std::string sql = "ALTER TABLE tarvello.t" + std::to_string(tid);
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string c = col(static_cast<int>(i) + 1);
        sql += (i ? ", ALTER " : " ALTER ") + c + " TYPE " + sql_type(fields[i].kind) + " USING ";
        switch (fields[i].kind) {
            case FieldKind::Number:
                sql += c;
                break;
            case FieldKind::Currency:
                sql += c + "::numeric";
                break;
            case FieldKind::Date:
                sql += "CASE WHEN " + c + " = " + std::to_string(kBlankDate) +
                       " THEN '-infinity'::date ELSE DATE '0001-01-01' + (" + c + " - 1)::int END";
                break;
            case FieldKind::Short:
                sql += c + "::smallint";
                break;
            default:
                sql += "convert_from(" + c + ", 'UTF8')";
                break;
        }
    }
    return sql;
}

// ---- views and the catalog ------------------------------------------------------

// Makes the view of table tid (path, fields) in tarvello_tables and notes
// its name in the catalog; inside the transaction that creates the table.
// The view's column names: the field names, numbered when two are alike
// (they differ in case at least).
std::vector<std::string> view_columns(const std::vector<FieldDef>& fields) {
    std::vector<std::string> columns;
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string c = fields[i].name;
        if (std::find(columns.begin(), columns.end(), c) != columns.end()) c += "~" + std::to_string(i + 1);
        columns.push_back(c);
    }
    return columns;
}

// The view's query: the fields as people read them, in the table's order
// (its key's, else the records' own), as the engine walks it.
std::string view_query(std::int64_t tid, const std::vector<FieldDef>& fields, int key_count) {
    const std::vector<std::string> columns = view_columns(fields);
    std::string sql = "SELECT ";
    for (size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + view_col(static_cast<int>(i) + 1, fields[i].kind) + " AS " + quote_ident(columns[i]);
    sql += " FROM tarvello.t" + std::to_string(tid) + " ORDER BY ";
    for (int k = 1; k <= key_count; ++k)
        sql += col(k) + ", ";
    return sql + "rid";
}

int make_view(Conn& conn, std::int64_t tid, const std::string& path, const std::vector<FieldDef>& fields,
              int key_count) {
    const std::string table = fs::path(path).filename().string();
    std::string name = table;
    detail::cut_text(name, kMaxIdentifier);
    // Two workstations creating tables of one name at once take turns here,
    // so that the second sees the name taken.
    if (int rc = conn.simple("SELECT pg_advisory_xact_lock(" + std::to_string(kViewLock) + ")")) return rc;
    Params p;
    p.t(name);
    Result r;
    if (int rc = conn.run("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                          "WHERE n.nspname = 'tarvello_tables' AND c.relname = $1",
                          p, r))
        return rc;
    if (PQntuples(r.get()) > 0) {
        const std::string suffix = "~" + std::to_string(tid);
        name = table;
        detail::cut_text(name, kMaxIdentifier - suffix.size());
        name += suffix;
    }
    const std::string view = "tarvello_tables." + quote_ident(name);
    const std::string data = "tarvello.t" + std::to_string(tid);
    const std::vector<std::string> columns = view_columns(fields);
    std::string sql = "CREATE VIEW " + view + " AS " + view_query(tid, fields, key_count) + "; COMMENT ON VIEW " +
                      view + " IS " + quote_literal("Engine table " + path + " (records in " + data + ")");
    for (size_t i = 0; i < fields.size(); ++i)
        sql += "; COMMENT ON COLUMN " + view + "." + quote_ident(columns[i]) + " IS " +
               quote_literal(
                   "Field " + std::to_string(i + 1) + ", " + kind_text(fields[i].kind) + " (" +
                   detail::type_text(fields[i]) + ")" +
                   (fields[i].kind == FieldKind::Alpha || fields[i].kind == FieldKind::Memo ? "" : "; blank is NULL"));
    if (int rc = conn.simple(sql)) return rc;
    Params v;
    v.t(name);
    v.i(tid);
    return conn.run("UPDATE tarvello.tables SET view = $1 WHERE id = $2", v, r);
}

// Makes the catalog on a new server, migrates one of the first layout, or
// checks that it is this engine's; under the catalog's lock, in one
// transaction. kErrVersion for a catalog of a newer layout.
int Conn::prepare_catalog() {
    // Nearly always the catalog is there and current: one exchange, no lock.
    {
        std::vector<Result> r;
        if (simple_all("SELECT v FROM tarvello.meta WHERE k = 'version'", r) == kOk && r.size() == 1 &&
            PQntuples(r[0].get()) == 1) {
            if (std::strcmp(PQgetvalue(r[0].get(), 0, 0), kSchemaVersion) != 0) return kErrVersion;
            schema_version_ = kSchemaVersion;
            return kOk;
        }
        if (!c_) return kErrDriveNotReady;
    }
    if (int rc = simple("BEGIN; SELECT pg_advisory_xact_lock(" + std::to_string(kCatalogLock) + ")")) return rc;
    Params none;
    Result r;
    if (int rc = run("SELECT (to_regclass('tarvello.tables') IS NOT NULL)::int::int8, "
                     "(to_regclass('tarvello.meta') IS NOT NULL)::int::int8",
                     none, r))
        return rc;
    Cells c{r.get(), 0};
    const bool tables = c.i(0) != 0, meta = c.i(1) != 0;
    if (!c.ok) return kErrGeneral;
    if (!tables) {
        if (int rc = simple(kCatalog)) return rc;
    } else if (!meta) {
        if (int rc = simple(kMigrateCatalog)) return rc;
        if (int rc = run("SELECT id, path, keycount::int8 FROM tarvello.tables ORDER BY id", none, r)) return rc;
        Result all = std::move(r);
        for (int row = 0; row < PQntuples(all.get()); ++row) {
            Cells t{all.get(), row};
            const std::int64_t tid = t.i(0);
            const std::string path = t.s(1);
            const std::int64_t key_count = t.i(2);
            if (!t.ok) return detail::corrupted("schema", "a row of the server's table list is unreadable");
            Params q;
            q.i(tid);
            if (int rc = run("SELECT type FROM tarvello.fields WHERE tid = $1 ORDER BY no", q, r)) return rc;
            std::vector<FieldDef> fields;
            for (int f = 0; f < PQntuples(r.get()); ++f) {
                Cells x{r.get(), f};
                FieldDef d;
                if (!detail::parse_type(x.s(0), d) || !x.ok)
                    return detail::corrupted("schema",
                                             "field " + std::to_string(f + 1) + ": type \"" + x.s(0) + "\" unknown");
                fields.push_back(std::move(d));
            }
            if (fields.empty()) return detail::corrupted("schema", "no fields");
            if (key_count < 0 || key_count > static_cast<std::int64_t>(fields.size()))
                return detail::corrupted("schema",
                                         std::to_string(key_count) + " key fields of " + std::to_string(fields.size()));
            if (int rc = simple(migrate_table(tid, fields))) return rc;
            if (int rc = run("SELECT name FROM tarvello.fields WHERE tid = $1 ORDER BY no", q, r)) return rc;
            for (int f = 0; f < PQntuples(r.get()) && f < static_cast<int>(fields.size()); ++f) {
                Cells x{r.get(), f};
                fields[static_cast<size_t>(f)].name = x.s(0);
            }
            if (int rc = make_view(*this, tid, path, fields, static_cast<int>(key_count))) return rc;
        }
    } else {
        if (int rc = run("SELECT v FROM tarvello.meta WHERE k = 'version'", none, r)) return rc;
        Cells v{r.get(), 0};
        if (PQntuples(r.get()) != 1 || v.s(0) != kSchemaVersion) return kErrVersion;
    }
    if (int rc = simple("COMMIT")) return rc;
    schema_version_ = kSchemaVersion;
    return kOk;
}

// ---- one table -------------------------------------------------------------------

class PgStore : public TableStore {
public:
    // Takes the connection's present generation, so ensure() must have succeeded before a store is
    // made; otherwise usable() turns false as soon as the process connects.
    PgStore(Conn& conn, std::string path) : conn_(conn), path_(std::move(path)), gen_(conn.generation()) {}

    // Reads the table's schema; kErrTableNotFound when the server has none.
    int load() {
        Params p;
        p.t(path_);
        Result r;
        if (int rc = conn_.run("SELECT id, keycount::int8, password, stamp FROM tarvello.tables WHERE path = $1", p, r))
            return rc;
        if (PQntuples(r.get()) == 0) return kErrTableNotFound;
        TableSchema s;
        Cells c{r.get(), 0};
        tid_ = c.i(0);
        std::int64_t kc = c.i(1);
        s.password_hash = c.s(2);
        schema_stamp_ = c.i(3);
        if (!c.ok) return detail::corrupted("schema", "the table's description is unreadable");
        Params q;
        q.i(tid_);
        if (int rc = conn_.run("SELECT no::int8, name, type FROM tarvello.fields WHERE tid = $1 ORDER BY no", q, r))
            return rc;
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            Cells f{r.get(), row};
            FieldDef d;
            const std::string no = "field " + std::to_string(row + 1);
            if (f.i(0) != row + 1 || row >= kMaxFields) return detail::corrupted("schema", no + ": numbered " + f.s(0));
            d.name = f.s(1);
            if (!f.ok || !detail::valid_field_name(d.name) || !detail::parse_type(f.s(2), d))
                return detail::corrupted("schema", no + ": name or type \"" + f.s(2) + "\" unusable");
            s.fields.push_back(std::move(d));
        }
        const int n = static_cast<int>(s.fields.size());
        if (n == 0 || kc < 0 || kc > n)
            return detail::corrupted("schema", std::to_string(kc) + " key fields of " + std::to_string(n));
        s.key_count = static_cast<int>(kc);
        if (!s.password_hash.empty() && !detail::password_hash_usable(s.password_hash))
            return detail::corrupted("schema", "the password hash is of no known kind");
        if (int rc = conn_.run("SELECT id::int8, name, fields, built::int::int8 FROM tarvello.indexes WHERE tid = $1 "
                               "ORDER BY id",
                               q, r))
            return rc;
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            Cells x{r.get(), row};
            IndexDef d;
            std::int64_t id = x.i(0);
            bool composite = id > kCompositeBase && id <= kCompositeBase + kMaxComposite;
            const std::string index = "index " + std::to_string(id);
            if (!composite && (id < 1 || id > n)) return detail::corrupted("schema", index + ": no such index number");
            d.id = static_cast<int>(id);
            d.name = x.s(1);
            if (!x.ok || !detail::valid_field_name(d.name) || !detail::parse_field_list(x.s(2), n, d.fields))
                return detail::corrupted("schema", index + ": name or field list \"" + x.s(2) + "\" unusable");
            if (!composite && (d.fields.size() != 1 || d.fields[0] != d.id))
                return detail::corrupted("schema", index + ": not over its own field");
            for (int f : d.fields)
                if (s.fields[f - 1].kind == FieldKind::Memo)
                    return detail::corrupted("schema", index + ": over memo field " + std::to_string(f));
            d.built = x.i(3) != 0;
            s.indexes.push_back(std::move(d));
        }
        use(std::move(s));
        return kOk;
    }

    // Takes a schema read before (the cache's) for table tid.
    void use(std::int64_t tid, std::int64_t stamp, TableSchema s) {
        tid_ = tid;
        schema_stamp_ = stamp;
        use(std::move(s));
    }
    std::int64_t schema_stamp() const { return schema_stamp_; }

    ~PgStore() override { txn_.reset(); }  // an unfinished transaction ends with its session: dropped

    // A transaction runs on a connection of its own, so that the process's
    // other handles see none of it before the commit. Each change in it sits
    // behind a savepoint, so that a failed change (a key violation) undoes
    // itself only, as in a file.
    int begin_changes() override {
        if (!usable()) return kErrDriveNotReady;
        auto t = std::make_unique<Conn>(conn_.conninfo());
        if (int rc = t->ensure()) return rc;
        if (int rc = t->simple("BEGIN")) return rc;
        txn_ = std::move(t);
        savepoint_ = false;
        return kOk;
    }
    int end_changes(bool commit) override {
        if (!txn_) return commit ? kOk : kErrGeneral;
        std::unique_ptr<Conn> t = std::move(txn_);
        conn_.own_change(tid_);  // kept or dropped, the table is not what it was
        if (!t->alive()) return kErrDriveNotReady;
        if (!commit) return t->simple("ROLLBACK");
        if (int rc = t->simple("COMMIT")) return rc;
        return kOk;
    }

    std::int64_t tid() const { return tid_; }
    const std::string& path() const { return path_; }
    const TableSchema& schema() const override { return schema_; }
    void set_durable(bool durable) override { durable_ = durable; }
    std::uint64_t change_stamp() override {
        if (!usable()) return ++dead_stamp_ | (1ull << 63);
        return conn_.stamp(tid_);
    }

    int count(std::int64_t& n) override {
        Result r;
        if (int rc = query("SELECT count(*) FROM " + table_, Params(), r)) return rc;
        Cells c{r.get(), 0};
        n = c.i(0);
        return c.ok ? kOk : detail::corrupted("page", "the server answers no record count");
    }

    int count_before(const Order& order, const Row& at, std::int64_t& n) override {
        Params p;
        std::string sql = "SELECT count(*) FROM " + table_ + " WHERE " + after(order, at, true, p);
        Result r;
        if (int rc = query(sql, p, r)) return rc;
        Cells c{r.get(), 0};
        n = c.i(0);
        return c.ok ? kOk : detail::corrupted("page", "the server answers no record count");
    }

    int scan(const Order& order, const Row* from, bool backward, int limit, std::vector<Row>& out) override {
        Params p;
        // Reads up to limit rows beyond from, which is itself left out, or from the end of the
        // order where the scan begins. Going backward, the nearest row comes first. The limit is
        // numbered last because the values of from are bound before it.
        std::string sql = select();
        if (from) sql += " WHERE " + after(order, *from, backward, p);
        sql += order_by(order, backward) + " LIMIT $" + std::to_string(p.next());
        p.i(limit);
        Result r;
        if (int rc = query(sql, p, r)) return rc;
        return rows(r.get(), out);
    }

    int nth(const Order& order, std::int64_t offset, Row& out) override {
        Params p;
        p.i(offset);
        // The offset counts from 0 in the forward order; past the last row the answer is
        // kErrOutOfRange.
        return one(select() + order_by(order, false) + " LIMIT 1 OFFSET $1", p, out, kErrOutOfRange);
    }

    int fetch(std::int64_t rid, Row& out) override {
        Params p;
        p.i(rid);
        return one(select() + " WHERE rid = $1", p, out, kErrRecordDeleted);
    }

    int find_equal(const Order& order, const std::vector<int>& cols, const std::vector<Value>& vals, const Row* from,
                   Row& out) override {
        Params p;
        std::string sql = select() + " WHERE ";
        for (size_t i = 0; i < cols.size(); ++i) {
            sql += (i ? " AND " : "") + col(cols[i]) + " = " + ph(p, cols[i]);
            bind(p, cols[i], vals[i]);
        }
        if (from) sql += " AND " + after(order, *from, false, p);
        sql += order_by(order, false) + " LIMIT 1";
        return one(sql, p, out, kErrRecordNotFound);
    }

    int find_above(const Order& order, const std::vector<int>& cols, const std::vector<Value>& vals,
                   Row& out) override {
        Params p;
        std::string lhs, rhs;
        for (size_t i = 0; i < cols.size(); ++i) {
            lhs += (i ? "," : "") + col(cols[i]);
            rhs += (i ? "," : "") + ph(p, cols[i]);
            bind(p, cols[i], vals[i]);
        }
        Order full = cols;
        full.insert(full.end(), order.begin(), order.end());
        std::string sql =
            select() + " WHERE ROW(" + lhs + ") > ROW(" + rhs + ")" + order_by(full, false, true) + " LIMIT 1";
        return one(sql, p, out, kErrRecordNotFound);
    }

    int insert(Row& row) override {
        const size_t n = schema_.fields.size();
        Params p;
        std::string vals;
        for (size_t i = 0; i < n; ++i) {
            vals += (i ? "," : "") + ph(p, static_cast<int>(i) + 1);
            bind(p, static_cast<int>(i) + 1, row.values[i]);
        }
        std::string sql = "WITH r AS (INSERT INTO " + table_ + "(" + columns_.substr(1) + ") VALUES (" + vals +
                          ") RETURNING rid) SELECT rid, pg_notify('tarvello', $" + std::to_string(p.next()) +
                          ") FROM r";
        p.t(std::to_string(tid_));
        Result r;
        if (int rc = change(sql, p, r)) return rc;
        Cells c{r.get(), 0};
        if (PQntuples(r.get()) != 1) return kErrGeneral;
        row.rid = c.i(0);
        return kOk;
    }

    int update(const Row& row) override {
        const size_t n = schema_.fields.size();
        Params p;
        std::string sets;
        for (size_t i = 0; i < n; ++i) {
            sets += (i ? "," : "") + col(static_cast<int>(i) + 1) + " = " + ph(p, static_cast<int>(i) + 1);
            bind(p, static_cast<int>(i) + 1, row.values[i]);
        }
        std::string rid = std::to_string(p.next());
        p.i(row.rid);
        std::string sql = "WITH u AS (UPDATE " + table_ + " SET " + sets + " WHERE rid = $" + rid +
                          " RETURNING 1) SELECT count(*), pg_notify('tarvello', $" + std::to_string(p.next()) +
                          ") FROM u";
        p.t(std::to_string(tid_));
        return changed_one(sql, p);
    }

    int erase(std::int64_t rid) override {
        Params p;
        p.i(rid);
        p.t(std::to_string(tid_));
        return changed_one("WITH d AS (DELETE FROM " + table_ +
                               " WHERE rid = $1 RETURNING 1) SELECT count(*), pg_notify('tarvello', $2) FROM d",
                           p);
    }

    int delete_all() override { return structural({"DELETE FROM " + table_}); }

    int set_primary_key(int key_count) override {
        std::vector<std::string> steps{"DROP INDEX IF EXISTS " + index_name(0)};
        if (key_count > 0) {
            std::string cols;
            for (int i = 1; i <= key_count; ++i)
                cols += (i > 1 ? "," : "") + col(i);
            steps.push_back("CREATE UNIQUE INDEX " + bare(index_name(0)) + " ON " + table_ + "(" + cols + ")");
        }
        steps.push_back("UPDATE tarvello.tables SET keycount = " + std::to_string(key_count) +
                        " WHERE id = " + std::to_string(tid_));
        int rc = structural(steps, [&] {
            // The view follows the new key's order.
            Params p;
            p.i(tid_);
            Result r;
            if (int e = conn_.run("SELECT view FROM tarvello.tables WHERE id = $1 AND view IS NOT NULL", p, r))
                return e;
            if (PQntuples(r.get()) != 1) return kOk;
            Cells c{r.get(), 0};
            return conn_.simple("CREATE OR REPLACE VIEW tarvello_tables." + quote_ident(c.s(0)) + " AS " +
                                view_query(tid_, schema_.fields, key_count));
        });
        if (rc == kOk) schema_.key_count = key_count;
        return rc;
    }

    int build_index(const IndexDef& index) override {
        std::string cols;
        for (int f : index.fields)
            cols += col(f) + ",";
        int rc = structural({"DROP INDEX IF EXISTS " + index_name(index.id),
                             "CREATE INDEX " + bare(index_name(index.id)) + " ON " + table_ + "(" + cols + "rid)"},
                            [&] { return put_index(index, true); });
        if (rc == kOk) detail::remember_index(schema_, index, true);
        return rc;
    }

    int drop_index(int id) override {
        const IndexDef* d = schema_.index(id);
        if (!d || !d->built) return kErrIndexNotFound;
        const bool composite = id > kCompositeBase;
        IndexDef copy = *d;
        int rc = structural({"DROP INDEX IF EXISTS " + index_name(id)}, [&] {
            // A composite index keeps its number: it stays mapped.
            if (composite) return put_index(copy, false);
            Params p;
            p.i(tid_);
            p.i(id);
            Result r;
            return conn_.run("DELETE FROM tarvello.indexes WHERE tid = $1 AND id = $2", p, r);
        });
        if (rc != kOk) return rc;
        if (composite)
            detail::remember_index(schema_, copy, false);
        else
            std::erase_if(schema_.indexes, [&](const IndexDef& i) { return i.id == id; });
        return kOk;
    }

    int register_index(const IndexDef& index) override {
        int rc = structural({}, [&] { return put_index(index, false); });
        if (rc == kOk) detail::remember_index(schema_, index, false);
        return rc;
    }

    int set_password_hash(const std::string& hash) override {
        int rc = structural({}, [&] {
            Params p;
            p.t(hash);
            p.i(tid_);
            Result r;
            return conn_.run("UPDATE tarvello.tables SET password = $1 WHERE id = $2", p, r);
        });
        if (rc == kOk) schema_.password_hash = hash;
        return rc;
    }

    // Creates the table afresh in one transaction, replacing the one of the
    // same path.
    int create(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& mapped) {
        int rc = notified_transaction([&] {
            Params p;
            p.t(path_);
            Result r;
            if (int e = conn_.run("DELETE FROM tarvello.tables WHERE path = $1 RETURNING id, view", p, r)) return e;
            for (int row = 0; row < PQntuples(r.get()); ++row) {
                Cells c{r.get(), row};
                std::int64_t old = c.i(0);
                if (!c.ok) return detail::corrupted("schema", "a table id of the server's table list is unreadable");
                if (!PQgetisnull(r.get(), row, 1))
                    if (int e = conn_.simple("DROP VIEW IF EXISTS tarvello_tables." + quote_ident(c.s(1)))) return e;
                if (int e = conn_.simple("DROP TABLE IF EXISTS tarvello.t" + std::to_string(old))) return e;
                conn_.own_change(old);
            }
            Params q;
            q.t(path_);
            q.t(fs::path(path_).parent_path().string());
            if (int e = conn_.run("INSERT INTO tarvello.tables(path, dir, keycount, password) VALUES ($1, $2, 0, '') "
                                  "RETURNING id",
                                  q, r))
                return e;
            Cells c{r.get(), 0};
            tid_ = c.i(0);
            if (!c.ok) return kErrGeneral;
            std::string data = "CREATE TABLE tarvello.t" + std::to_string(tid_) +
                               "(rid bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
            for (size_t i = 0; i < fields.size(); ++i)
                data += "," + col(static_cast<int>(i) + 1) + " " + sql_type(fields[i].kind) + " NOT NULL";
            if (int e = conn_.simple(data + ")")) return e;
            for (size_t i = 0; i < fields.size(); ++i) {
                Params f;
                f.i(tid_);
                f.i(static_cast<std::int64_t>(i) + 1);
                f.t(fields[i].name);
                f.t(detail::type_text(fields[i]));
                if (int e = conn_.run("INSERT INTO tarvello.fields(tid, no, name, type) VALUES ($1, $2, $3, $4)", f, r))
                    return e;
            }
            for (const IndexDef& d : mapped)
                if (int e = put_index(d, false)) return e;
            return make_view(conn_, tid_, path_, fields, 0);
        });
        if (rc != kOk) return rc;
        return load();
    }

private:
    // True while the session this store was opened on still lives. A reconnect does not revive the
    // store, as its locks went with the old session; a lost transaction connection blocks it until
    // endChanges().
    bool usable() const { return conn_.alive() && conn_.generation() == gen_ && (!txn_ || txn_->alive()); }
    // The connection for records: the transaction's while one runs.
    Conn& db() { return txn_ ? *txn_ : conn_; }

    int query(const std::string& sql, const Params& p, Result& r) {
        if (!usable()) return kErrDriveNotReady;
        return db().run(sql, p, r);
    }
    int change(const std::string& sql, const Params& p, Result& r) {
        if (!usable()) return kErrDriveNotReady;
        // Must come before the change, since the setting decides how the server commits it.
        if (int rc = db().durable(durable_)) return rc;
        if (txn_) {
            // Releasing the previous savepoint keeps the change before it and lets one savepoint
            // serve a transaction of any length, instead of one piling up per change.
            if (int rc = txn_->simple(savepoint_ ? "RELEASE c; SAVEPOINT c" : "SAVEPOINT c")) return rc;
            savepoint_ = true;
        }
        int rc = db().run(sql, p, r);
        // drain() skips notices of this session, so the change has to be counted here for the
        // process's other handles to see it.
        if (rc == kOk) conn_.own_change(tid_);
        // A failed statement leaves a PostgreSQL transaction refusing all further work until it is
        // rolled back to a savepoint. The savepoint itself survives this, so savepoint_ stays
        // true.
        if (rc != kOk && txn_ && txn_->alive()) txn_->simple("ROLLBACK TO SAVEPOINT c");
        return rc;
    }
    int changed_one(const std::string& sql, const Params& p) {
        Result r;
        if (int rc = change(sql, p, r)) return rc;
        Cells c{r.get(), 0};
        std::int64_t n = PQntuples(r.get()) == 1 ? c.i(0) : 0;
        return n == 0 ? kErrRecordDeleted : kOk;
    }

    // Runs work in one transaction that ends with the notice to the other
    // workstations that the table changed; all of it is rolled back when
    // any of it fails.
    template <class F>
    int notified_transaction(F work) {
        if (int rc = conn_.simple("BEGIN")) return rc;
        int rc = [&] {
            // The notice is queued after the work and sent by the server at COMMIT, so listeners
            // never read the table too early.
            if (int e = work()) return e;
            Params n;
            n.t(std::to_string(tid_));
            Result r;
            if (int e = conn_.run("SELECT pg_notify('tarvello', $1)", n, r)) return e;
            return conn_.simple("COMMIT");
        }();
        if (rc != kOk) {
            // Its own result does not matter: rc keeps the first error, and if the connection was
            // lost, the server ends the transaction by itself.
            conn_.simple("ROLLBACK");
            return rc;
        }
        conn_.own_change(tid_);
        return kOk;
    }

    // DDL steps and then more work, in one transaction with its notice.
    template <class F>
    int structural(const std::vector<std::string>& steps, F more) {
        if (!usable()) return kErrDriveNotReady;
        return notified_transaction([&] {
            for (const std::string& s : steps)
                if (int e = conn_.simple(s)) return e;
            if (int e = more()) return e;
            // Every workstation's next open reads the schema again.
            Params p;
            p.i(tid_);
            Result r;
            return conn_.run("UPDATE tarvello.tables SET stamp = stamp + 1 WHERE id = $1", p, r);
        });
    }
    int structural(const std::vector<std::string>& steps) {
        return structural(steps, [] { return kOk; });
    }

    int put_index(const IndexDef& d, bool built) {
        Params p;
        p.i(tid_);
        p.i(d.id);
        p.t(d.name);
        p.t(detail::field_list(d.fields));
        p.i(built ? 1 : 0);
        Result r;
        return conn_.run(
            "INSERT INTO tarvello.indexes(tid, id, name, fields, built) VALUES ($1, $2, $3, $4, $5 <> 0) "
            "ON CONFLICT (tid, id) DO UPDATE SET name = EXCLUDED.name, fields = EXCLUDED.fields, "
            "built = EXCLUDED.built",
            p, r);
    }

    std::string index_name(int id) const {
        return "tarvello.t" + std::to_string(tid_) + (id == 0 ? std::string("_pk") : "_i" + std::to_string(id));
    }
    static std::string bare(const std::string& qualified) { return qualified.substr(qualified.find('.') + 1); }

    std::string select() const { return "SELECT rid" + reads_ + " FROM " + table_; }

    void use(TableSchema s) {
        schema_ = std::move(s);
        table_ = "tarvello.t" + std::to_string(tid_);
        columns_.clear();
        reads_.clear();
        for (size_t i = 0; i < schema_.fields.size(); ++i) {
            columns_ += "," + col(static_cast<int>(i) + 1);
            reads_ += "," + read_col(static_cast<int>(i) + 1, schema_.fields[i].kind);
        }
    }
    // The placeholder of the next parameter, for a value of field f.
    std::string ph(const Params& p, int f) const { return placeholder(p.next(), schema_.fields[f - 1].kind); }

    // The primary order of a table with a key needs no row id: its values
    // are unique.
    bool unique(const Order& order) const {
        if (schema_.key_count == 0 || order.size() != static_cast<size_t>(schema_.key_count)) return false;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] != static_cast<int>(i) + 1) return false;
        return true;
    }

    // "(order columns, rid) > (values of at)" (< going backward).
    std::string after(const Order& order, const Row& at, bool backward, Params& p) const {
        const bool with_rid = !unique(order);
        std::string lhs, rhs;
        for (int c : order) {
            lhs += (lhs.empty() ? "" : ",") + col(c);
            rhs += (rhs.empty() ? "" : ",") + ph(p, c);
            bind(p, c, at.values[c - 1]);
        }
        if (with_rid) {
            lhs += (lhs.empty() ? "" : ",") + std::string("rid");
            rhs += (rhs.empty() ? "$" : ",$") + std::to_string(p.next());
            p.i(at.rid);
        }
        return "ROW(" + lhs + ")" + (backward ? " < " : " > ") + "ROW(" + rhs + ")";
    }

    std::string order_by(const Order& order, bool backward, bool force_rid = false) const {
        // Each column including the row id gets DESC, which makes a backward scan the exact
        // reverse of a forward one: order {2} gives " ORDER BY c2 DESC,rid DESC".
        const char* dir = backward ? " DESC" : "";
        std::string s = " ORDER BY ";
        for (int c : order)
            s += col(c) + dir + ",";
        // Cuts off the comma left behind the last column. There is one to cut, because a unique
        // order has at least one column.
        if (!force_rid && unique(order)) return s.substr(0, s.size() - 1);
        return s + "rid" + dir;
    }

    void bind(Params& p, int field, const Value& v) const {
        switch (schema_.fields[field - 1].kind) {
            case FieldKind::Number:
            case FieldKind::Currency:
                p.add(kFloat8, float8(v.d));
                break;
            case FieldKind::Date:
                p.add(kDate, be(static_cast<std::uint64_t>(pg_date(v.i)), 4));
                break;
            case FieldKind::Short:
                p.add(kInt2, be(static_cast<std::uint64_t>(v.i), 2));
                break;
            default:
                p.t(v.s);
                break;
        }
    }

    bool read_row(PGresult* r, int row, Row& out) const {
        const size_t n = schema_.fields.size();
        if (PQnfields(r) != static_cast<int>(n) + 1) return false;
        Cells c{r, row};
        out.rid = c.i(0);
        out.values.resize(n);
        for (size_t i = 0; i < n; ++i) {
            Value& v = out.values[i];
            int k = static_cast<int>(i) + 1;
            switch (schema_.fields[i].kind) {
                case FieldKind::Number:
                case FieldKind::Currency:
                    v.d = c.d(k);
                    break;
                case FieldKind::Date:
                    // Dates written by hand may lie outside the engine's.
                    v.i = engine_day(c.narrow(k, 4));
                    if (v.i != kBlankDate && (v.i < 1 || v.i > detail::kLastDay)) c.ok = false;
                    break;
                case FieldKind::Short:
                    v.i = c.narrow(k, 2);
                    break;
                default:
                    v.s.assign(PQgetvalue(r, row, k), static_cast<size_t>(PQgetlength(r, row, k)));
                    break;
            }
        }
        return c.ok;
    }
    int rows(PGresult* r, std::vector<Row>& out) const {
        const int n = PQntuples(r);
        out.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            if (!read_row(r, i, out[static_cast<size_t>(i)]))
                return detail::corrupted("page", "record " + std::to_string(i + 1) + " of an answer is unreadable");
        return kOk;
    }
    int one(const std::string& sql, const Params& p, Row& out, int none) {
        Result r;
        if (int rc = query(sql, p, r)) return rc;
        if (PQntuples(r.get()) == 0) return none;
        return read_row(r.get(), 0, out) ? kOk : detail::corrupted("page", "a record the server sent is unreadable");
    }

    Conn& conn_;
    std::string path_;
    std::uint64_t gen_;
    std::int64_t tid_ = 0;
    TableSchema schema_;
    std::string table_;
    std::string columns_;  // ,c1,c2,...
    std::string reads_;    // the same as the engine reads them
    std::int64_t schema_stamp_ = 0;
    bool durable_ = true;
    // Counts up at each changeStamp() call without a session, so that no two answers are equal.
    std::uint64_t dead_stamp_ = 0;
    std::unique_ptr<Conn> txn_;
    bool savepoint_ = false;
};

// ---- locks -------------------------------------------------------------------------

// The advisory locks this process holds, counted per key.
struct LockCount {
    // The session the counts belong to; counts from an older one are void, since the server freed
    // those locks.
    std::uint64_t gen = 0;
    int shared = 0;
    bool exclusive = false;
};

class PgBackend;

// Gives its lock back when destroyed. It refers to the backend, which must therefore outlive it.
class PgLockHold : public LockHold {
public:
    PgLockHold(PgBackend& b, std::int64_t key, bool exclusive, std::uint64_t gen)
        : b_(b), key_(key), exclusive_(exclusive), gen_(gen) {}
    ~PgLockHold() override;

private:
    PgBackend& b_;
    std::int64_t key_;
    bool exclusive_;
    std::uint64_t gen_;
};

class PgBackend : public Backend {
public:
    explicit PgBackend(const std::string& conninfo) : conn_(conninfo) {
        // A password in the setting would lie in a settings file in the clear:
        // the server is not used until it has gone to libpq's password file.
        char* err = nullptr;
        PQconninfoOption* opts = PQconninfoParse(conninfo.c_str(), &err);
        std::string refused;
        if (!opts) {
            refused = "the setting [Database] Server of KORVANE.INI is no connection string: " +
                      std::string(err ? err : "out of memory");
            while (!refused.empty() && (refused.back() == '\n' || refused.back() == ' '))
                refused.pop_back();
        }
        for (PQconninfoOption* o = opts; o && o->keyword; ++o)
            if (std::strcmp(o->keyword, "password") == 0 && o->val && *o->val)
                refused =
                    "the setting [Database] Server of KORVANE.INI holds a password, so the server is not used: "
                    "put the password in libpq's password file (~/.pgpass, or the file that PGPASSFILE names) "
                    "and take it out of the setting";
        PQconninfoFree(opts);
        PQfreemem(err);
        if (!refused.empty()) {
            std::fprintf(stderr, "tarvello: %s\n", refused.c_str());
            conn_.refuse(refused);
        }
    }

    std::string resolve(const std::string& given) override {
        std::error_code ec;
        fs::path p = fs::absolute(given, ec).lexically_normal();
        fs::path dir = p.parent_path();
        fs::path real = fs::canonical(dir, ec);
        if (!ec) dir = real;
        std::string path = (dir / p.filename()).string();
        if (conn_.ensure()) return path;
        if (known(path)) return path;
        Params q;
        q.t(path);
        Result r;
        if (conn_.run("SELECT 1 FROM tarvello.tables WHERE path = $1", q, r) || PQntuples(r.get()) > 0) return path;
        // Another case of the last component, as a file system ignoring case
        // would find it.
        Params d;
        d.t(dir.string());
        if (conn_.run("SELECT path FROM tarvello.tables WHERE dir = $1 ORDER BY path", d, r)) return path;
        const std::string want = p.filename().string();
        for (int row = 0; row < PQntuples(r.get()); ++row) {
            Cells c{r.get(), row};
            std::string other = c.s(0);
            if (strcasecmp(fs::path(other).filename().string().c_str(), want.c_str()) == 0) return other;
        }
        return path;
    }

    int exists(const std::string& path, bool& there) override {
        there = false;
        if (int rc = conn_.ensure()) return rc;
        // Tables are replaced, never removed: one whose schema this connection
        // read is there.
        if (known(path)) return there = true, kOk;
        Params q;
        q.t(path);
        Result r;
        if (int rc = conn_.run("SELECT 1 FROM tarvello.tables WHERE path = $1", q, r)) return rc;
        there = PQntuples(r.get()) > 0;
        return kOk;
    }

    int open(const std::string& path, std::unique_ptr<TableStore>& out) override {
        if (int rc = conn_.ensure()) return rc;
        auto s = std::make_unique<PgStore>(conn_, path);
        auto it = schemas_.find(path);
        if (it != schemas_.end() && it->second.checked && it->second.gen == conn_.generation()) {
            // Confirmed by the table lock just taken: nothing to read.
            it->second.checked = false;
            s->use(it->second.tid, it->second.stamp, it->second.schema);
        } else if (int rc = s->load()) {
            return rc == kErrTableNotFound && !directory_there(path) ? kErrDirectoryNotFound : rc;
        } else {
            remember(*s);
        }
        out = std::move(s);
        return kOk;
    }

    int create(const std::string& path, const std::vector<FieldDef>& fields, const std::vector<IndexDef>& mapped,
               std::unique_ptr<TableStore>& out) override {
        // Descriptor files go beside the table, as with tables in files.
        if (!directory_there(path)) return kErrDirectoryNotFound;
        // Its descriptor files need names the file system takes.
        if (fs::path(path).filename().string().size() + 6 > kMaxFileName) return kErrInvalidTableName;
        if (int rc = conn_.ensure()) return rc;
        auto s = std::make_unique<PgStore>(conn_, path);
        if (int rc = s->create(fields, mapped)) return rc;
        remember(*s);
        out = std::move(s);
        return kOk;
    }

    int lock_table(const std::string& path, TableLock mode, int wait_ms, std::unique_ptr<LockHold>& out) override {
        const bool exclusive = mode == TableLock::Exclusive;
        auto it = schemas_.find(path);
        Cached* check =
            !exclusive && it != schemas_.end() && it->second.gen == conn_.generation() ? &it->second : nullptr;
        return take(static_cast<std::int64_t>(fnv("table", path)), exclusive, wait_ms, 0, out, check);
    }

    int lock_name(const std::string& name, int wait_ms, std::unique_ptr<LockHold>& out) override {
        return take(static_cast<std::int64_t>(fnv("name", name)), true, wait_ms, kErrLockTimeout, out);
    }

    std::string location(const std::string& path) override {
        std::string where = "server";
        if (conn_.ensure() == kOk) {
            Params q;
            q.t(path);
            Result r;
            if (conn_.run("SELECT id, coalesce(view, '') FROM tarvello.tables WHERE path = $1", q, r) == kOk &&
                PQntuples(r.get()) == 1) {
                Cells c{r.get(), 0};
                where += " table tarvello.t" + std::to_string(c.i(0));
                const std::string view = c.s(1);
                if (!view.empty()) where += ", view tarvello_tables." + quote_ident(view);
            }
            where += " (" + server_name() + ", schema version " + conn_.schema_version() + ")";
        } else {
            where += " (not reachable: " + conn_.error() + ")";
        }
        return where;
    }

    void release(std::int64_t key, bool exclusive, std::uint64_t gen) {
        LockCount& l = locks_[key];
        // Without this check a hold from a lost session would release a lock that someone took on
        // the new one.
        if (l.gen != gen || gen != conn_.generation()) return;  // went with the old session
        if (exclusive)
            l.exclusive = false;
        else
            --l.shared;
        // The server holds the lock once however many handles share it, so it is unlocked when the
        // last one goes: of three shared holds, the first two to end merely lower the count.
        if (l.exclusive || l.shared > 0) return;
        Params p;
        p.i(key);
        Result r;
        conn_.run(exclusive ? "SELECT pg_advisory_unlock($1)" : "SELECT pg_advisory_unlock_shared($1)", p, r);
    }

private:
    static bool directory_there(const std::string& path) {
        std::error_code ec;
        return fs::is_directory(fs::path(path).parent_path(), ec);
    }

    // Database, user and server of the connection; never its password.
    std::string server_name() {
        Params none;
        Result r;
        if (conn_.run("SELECT current_database() || ' as ' || current_user || ' on ' || "
                      "coalesce(inet_server_addr()::text, 'local socket')",
                      none, r) ||
            PQntuples(r.get()) != 1)
            return "?";
        Cells c{r.get(), 0};
        return c.s(0);
    }

    // The schema of a table as this connection read it last.
    struct Cached {
        std::uint64_t gen = 0;  // the connection that read it
        std::int64_t tid = 0;
        std::int64_t stamp = 0;
        TableSchema schema;
        bool checked = false;  // its stamp was read right after the shared lock was taken
    };

    bool known(const std::string& path) const {
        auto it = schemas_.find(path);
        return it != schemas_.end() && it->second.gen == conn_.generation();
    }
    void remember(const PgStore& s) {
        schemas_[s.path()] = Cached{conn_.generation(), s.tid(), s.schema_stamp(), s.schema(), false};
    }

    // Tries the shared lock and reads the table's stamp after it, in one
    // exchange; check->checked tells whether the schema kept is still right.
    int try_shared_and_check(std::int64_t key, Cached& check, bool& got) {
        std::vector<Result> r;
        if (int rc =
                conn_.simple_all("SELECT pg_try_advisory_lock_shared(" + std::to_string(key) +
                                     "); SELECT stamp FROM tarvello.tables WHERE id = " + std::to_string(check.tid),
                                 r))
            return rc;
        if (r.size() != 2 || PQntuples(r[0].get()) != 1) return kErrGeneral;
        got = std::strcmp(PQgetvalue(r[0].get(), 0, 0), "t") == 0;
        check.checked =
            got && PQntuples(r[1].get()) == 1 && std::to_string(check.stamp) == PQgetvalue(r[1].get(), 0, 0);
        return kOk;
    }

    int take(std::int64_t key, bool exclusive, int wait_ms, int timeout_code, std::unique_ptr<LockHold>& out,
             Cached* check = nullptr) {
        if (int rc = conn_.ensure()) return rc;
        LockCount& l = locks_[key];
        if (l.gen != conn_.generation()) l = LockCount{conn_.generation(), 0, false};
        // Holders in this process: they cannot go while we wait.
        if (l.exclusive) return timeout_code ? timeout_code : kErrTableLocked;
        if (!exclusive && l.shared > 0) {
            ++l.shared;
            out = std::make_unique<PgLockHold>(*this, key, false, l.gen);
            return kOk;
        }
        if (exclusive && l.shared > 0) return timeout_code ? timeout_code : kErrTableBusy;
        auto until = Clock::now() + std::chrono::milliseconds(wait_ms);
        auto pause = std::chrono::microseconds(200);
        if (check) check->checked = false;
        for (;;) {
            if (check) {
                // The first try also checks the schema kept; later ones only lock.
                bool got = false;
                if (int rc = try_shared_and_check(key, *check, got)) return rc;
                check = nullptr;
                if (got) break;
            } else {
                Params p;
                p.i(key);
                Result r;
                if (int rc = conn_.run(exclusive ? "SELECT pg_try_advisory_lock($1)::int::int8"
                                                 : "SELECT pg_try_advisory_lock_shared($1)::int::int8",
                                       p, r))
                    return rc;
                Cells c{r.get(), 0};
                if (c.i(0) == 1) break;
            }
            if (Clock::now() >= until) {
                if (timeout_code) return timeout_code;
                return held_exclusive(key) ? kErrTableLocked : kErrTableBusy;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::microseconds(5000));
        }
        LockCount& now = locks_[key];  // the same entry; the session may not have changed
        now.gen = conn_.generation();
        if (exclusive)
            now.exclusive = true;
        else
            now.shared = 1;
        out = std::make_unique<PgLockHold>(*this, key, exclusive, now.gen);
        return kOk;
    }

    bool held_exclusive(std::int64_t key) {
        Params p;
        // pg_locks shows a 64-bit advisory key as two halves, the high one in classid and the low
        // one in objid, with objsubid 1. The lock may have changed hands since the failed try, so
        // the answer merely picks the error code; a failed query counts as not exclusive.
        p.i((static_cast<std::uint64_t>(key) >> 32) & 0xffffffffu);
        p.i(static_cast<std::uint64_t>(key) & 0xffffffffu);
        Result r;
        if (conn_.run(
                "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND mode = 'ExclusiveLock' "
                "AND classid::int8 = $1 AND objid::int8 = $2 AND objsubid = 1",
                p, r))
            return false;
        Cells c{r.get(), 0};
        return c.i(0) > 0;
    }

    Conn conn_;
    std::unordered_map<std::int64_t, LockCount> locks_;
    std::unordered_map<std::string, Cached> schemas_;  // by path
};

PgLockHold::~PgLockHold() {
    b_.release(key_, exclusive_, gen_);
}

}  // namespace

// Does not contact the server; the first call that needs it connects and reports a failure then.
std::unique_ptr<Backend> make_pg_backend(const std::string& conninfo) {
    return std::make_unique<PgBackend>(conninfo);
}

}  // namespace engine
