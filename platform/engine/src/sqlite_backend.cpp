// The SQLite backend. Table DIR/NAME is the database DIR/NAME.db:
//
//   tv_meta(k, v)                  'format' = 'tarvello-table', 'version',
//                                  'keycount', 'password' (a hash or empty)
//   tv_field(no, name, type)       fields 1..n with their type texts
//   tv_index(id, name, fields, built)  secondary indexes, field numbers as
//                                  decimal numbers separated by blanks
//   tv_data(rid, c1 .. cn)         the records; rid is the row id
//
// Two layouts of tv_data, told apart by 'version':
//
//   2, with a key   clustered: a WITHOUT ROWID table whose primary key is the
//                   key's columns, so that a walk in key order reads one
//                   B-tree; rid is an ordinary column with the unique index
//                   tv_rid, given out as the largest rid + 1; a secondary
//                   index tv_i<id> holds its fields and rid.
//   2 without a key, and every version 1 table
//                   a rowid table: rid INTEGER PRIMARY KEY in record order;
//                   the key, when there is one (version 1), is the unique
//                   index tv_pk; tv_i<id> holds its fields (and the rowid).
//
// A version 1 file is read and written as it is: turning it into the
// clustered layout rewrites the whole table, which needs the table held
// exclusively, and an ordinary write holds it shared. Setting its key (a
// structural change, held exclusively) rebuilds it in the clustered layout.
//
// Column names are made here from field numbers, never from field names,
// and always quoted; every value is a bound parameter. Every number read
// from a database is checked before use: a file that is not such a table
// answers kErrTableCorrupted and is never changed.
//
// The database runs in WAL mode with a busy timeout; each change is one
// committed transaction, so a killed process loses at most the change in
// flight. Locks and the change stamp live in DIR/NAME.lck (lockfile.h).
//
// Writers take turns. SQLite lets one writer in at a time and makes the
// others poll for the database's write lock; under steady writing a poller
// can miss every turn until its timeout and fail with "Table is busy". So
// every change (insert, update, erase) and every write transaction first
// takes the writers' turn of the lock file, waiting in the kernel's queue
// (WriteTurn), and only then writes: engine writers never meet each other
// at SQLite's lock, and a writer fails only for what it cannot wait out (a
// program outside the engine holding the database's write lock for longer
// than kWriteRetryMs). The turn covers one statement, one structural
// transaction or one caller's batch of changes (begin_changes to
// end_changes, which must not let another writer take the turn and then wait
// for SQLite's lock that the batch holds), so waits are short; a writer killed while it holds the turn
// loses it with its process.
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>

#include <tarvello/platform/engine/backend.h>

#include "fault.h"
#include "lockfile.h"
#include "password.h"
#include "paths.h"
#include "sqlite_backend.h"
#include "types.h"

