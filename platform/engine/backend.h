// The storage interface under the table engine. Everything that depends on
// the database underneath (SQLite files, or a PostgreSQL server for several
// workstations) lives behind these classes, so the engine's handles,
// record buffers, cursors, finds, passwords and descriptor files stay the
// same whatever stores the records.
//
// A store keeps, per table: its fields, its key field count, its registered
// secondary indexes (built or only mapped), the hash of its password, and
// its records. Every record has a row id, unique and never reused while the
// record exists; orders are given as a list of field numbers, ties broken
// by row id, so every order is total. Values compare as the engine defines
// (blanks first, texts byte by byte); the engine stores blanks as the lowest
// value of each type (kBlankShort, kBlankDate, blank_double(), "").
//
// Result codes are the engine's (engine.h). All calls are synchronous; a
// store is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <tarvello/platform/engine/engine.h>

namespace engine {

enum class FieldKind : std::uint8_t { Alpha, Number, Currency, Date, Short, Memo };

struct FieldDef {
    std::string name;
    FieldKind kind = FieldKind::Alpha;
    int length = 0;  // Alpha: 1..255; Memo: 0 or the length given at creation
};

// A secondary index: id n (single field n) or 256 + n (composite n).
struct IndexDef {
    int id = 0;
    std::string name;         // composite: its name; single: the field's name
    std::vector<int> fields;  // field numbers, 1-based, in key order
    bool built = false;       // false: mapped only (composite ids handed out early)
};

struct TableSchema {
    std::vector<FieldDef> fields;
    int key_count = 0;              // primary key = fields 1..key_count
    std::vector<IndexDef> indexes;  // secondary indexes, by id
    std::string password_hash;      // empty: not protected

    const IndexDef* index(int id) const {
        for (const IndexDef& i : indexes)
            if (i.id == id) return &i;
        return nullptr;
    }
};

// One field value; which member counts depends on the field's kind:
// Short and Date use i, Number and Currency use d, Alpha and Memo use s.
struct Value {
    std::int64_t i = 0;
    double d = 0;
    std::string s;
};

struct Row {
    std::int64_t rid = 0;
    std::vector<Value> values;  // values[k] is field k + 1
};

// The columns of an order (field numbers); the row id follows implicitly.
using Order = std::vector<int>;

// A lock held on a table or a name; released when destroyed.
class LockHold {
public:
    virtual ~LockHold() = default;
};

// One open table. Reads see every change committed before the call.
class TableStore {
public:
    virtual ~TableStore() = default;

    virtual const TableSchema& schema() const = 0;

    // durable: each change is on disk when its call returns (it survives a
    // power loss); otherwise it survives the process, and reaches the disk
    // soon after.
    virtual void set_durable(bool durable) = 0;

    // A number that changes whenever anyone (any process) commits a change to
    // this table; cheap enough to ask before every cursor move.
    virtual std::uint64_t change_stamp() = 0;

    virtual int count(std::int64_t& n) = 0;
    // Number of rows before `at` (by its order values and row id) in order.
    virtual int count_before(const Order& order, const Row& at, std::int64_t& n) = 0;
    // Up to limit rows strictly after `from` (nullptr: from the start) in
    // order, or strictly before it going backward (nullptr: from the end).
    virtual int scan(const Order& order, const Row* from, bool backward, int limit, std::vector<Row>& out) = 0;
    // The row at offset (0-based) in order; kErrOutOfRange when there is none.
    virtual int nth(const Order& order, std::int64_t offset, Row& out) = 0;
    // The row with this row id; kErrRecordDeleted when it is gone.
    virtual int fetch(std::int64_t rid, Row& out) = 0;
    // The first row in order, after `after` when given, whose fields `cols`
    // equal `vals`; kErrRecordNotFound when none.
    virtual int find_equal(const Order& order, const std::vector<int>& cols, const std::vector<Value>& vals,
                           const Row* after, Row& out) = 0;
    // The row whose fields `cols` are the smallest above `vals` (ties in
    // order); kErrRecordNotFound when none.
    virtual int find_above(const Order& order, const std::vector<int>& cols, const std::vector<Value>& vals,
                           Row& out) = 0;

    // Changes; each is committed when it returns. insert sets row.rid.
    virtual int insert(Row& row) = 0;         // kErrKeyViolation
    virtual int update(const Row& row) = 0;   // kErrKeyViolation, kErrRecordDeleted
    virtual int erase(std::int64_t rid) = 0;  // kErrRecordDeleted
    // The changes from begin_changes to end_changes as one transaction: kept
    // all (commit) or none, invisible to others before the commit, which
    // raises the change stamp. Closing the store drops them. A store without
    // transactions keeps each change as it comes and cannot drop them.
    virtual int begin_changes() { return kOk; }
    virtual int end_changes(bool commit) { return commit ? kOk : kErrGeneral; }

    // Structural changes; the caller holds the table exclusively.
    virtual int delete_all() = 0;
    virtual int set_primary_key(int key_count) = 0;         // 0 drops it; kErrKeyViolation
    virtual int build_index(const IndexDef& index) = 0;     // registers and builds
    virtual int drop_index(int id) = 0;                     // kErrIndexNotFound
    virtual int register_index(const IndexDef& index) = 0;  // mapped, not built
    virtual int set_password_hash(const std::string& hash) = 0;
};

enum class TableLock : std::uint8_t { Shared, Exclusive };

class Backend {
public:
    virtual ~Backend() = default;

    // The stored table that path names: path itself when its files are there,
    // else a table in the same directory whose name matches path's last
    // component ignoring case, else path unchanged. path has no extension.
    virtual std::string resolve(const std::string& path) = 0;

    // path is a resolved table name without extension.
    virtual int exists(const std::string& path, bool& exists) = 0;
    virtual int open(const std::string& path, std::unique_ptr<TableStore>& out) = 0;
    // Creates the table, or replaces a table of this engine (never another
    // file); `mapped` are composite ids handed out before it existed.
    virtual int create(const std::string& path, const std::vector<FieldDef>& fields,
                       const std::vector<IndexDef>& mapped, std::unique_ptr<TableStore>& out) = 0;

    // The table lock: Shared for an open, Exclusive for a structural change.
    // Refused: kErrTableLocked when another holds it exclusively, else
    // kErrTableBusy. Exclusive requests wait up to wait_ms for others to go.
    virtual int lock_table(const std::string& path, TableLock mode, int wait_ms, std::unique_ptr<LockHold>& out) = 0;
    // The lock by name: a mutex between processes; waits up to wait_ms, then
    // kErrLockTimeout.
    virtual int lock_name(const std::string& name, int wait_ms, std::unique_ptr<LockHold>& out) = 0;

    // The path of the resolved table `path` in the file system, beside which
    // its descriptor files lie.
    virtual std::string local_path(const std::string& path) { return path; }
    // Where the table is stored, for people: "file DIR/NAME.db", or the
    // server and its table there.
    virtual std::string location(const std::string& path) { return "file " + path + ".db"; }
};

// The backend that KORVANE.INI chooses (section "Database"): the tables of
// the server's directories on the server, all others in files.
std::unique_ptr<Backend> make_configured_backend();

}  // namespace engine
