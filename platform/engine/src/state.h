// The engine's state in this process: open tables with their cursors, record
// buffers, submitted passwords, locks by name and composite index ids handed
// out before their table existed.
//
// Cursor of an open table (Table):
//   positioned = false    just opened: stands before record 1, fetched on
//                         first use (an open costs no read)
//   have = false          no current record (empty table)
//   have = true           cur is the current record; recno its number when
//                         recno_known; cache holds the rows following cur in
//                         the direction of the last walk, read ahead in
//                         batches.
// stamp is the table's change stamp when cur and cache were read; when it
// moves (a change by anyone), cache is dropped, cur is re-read before it is
// handed out, and recno is counted again when asked for. read_record hands
// cur's values over to the record buffer rather than copying them, keeping
// only the values of the order's fields (all that positions the cursor);
// cur_lent says so, and a second read of the same record reads it again. A
// table's schema
// never changes while it is open: structural changes need it exclusively.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <tarvello/platform/engine/backend.h>

#include "fault.h"

namespace engine::detail {

struct Table {
    std::string given;  // the name given to open_table
    std::string base;   // DIR/NAME of the stored table
    std::unique_ptr<LockHold> shared;
    std::unique_ptr<TableStore> store;
    std::shared_ptr<const std::vector<FieldDef>> fields;
    int lock_count = 0;
    Order order;

    bool positioned = false;
    bool have = false;
    Row cur;
    bool cur_stale = false;
    bool cur_lent = false;  // cur holds only its order fields and rid
    std::int64_t recno = 0;
    bool recno_known = false;
    std::uint64_t stamp = 0;
    std::vector<Row> cache;
    size_t cache_at = 0;
    bool cache_backward = false;
    int batch = 0;
    bool changes_begun = false;  // begin_changes until end_changes
};

struct Record {
    TableHandle table = 0;
    std::shared_ptr<const std::vector<FieldDef>> fields;
    std::vector<Value> values;
};

struct NameLock {
    std::unique_ptr<LockHold> hold;
    int count = 0;
};

struct State {
    bool started = false;
    int pid = 0;  // the process that started the engine
    std::unique_ptr<Backend> backend;
    std::vector<std::unique_ptr<Table>> tables;    // index = handle; [0] unused
    std::vector<std::unique_ptr<Record>> records;  // index = handle; [0] unused
    std::list<std::string> passwords;              // a list: erasing one moves no other's bytes
    // (hash, password_digest) pairs known to match: no password in the clear.
    std::set<std::pair<std::string, std::string>> verified;
    std::map<std::string, std::vector<IndexDef>> pending;  // base -> ids mapped before create
    std::map<std::string, NameLock> name_locks;
};

State& state();
std::recursive_mutex& engine_mutex();

Table* table(TableHandle h);
Record* record(RecordHandle h);

// Runs f(table) holding the engine mutex, when the engine runs and h is an
// open table.
template <class F>
int with_table(TableHandle h, F&& f) {
    std::lock_guard<std::recursive_mutex> g(engine_mutex());
    if (!state().started) return kErrNotInitialized;
    Table* t = table(h);
    if (!t) return kErrInvalidTableHandle;
    fault_table(t->base);
    return f(*t);
}

// The same with f(table, buffer) for a record buffer r of that table.
template <class F>
int with_buffer(TableHandle h, RecordHandle r, F&& f) {
    return with_table(h, [&](Table& t) {
        Record* rec = record(r);
        if (!rec || rec->table != h) return kErrInvalidRecordHandle;
        return f(t, *rec);
    });
}

// A free handle in v (growing it up to max entries); 0 when there is none.
template <class T>
size_t free_slot(std::vector<std::unique_ptr<T>>& v, size_t max) {
    if (v.empty()) v.emplace_back();  // handle 0 means none
    for (size_t i = 1; i < v.size(); ++i)
        if (!v[i]) return i;
    if (v.size() > max) return 0;
    v.emplace_back();
    return v.size() - 1;
}

// Copies text into out (size bytes, always terminated when size > 0);
// kErrBufferTooSmall when cut.
int copy_out(const std::string& text, int size, char* out);

}  // namespace engine::detail