namespace engine {

namespace {

using detail::corrupted;
using detail::field_list;
using detail::kLockOffsetName;
using detail::kLockOffsetTable;
using detail::LockFile;
using detail::parse_field_list;
using detail::take_lock;
using detail::WriteTurn;

constexpr int kBusyTimeoutMs = 5000;

// How a table file commits: "FULL" (the default) syncs every commit, so a
// change answered survives a power loss; TARVELLO_ENGINE_SYNCHRONOUS=normal
// syncs only at checkpoints (faster; a power loss may take back the last
// changes of tables opened without save_every_change).
// Read at every open, so that a program may change it as it goes.
const char* sync_setting() {
    const char* env = std::getenv("TARVELLO_ENGINE_SYNCHRONOUS");
    return env && std::strcmp(env, "normal") == 0 ? "NORMAL" : "FULL";
}
constexpr int kWriteRetryMs = 30000;  // a writer holding the turn waits this long for SQLite's lock
constexpr const char* kFormat = "tarvello-table";
constexpr const char* kRowidVersion = "1";  // rowid tables only
constexpr const char* kVersion = "2";       // keyed tables clustered

int code_of(int rc) {
    switch (rc & 0xff) {
        case SQLITE_OK:
        case SQLITE_ROW:
        case SQLITE_DONE:
            return kOk;
        case SQLITE_CONSTRAINT:
            return kErrKeyViolation;
        case SQLITE_NOTADB:
            return corrupted("header", "not a database file");
        case SQLITE_CORRUPT:
            return corrupted("page", "SQLite finds the database file damaged");
        case SQLITE_SCHEMA:
        case SQLITE_FORMAT:
            return corrupted("schema", "the database's schema changed or is of an unknown format");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return kErrTableBusy;
        case SQLITE_FULL:
            return kErrDiskFull;
        case SQLITE_NOMEM:
            return kErrOutOfMemory;
        case SQLITE_READONLY:
            return kErrTableWriteProtected;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return kErrNoAccessToDirectory;
        case SQLITE_CANTOPEN:
            return kErrTableNotFound;
        case SQLITE_TOOBIG:
            return kErrRecordTooBig;
        case SQLITE_ERROR:
            return corrupted("schema",
                             "a table or column of the engine's schema is missing");  // our SQL on a foreign schema
        default:
            return kErrGeneral;
    }
}

std::string col(int field) {
    return "\"c" + std::to_string(field) + "\"";
}
std::string sql_index_name(int id) {
    return "\"tv_i" + std::to_string(id) + "\"";
}

const char* sql_type(FieldKind k) {
    switch (k) {
        case FieldKind::Number:
        case FieldKind::Currency:
            return "REAL";
        case FieldKind::Date:
        case FieldKind::Short:
            return "INTEGER";
        default:
            return "TEXT";
    }
}

// One prepared statement borrowed from the cache; reset when done.
class Stmt {
public:
    explicit Stmt(sqlite3_stmt* s) : s_(s) {}
    ~Stmt() {
        if (s_) {
            sqlite3_reset(s_);
            sqlite3_clear_bindings(s_);
        }
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    sqlite3_stmt* get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

private:
    sqlite3_stmt* s_;
};

class Db {
public:
    ~Db() {
        for (auto& [sql, s] : cache_)
            sqlite3_finalize(s);
        if (db_) sqlite3_close_v2(db_);
    }
    int open(const std::string& file, bool create) {
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
        if (create) flags |= SQLITE_OPEN_CREATE;
        // SQLite may read a name that starts with "file:" as a URI whatever the
        // flags say, and its query could change how the file is opened (no
        // locking, another file); "./" keeps it a plain file name.
        const std::string name = file.compare(0, 5, "file:") == 0 ? "./" + file : file;
        int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
        if (rc != SQLITE_OK) return code_of(rc);
        sqlite3_extended_result_codes(db_, 1);
        // A file may come from anywhere: its schema runs no functions with side
        // effects, and SQL cannot damage the file's structure.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // A larger page cache than the default 2 MiB keeps a walk over a table
        // of 100 000 records and more from reading its pages again and again;
        // it grows only as pages are read.
        return exec(std::string("PRAGMA synchronous=") + sync_setting() + "; PRAGMA cache_size=-16384");
    }
    sqlite3* handle() const { return db_; }

    // Plain SQL without parameters (pragmas, DDL of our own identifiers).
    int exec(const std::string& sql) {
        int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        return code_of(rc);
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        auto it = cache_.find(sql);
        if (it != cache_.end()) return it->second;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) {
            last_error_ = code_of(sqlite3_errcode(db_));
            return nullptr;
        }
        cache_.emplace(sql, s);
        return s;
    }
    // Statements must be dropped before the schema changes.
    void drop_cache() {
        for (auto& [sql, s] : cache_)
            sqlite3_finalize(s);
        cache_.clear();
    }
    int last_error() const {
        return last_error_ ? last_error_ : corrupted("schema", "a statement on the engine's schema fails");
    }

private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
    int last_error_ = 0;
};

// A transaction that rolls back unless committed.
class Txn {
public:
    explicit Txn(Db& db) : db_(db) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteRetryMs);
        do
            rc_ = db_.exec("BEGIN IMMEDIATE");
        while (rc_ == kErrTableBusy && std::chrono::steady_clock::now() < until);
    }
    ~Txn() {
        if (rc_ == kOk && !done_) db_.exec("ROLLBACK");
    }
    int begun() const { return rc_; }
    int commit() {
        done_ = true;
        int rc = db_.exec("COMMIT");
        if (rc != kOk) db_.exec("ROLLBACK");
        return rc;
    }

private:
    Db& db_;
    int rc_;
    bool done_ = false;
};

// Steps a change statement; SQLite's busy timeout is waited out again while
// the database's write lock stays taken (by a program outside the engine),
// up to kWriteRetryMs.
int step_write(sqlite3_stmt* q) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteRetryMs);
    for (;;) {
        int rc = sqlite3_step(q);
        if ((rc & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() >= until) return rc;
        sqlite3_reset(q);
    }
}

std::string text(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    int n = sqlite3_column_bytes(s, i);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string();
}

bool parse_int(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty() || s.size() > 18) return false;  // no overflow below
    long long v = 0;
    size_t i = 0;
    bool neg = false;
    if (s[0] == '-') {
        neg = true;
        i = 1;
        if (s.size() == 1) return false;
    }
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

class SqliteStore : public TableStore {
public:
    explicit SqliteStore(std::string base) : base_(std::move(base)) {}

    int init(bool create) {
        if (int rc = lock_.open(base_ + ".lck")) return rc;
        if (int rc = db_.open(base_ + ".db", create)) return rc;
        return kOk;
    }
    Db& db() { return db_; }

    // Reads and checks the schema. kErrTableNotFound for an empty database.
    int load() {
        TableSchema s;
        {
            Stmt q(db_.prepare("SELECT count(*) FROM sqlite_schema"));
            if (!q) return db_.last_error();
            int rc = sqlite3_step(q.get());
            if (rc != SQLITE_ROW) return code_of(rc);
            if (sqlite3_column_int64(q.get(), 0) == 0) return kErrTableNotFound;
        }
        std::unordered_map<std::string, std::string> meta;
        {
            Stmt q(db_.prepare("SELECT k, v FROM tv_meta"));
            if (!q) return corrupted("header", "no table tv_meta: not a table of this engine");
            int rc;
            while ((rc = sqlite3_step(q.get())) == SQLITE_ROW)
                meta[text(q.get(), 0)] = text(q.get(), 1);
            if (rc != SQLITE_DONE) return code_of(rc);
        }
        if (meta["format"] != kFormat)
            return corrupted("header", "format \"" + meta["format"] + "\", not this engine's");
        const std::string version = meta["version"];
        if (version != kVersion && version != kRowidVersion) return kErrVersion;
        {
            Stmt q(db_.prepare("SELECT no, name, type FROM tv_field ORDER BY no"));
            if (!q) return corrupted("schema", "no field list (tv_field)");
            int rc;
            while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
                const std::string no = "field " + std::to_string(s.fields.size() + 1);
                if (sqlite3_column_type(q.get(), 0) != SQLITE_INTEGER) return corrupted("schema", no + ": no number");
                if (sqlite3_column_int64(q.get(), 0) != static_cast<long long>(s.fields.size()) + 1)
                    return corrupted("schema", no + ": numbered " + text(q.get(), 0));
                if (s.fields.size() >= static_cast<size_t>(kMaxFields))
                    return corrupted("schema", no + ": more than " + std::to_string(kMaxFields) + " fields");
                FieldDef f;
                f.name = text(q.get(), 1);
                if (!detail::valid_field_name(f.name)) return corrupted("schema", no + ": a name no field may have");
                if (!detail::parse_type(text(q.get(), 2), f))
                    return corrupted("schema", no + ": type \"" + text(q.get(), 2) + "\" unknown");
                s.fields.push_back(std::move(f));
            }
            if (rc != SQLITE_DONE) return code_of(rc);
        }
        const int n = static_cast<int>(s.fields.size());
        if (n == 0) return corrupted("schema", "no fields");
        long long kc;
        if (!parse_int(meta["keycount"], 0, n, kc))
            return corrupted("schema", "key field count \"" + meta["keycount"] + "\" not 0 to " + std::to_string(n));
        s.key_count = static_cast<int>(kc);
        for (int k = 0; k < s.key_count; ++k)
            if (s.fields[k].kind == FieldKind::Memo)
                return corrupted("schema", "key field " + std::to_string(k + 1) + " is a memo");
        const bool clustered = version == kVersion && s.key_count > 0;
        s.password_hash = meta["password"];
        if (!s.password_hash.empty() && !detail::password_hash_usable(s.password_hash))
            return corrupted("schema", "the password hash is of no known kind");
        {
            Stmt q(db_.prepare("SELECT id, name, fields, built FROM tv_index ORDER BY id"));
            if (!q) return corrupted("schema", "no index list (tv_index)");
            int rc;
            while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
                IndexDef d;
                long long id = sqlite3_column_int64(q.get(), 0);
                bool composite = id > kCompositeBase && id <= kCompositeBase + kMaxComposite;
                const std::string index = "index " + std::to_string(id);
                if (!composite && (id < 1 || id > n)) return corrupted("schema", index + ": no such index number");
                d.id = static_cast<int>(id);
                d.name = text(q.get(), 1);
                if (!detail::valid_field_name(d.name)) return corrupted("schema", index + ": a name no index may have");
                if (!parse_field_list(text(q.get(), 2), n, d.fields))
                    return corrupted("schema", index + ": field list \"" + text(q.get(), 2) + "\"");
                if (!composite && (d.fields.size() != 1 || d.fields[0] != d.id))
                    return corrupted("schema", index + ": not over its own field");
                for (int f : d.fields)
                    if (s.fields[f - 1].kind == FieldKind::Memo)
                        return corrupted("schema", index + ": over memo field " + std::to_string(f));
                d.built = sqlite3_column_int64(q.get(), 3) != 0;
                s.indexes.push_back(std::move(d));
            }
            if (rc != SQLITE_DONE) return code_of(rc);
        }
        // No views or triggers: this engine makes none, and one would change
        // what its statements do.
        {
            Stmt q(db_.prepare("SELECT count(*) FROM sqlite_schema WHERE type NOT IN ('table', 'index')"));
            if (!q) return corrupted("schema", "the schema cannot be listed");
            int rc = sqlite3_step(q.get());
            if (rc != SQLITE_ROW) return code_of(rc);
            if (sqlite3_column_int64(q.get(), 0) != 0)
                return corrupted("schema", "views or triggers beside the tables");
        }
        // The data table must have exactly the columns the fields promise: the
        // row id (the integer primary key of a rowid table), then one column of
        // the field's type per field (the first keycount of them the primary
        // key of a clustered table).
        {
            Stmt q(db_.prepare("SELECT name, type, pk FROM pragma_table_info('tv_data') ORDER BY cid"));
            if (!q) return corrupted("schema", "the data table's columns cannot be listed");
            int rc, i = 0;
            while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
                if (i > n) return corrupted("schema", "the data table has more columns than fields");
                std::string want = i == 0 ? "rid" : "c" + std::to_string(i);
                std::string type = i == 0 ? "INTEGER" : sql_type(s.fields[static_cast<size_t>(i) - 1].kind);
                const long long pk = clustered ? (i > 0 && i <= s.key_count ? i : 0) : i == 0;
                if (text(q.get(), 0) != want || text(q.get(), 1) != type || sqlite3_column_int64(q.get(), 2) != pk)
                    return corrupted("schema", "data column " + std::to_string(i) + " is \"" + text(q.get(), 0) +
                                                   "\" " + text(q.get(), 1) + ", not \"" + want + "\" " + type);
                ++i;
            }
            if (rc != SQLITE_DONE) return code_of(rc);
            if (i != n + 1)
                return corrupted("schema", "the data table has " + std::to_string(i) + " columns for " +
                                               std::to_string(n) + " fields");
        }
        if (clustered) {
            // A rowid table with the key as its primary key would pass the
            // column check, but give no rid to an insert.
            Stmt q(db_.prepare("SELECT count(*) FROM pragma_table_list WHERE name = 'tv_data' AND wr = 1"));
            if (!q) return corrupted("schema", "the data table cannot be listed");
            int rc = sqlite3_step(q.get());
            if (rc != SQLITE_ROW) return code_of(rc);
            if (sqlite3_column_int64(q.get(), 0) != 1)
                return corrupted("schema", "the data table of a keyed table is not stored in key order");
        }
        schema_ = std::move(s);
        clustered_ = clustered;
        columns_.clear();
        for (int i = 1; i <= n; ++i)
            columns_ += "," + col(i);
        return kOk;
    }

    const TableSchema& schema() const override { return schema_; }
    void set_durable(bool durable) override {
        db_.exec(std::string("PRAGMA synchronous=") + (durable ? "FULL" : sync_setting()));
    }
    std::uint64_t change_stamp() override { return lock_.stamp(); }

    int count(std::int64_t& n) override {
        Stmt q(db_.prepare("SELECT count(*) FROM tv_data"));
        if (!q) return db_.last_error();
        int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW) return code_of(rc);
        n = sqlite3_column_int64(q.get(), 0);
        return kOk;
    }

    int count_before(const Order& order, const Row& at, std::int64_t& n) override {
        std::string sql = "SELECT count(*) FROM tv_data WHERE " + after(order, true);
        Stmt q(db_.prepare(sql));
        if (!q) return db_.last_error();
        bind_order(q.get(), 1, order, at);
        int rc = sqlite3_step(q.get());
        if (rc != SQLITE_ROW) return code_of(rc);
        n = sqlite3_column_int64(q.get(), 0);
        return kOk;
    }

    int scan(const Order& order, const Row* from, bool backward, int limit, std::vector<Row>& out) override {
        std::string sql = select();
        if (from) sql += " WHERE " + after(order, backward);
        sql += order_by(order, backward) + " LIMIT ?";
        Stmt q(db_.prepare(sql));
        if (!q) return db_.last_error();
        int p = 1;
        if (from) p = bind_order(q.get(), 1, order, *from);
        sqlite3_bind_int(q.get(), p, limit);
        return collect(q.get(), out);
    }

    int nth(const Order& order, std::int64_t offset, Row& out) override {
        Stmt q(db_.prepare(select() + order_by(order, false) + " LIMIT 1 OFFSET ?"));
        if (!q) return db_.last_error();
        sqlite3_bind_int64(q.get(), 1, offset);
        return one(q.get(), out, kErrOutOfRange);
    }

    int fetch(std::int64_t rid, Row& out) override {
        Stmt q(db_.prepare(select() + " WHERE rid = ?"));
        if (!q) return db_.last_error();
        sqlite3_bind_int64(q.get(), 1, rid);
        return one(q.get(), out, kErrRecordDeleted);
    }

    int find_equal(const Order& order, const std::vector<int>& cols, const std::vector<Value>& vals, const Row* after,
                   Row& out) override {
        std::string sql = select() + " WHERE ";
        for (size_t i = 0; i < cols.size(); ++i)
            sql += (i ? " AND " : "") + col(cols[i]) + " = ?";
        if (after) sql += " AND " + this->after(order, false);
        sql += order_by(order, false) + " LIMIT 1";
        Stmt q(db_.prepare(sql));
        if (!q) return db_.last_error();
        int p = 1;
        for (size_t i = 0; i < cols.size(); ++i)
            bind_value(q.get(), p++, cols[i], vals[i]);
        if (after) bind_order(q.get(), p, order, *after);
        return one(q.get(), out, kErrRecordNotFound);
    }

    int find_above(const Order& order, const std::vector<int>& cols, const std::vector<Value>& vals,
                   Row& out) override {
        Order full = cols;
        full.insert(full.end(), order.begin(), order.end());
        std::string sql = select() + " WHERE " + tuple(cols, false) + " > " + params(cols.size(), 1) +
                          order_by(full, false) + " LIMIT 1";
        Stmt q(db_.prepare(sql));
        if (!q) return db_.last_error();
        for (size_t i = 0; i < cols.size(); ++i)
            bind_value(q.get(), static_cast<int>(i) + 1, cols[i], vals[i]);
        return one(q.get(), out, kErrRecordNotFound);
    }

    int insert(Row& row) override {
        const size_t n = schema_.fields.size();
        Stmt q(db_.prepare(clustered_ ? "INSERT INTO tv_data(rid" + columns_ + ") VALUES " + params(n + 1, 0)
                                      : "INSERT INTO tv_data(" + columns_.substr(1) + ") VALUES " + params(n, 0)));
        if (!q) return db_.last_error();
        const int first = clustered_ ? 2 : 1;
        for (size_t i = 0; i < n; ++i)
            bind_value(q.get(), static_cast<int>(i) + first, static_cast<int>(i) + 1, row.values[i]);
        std::optional<WriteTurn> turn;
        if (!batch_turn_) turn.emplace(lock_);
        if (!clustered_) {
            if (int rc = step_write(q.get()); rc != SQLITE_DONE) return code_of(rc);
            row.rid = sqlite3_last_insert_rowid(db_.handle());
            lock_.bump();
            return kOk;
        }
        // A clustered table has no rowid to give out: the next rid is the
        // largest + 1, read in the writers' turn (and once per batch, which
        // holds the turn and the database throughout). Only a program outside
        // the engine could take it in between: the rid index refuses that
        // insert, and it is tried again with the next.
        for (int tries = 0;; ++tries) {
            if (next_rid_ == 0 || !batch_turn_) {
                Stmt m(db_.prepare("SELECT coalesce(max(rid), 0) + 1 FROM tv_data"));
                if (!m) return db_.last_error();
                int rc = sqlite3_step(m.get());
                if (rc != SQLITE_ROW) return code_of(rc);
                next_rid_ = sqlite3_column_int64(m.get(), 0);
            }
            sqlite3_bind_int64(q.get(), 1, next_rid_);
            int rc = step_write(q.get());
            if (rc == SQLITE_DONE) break;
            sqlite3_reset(q.get());
            next_rid_ = 0;
            if (rc != SQLITE_CONSTRAINT_UNIQUE || tries == 3) return code_of(rc);
        }
        row.rid = next_rid_++;
        lock_.bump();
        return kOk;
    }

    int update(const Row& row) override {
        const size_t n = schema_.fields.size();
        std::string sql = "UPDATE tv_data SET ";
        for (size_t i = 0; i < n; ++i)
            sql += (i ? "," : "") + col(static_cast<int>(i) + 1) + " = ?";
        sql += " WHERE rid = ?";
        Stmt q(db_.prepare(sql));
        if (!q) return db_.last_error();
        for (size_t i = 0; i < n; ++i)
            bind_value(q.get(), static_cast<int>(i) + 1, static_cast<int>(i) + 1, row.values[i]);
        sqlite3_bind_int64(q.get(), static_cast<int>(n) + 1, row.rid);
        return change_one_row(q.get());
    }

    // Runs a statement that changes one row, in the writers' turn (its own,
    // unless a batch holds it): kErrRecordDeleted when no row was changed.
    int change_one_row(sqlite3_stmt* q) {
        std::optional<WriteTurn> turn;
        if (!batch_turn_) turn.emplace(lock_);
        int rc = step_write(q);
        if (rc != SQLITE_DONE) return code_of(rc);
        if (sqlite3_changes(db_.handle()) == 0) return kErrRecordDeleted;
        lock_.bump();
        return kOk;
    }

    // A batch holds the writers' turn from its start to its end, so the
    // changes inside it take no turn of their own.
    int begin_changes() override {
        batch_turn_.emplace(lock_);
        next_rid_ = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteRetryMs);
        int rc;
        do
            rc = db_.exec("BEGIN IMMEDIATE");
        while (rc == kErrTableBusy && std::chrono::steady_clock::now() < until);
        if (rc != kOk) batch_turn_.reset();
        return rc;
    }

    int end_changes(bool commit) override {
        int rc = db_.exec(commit ? "COMMIT" : "ROLLBACK");
        if (rc != kOk && commit) db_.exec("ROLLBACK");
        batch_turn_.reset();
        next_rid_ = 0;
        lock_.bump();  // others look again: the rows are there now, or never were
        return rc;
    }

    int erase(std::int64_t rid) override {
        Stmt q(db_.prepare("DELETE FROM tv_data WHERE rid = ?"));
        if (!q) return db_.last_error();
        sqlite3_bind_int64(q.get(), 1, rid);
        return change_one_row(q.get());
    }

    int delete_all() override {
        return structural([&] { return db_.exec("DELETE FROM tv_data"); });
    }

    // Rebuilds the records in the layout of the new key (clustered by it,
    // or a rowid table without one), with the secondary indexes built again;
    // a version 1 table becomes version 2 on the way.
    int set_primary_key(int key_count) override {
        const bool clustered = key_count > 0;
        int rc = structural([&] {
            if (int r = db_.exec("DROP TABLE IF EXISTS tv_new")) return r;
            if (int r = db_.exec(data_table_sql("tv_new", schema_.fields, key_count))) return r;
            if (int r = db_.exec("INSERT INTO tv_new(rid" + columns_ + ") SELECT rid" + columns_ + " FROM tv_data"))
                return r;
            if (int r = db_.exec("DROP TABLE tv_data")) return r;  // its indexes go with it
            if (int r = db_.exec("ALTER TABLE tv_new RENAME TO tv_data")) return r;
            if (clustered)
                if (int r = db_.exec("CREATE UNIQUE INDEX \"tv_rid\" ON tv_data(rid)")) return r;
            for (const IndexDef& d : schema_.indexes)
                if (d.built)
                    if (int r = db_.exec(index_sql(d, clustered))) return r;
            if (int r = set_meta("version", kVersion)) return r;
            return set_meta("keycount", std::to_string(key_count));
        });
        if (rc == kOk) {
            schema_.key_count = key_count;
            clustered_ = clustered;
        }
        return rc;
    }

    int build_index(const IndexDef& index) override {
        int rc = structural([&] {
            if (int r = db_.exec("DROP INDEX IF EXISTS " + sql_index_name(index.id))) return r;
            if (int r = db_.exec(index_sql(index, clustered_))) return r;
            return put_index(index, true);
        });
        if (rc == kOk) detail::remember_index(schema_, index, true);
        return rc;
    }

    int drop_index(int id) override {
        const IndexDef* d = schema_.index(id);
        if (!d || !d->built) return kErrIndexNotFound;
        const bool composite = id > kCompositeBase;
        int rc = structural([&] {
            if (int r = db_.exec("DROP INDEX IF EXISTS " + sql_index_name(id))) return r;
            // A composite index keeps its number: it stays mapped.
            if (composite) return put_index(*d, false);
            Stmt q(db_.prepare("DELETE FROM tv_index WHERE id = ?"));
            if (!q) return db_.last_error();
            sqlite3_bind_int(q.get(), 1, id);
            return code_of(sqlite3_step(q.get()));
        });
        if (rc != kOk) return rc;
        if (composite) {
            IndexDef copy = *d;
            detail::remember_index(schema_, copy, false);
        } else {
            std::erase_if(schema_.indexes, [&](const IndexDef& i) { return i.id == id; });
        }
        return kOk;
    }

    int register_index(const IndexDef& index) override {
        int rc = structural([&] { return put_index(index, false); });
        if (rc == kOk) detail::remember_index(schema_, index, false);
        return rc;
    }

    int set_password_hash(const std::string& hash) override {
        int rc = structural([&] { return set_meta("password", hash); });
        if (rc == kOk) schema_.password_hash = hash;
        return rc;
    }

    // Writes a fresh schema (create), replacing any table of ours.
    int create_schema(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& mapped) {
        {
            Stmt q(db_.prepare("SELECT count(*) FROM sqlite_schema"));
            if (!q) return db_.last_error();
            int rc = sqlite3_step(q.get());
            if (rc != SQLITE_ROW) return code_of(rc);
            bool empty = sqlite3_column_int64(q.get(), 0) == 0;
            if (!empty) {
                int lr = load();
                if (lr != kOk && lr != kErrVersion)
                    return lr == kErrTableCorrupted ? lr : corrupted("header", "not empty and no table of this engine");
            }
        }
        db_.drop_cache();
        if (int rc = db_.exec("PRAGMA journal_mode=WAL")) return rc;
        int rc = structural([&] {
            for (const char* t : {"tv_data", "tv_index", "tv_field", "tv_meta"})
                if (int r = db_.exec(std::string("DROP TABLE IF EXISTS ") + t)) return r;
            if (int r = db_.exec("CREATE TABLE tv_meta(k TEXT PRIMARY KEY, v TEXT NOT NULL)")) return r;
            if (int r =
                    db_.exec("CREATE TABLE tv_field(no INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL)"))
                return r;
            if (int r =
                    db_.exec("CREATE TABLE tv_index(id INTEGER PRIMARY KEY, name TEXT NOT NULL, fields TEXT NOT NULL, "
                             "built INTEGER NOT NULL)"))
                return r;
            if (int r = db_.exec(data_table_sql("tv_data", fields, 0))) return r;
            for (auto [k, v] :
                 {std::pair{"format", kFormat}, {"version", kVersion}, {"keycount", "0"}, {"password", ""}})
                if (int r = set_meta(k, v)) return r;
            for (size_t i = 0; i < fields.size(); ++i) {
                Stmt q(db_.prepare("INSERT INTO tv_field(no, name, type) VALUES (?, ?, ?)"));
                if (!q) return db_.last_error();
                std::string type = detail::type_text(fields[i]);
                sqlite3_bind_int(q.get(), 1, static_cast<int>(i) + 1);
                sqlite3_bind_text(q.get(), 2, fields[i].name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(q.get(), 3, type.c_str(), -1, SQLITE_TRANSIENT);
                if (int r = code_of(sqlite3_step(q.get()))) return r;
            }
            for (const IndexDef& d : mapped)
                if (int r = put_index(d, false)) return r;
            return kOk;
        });
        if (rc != kOk) return rc;
        return load();
    }

private:
    // The records' table: clustered by the first key_count columns, or a
    // rowid table when key_count is 0.
    static std::string data_table_sql(const char* name, const std::vector<FieldDef>& fields, int key_count) {
        std::string sql =
            std::string("CREATE TABLE ") + name + "(rid INTEGER" + (key_count ? " NOT NULL" : " PRIMARY KEY");
        for (size_t i = 0; i < fields.size(); ++i)
            sql += "," + col(static_cast<int>(i) + 1) + " " + sql_type(fields[i].kind) + " NOT NULL";
        if (key_count == 0) return sql + ") STRICT";
        sql += ", PRIMARY KEY(";
        for (int i = 1; i <= key_count; ++i)
            sql += (i > 1 ? "," : "") + col(i);
        return sql + ")) STRICT, WITHOUT ROWID";
    }
    // A secondary index; on a clustered table it ends with rid, which a rowid
    // table's index holds anyway, so that its order needs no sort.
    static std::string index_sql(const IndexDef& d, bool clustered) {
        std::string cols;
        for (int f : d.fields)
            cols += (cols.empty() ? "" : ",") + col(f);
        if (clustered) cols += ",rid";
        return "CREATE INDEX " + sql_index_name(d.id) + " ON tv_data(" + cols + ")";
    }

    template <class F>
    int structural(F f) {
        db_.drop_cache();
        WriteTurn turn(lock_);
        Txn t(db_);
        if (int rc = t.begun()) return rc;
        if (int rc = f()) return rc;
        int rc = t.commit();
        if (rc == kOk) lock_.bump();
        return rc;
    }

    int set_meta(const std::string& k, const std::string& v) {
        Stmt q(db_.prepare("INSERT OR REPLACE INTO tv_meta(k, v) VALUES (?, ?)"));
        if (!q) return db_.last_error();
        sqlite3_bind_text(q.get(), 1, k.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q.get(), 2, v.c_str(), -1, SQLITE_TRANSIENT);
        return code_of(sqlite3_step(q.get()));
    }

    int put_index(const IndexDef& d, bool built) {
        Stmt q(db_.prepare("INSERT OR REPLACE INTO tv_index(id, name, fields, built) VALUES (?, ?, ?, ?)"));
        if (!q) return db_.last_error();
        std::string fl = field_list(d.fields);
        sqlite3_bind_int(q.get(), 1, d.id);
        sqlite3_bind_text(q.get(), 2, d.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q.get(), 3, fl.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(q.get(), 4, built ? 1 : 0);
        return code_of(sqlite3_step(q.get()));
    }

    std::string select() const { return "SELECT rid" + columns_ + " FROM tv_data"; }

    static std::string tuple(const std::vector<int>& cols, bool with_rid) {
        std::string s = "(";
        for (size_t i = 0; i < cols.size(); ++i)
            s += (i ? "," : "") + col(cols[i]);
        if (with_rid) s += std::string(cols.empty() ? "" : ",") + "rid";
        return s + ")";
    }
    static std::string params(size_t n, int) {
        std::string s = "(";
        for (size_t i = 0; i < n; ++i)
            s += i ? ",?" : "?";
        return s + ")";
    }
    // The primary order of a table with a key needs no row id: its values
    // are unique (and a clustered table's key holds no rid to go by).
    bool unique(const Order& order) const {
        if (schema_.key_count == 0 || order.size() != static_cast<size_t>(schema_.key_count)) return false;
        for (size_t i = 0; i < order.size(); ++i)
            if (order[i] != static_cast<int>(i) + 1) return false;
        return true;
    }
    // "(order columns, rid) > (?, ..)" (< going backward); bound by bind_order.
    std::string after(const Order& order, bool backward) const {
        const bool with_rid = !unique(order);
        return tuple(order, with_rid) + (backward ? " < " : " > ") + params(order.size() + (with_rid ? 1 : 0), 1);
    }
    std::string order_by(const Order& order, bool backward) const {
        const char* dir = backward ? " DESC" : "";
        std::string s = " ORDER BY ";
        for (int c : order)
            s += col(c) + dir + ",";
        if (unique(order)) return s.substr(0, s.size() - 1);
        return s + "rid" + dir;
    }

    void bind_value(sqlite3_stmt* q, int p, int field, const Value& v) const {
        switch (schema_.fields[field - 1].kind) {
            case FieldKind::Number:
            case FieldKind::Currency:
                sqlite3_bind_double(q, p, v.d);
                break;
            case FieldKind::Date:
            case FieldKind::Short:
                sqlite3_bind_int64(q, p, v.i);
                break;
            default:
                sqlite3_bind_text(q, p, v.s.data(), static_cast<int>(v.s.size()), SQLITE_STATIC);
                break;
        }
    }
    int bind_order(sqlite3_stmt* q, int p, const Order& order, const Row& at) const {
        for (int c : order)
            bind_value(q, p++, c, at.values[c - 1]);
        if (!unique(order)) sqlite3_bind_int64(q, p++, at.rid);
        return p;
    }

    void read_row(sqlite3_stmt* q, Row& r) const {
        const size_t n = schema_.fields.size();
        r.rid = sqlite3_column_int64(q, 0);
        r.values.resize(n);
        for (size_t i = 0; i < n; ++i) {
            Value& v = r.values[i];
            int c = static_cast<int>(i) + 1;
            switch (schema_.fields[i].kind) {
                case FieldKind::Number:
                case FieldKind::Currency:
                    v.d = sqlite3_column_double(q, c);
                    break;
                case FieldKind::Date:
                case FieldKind::Short:
                    v.i = sqlite3_column_int64(q, c);
                    break;
                default: {
                    const unsigned char* t = sqlite3_column_text(q, c);
                    v.s.assign(t ? reinterpret_cast<const char*>(t) : "",
                               static_cast<size_t>(sqlite3_column_bytes(q, c)));
                    break;
                }
            }
        }
    }
    // Reads the rows into out, reusing the rows (and their text buffers)
    // already there.
    int collect(sqlite3_stmt* q, std::vector<Row>& out) {
        size_t n = 0;
        int rc;
        while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
            if (n == out.size()) out.emplace_back();
            read_row(q, out[n++]);
        }
        out.resize(n);
        return rc == SQLITE_DONE ? kOk : code_of(rc);
    }
    int one(sqlite3_stmt* q, Row& out, int none) {
        int rc = sqlite3_step(q);
        if (rc == SQLITE_ROW) {
            read_row(q, out);
            return kOk;
        }
        return rc == SQLITE_DONE ? none : code_of(rc);
    }

    std::string base_;
    LockFile lock_;
    Db db_;
    TableSchema schema_;
    std::string columns_;                  // ,"c1","c2",...
    std::optional<WriteTurn> batch_turn_;  // held from begin_changes to end_changes
    bool clustered_ = false;               // tv_data is clustered by the key
    std::int64_t next_rid_ = 0;            // of a clustered table in a batch; 0: read it
};

class SqliteBackend : public Backend {
public:
    std::string resolve(const std::string& path) override {
        std::string file = detail::find_ignoring_case(path + ".db");
        return file.substr(0, file.size() - 3);
    }

    int exists(const std::string& path, bool& exists) override {
        struct stat st {};
        exists = ::stat((path + ".db").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        return kOk;
    }

    int open(const std::string& path, std::unique_ptr<TableStore>& out) override {
        bool there = false;
        exists(path, there);
        if (!there) return kErrTableNotFound;
        auto s = std::make_unique<SqliteStore>(path);
        if (int rc = s->init(false)) return rc;
        if (int rc = s->load()) return rc;
        out = std::move(s);
        return kOk;
    }

    int create(const std::string& path, const std::vector<FieldDef>& fields, const std::vector<IndexDef>& mapped,
               std::unique_ptr<TableStore>& out) override {
        auto s = std::make_unique<SqliteStore>(path);
        if (int rc = s->init(true)) return rc == kErrTableNotFound ? kErrDirectoryNotFound : rc;
        if (int rc = s->create_schema(fields, mapped)) return rc;
        out = std::move(s);
        return kOk;
    }

    int lock_table(const std::string& path, TableLock mode, int wait_ms, std::unique_ptr<LockHold>& out) override {
        return take_lock(path + ".lck", kLockOffsetTable, mode == TableLock::Exclusive, wait_ms, 0, out);
    }

    int lock_name(const std::string& name, int wait_ms, std::unique_ptr<LockHold>& out) override {
        return take_lock(name + ".lck", kLockOffsetName, true, wait_ms, kErrLockTimeout, out);
    }
};

}  // namespace

std::unique_ptr<Backend> make_sqlite_backend() {
    return std::make_unique<SqliteBackend>();
}

}  // namespace engine
