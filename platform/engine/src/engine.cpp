// Start and stop, tables, structure (create, empty, keys and indexes,
// protection), passwords, locks and field descriptions.
#include <tarvello/platform/engine/engine.h>

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "descriptor.h"
#include "fault.h"
#include "password.h"
#include "paths.h"
#include "state.h"
#include "types.h"

namespace engine {

using namespace detail;

namespace detail {

// The one State of the process, constructed on first use. Callers hold engine_mutex while they
// read or change it.
State& state() {
    static State s;
    return s;
}

// Recursive because calls nest: empty_table, for one, locks it and then reaches with_name, which
// locks it again on the same thread.
std::recursive_mutex& engine_mutex() {
    static std::recursive_mutex m;
    return m;
}

// Gives null both for a handle beyond the list and for a slot emptied by close_table. The pointer
// is good only until the table is closed, so it should not outlive the caller's hold on the mutex.
Table* table(TableHandle h) {
    State& s = state();
    return h < s.tables.size() ? s.tables[h].get() : nullptr;
}

Record* record(RecordHandle h) {
    State& s = state();
    return h < s.records.size() ? s.records[h].get() : nullptr;
}

// size counts the terminating zero. "Name" needs size 5; with size 4 the caller gets "Nam",
// terminated, together with kErrBufferTooSmall. With a size of zero or less nothing is written.
int copy_out(const std::string& text, int size, char* out) {
    if (!out) return kErrInvalidArgument;
    if (size <= 0) return kErrBufferTooSmall;
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n < text.size() ? kErrBufferTooSmall : kOk;
}

}  // namespace detail

namespace {

constexpr int kStructuralWaitMs = 300;  // an exclusive request waits this long for others to close
constexpr int kOpenWaitMs = 1000;       // an open waits this long for a structural change to end
constexpr int kNameLockWaitMs = 50;
constexpr size_t kMaxTables = 250;
constexpr size_t kMaxPasswords = 64;
constexpr size_t kMaxNameLength = 1024;

using Guard = std::lock_guard<std::recursive_mutex>;

// Wants at least one character before the suffix in the last path component: "dir/x.DB" has start
// 4 and size 8 and matches, while "dir/.db" with size 7 does not and keeps its name.
bool ends_with_db(const std::string& s) {
    size_t slash = s.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    return s.size() >= start + 4 && strcasecmp(s.c_str() + s.size() - 3, ".db") == 0;
}

// The stored table a name stands for: checked, ".db" dropped, case resolved.
int table_base(const char* name, std::string& base) {
    if (!name) return kErrInvalidTableName;
    std::string s = name;
    if (s.empty() || s.size() > kMaxNameLength) return kErrInvalidTableName;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return kErrInvalidTableName;
    // The suffix goes before the last component is checked, since dropping it can uncover a bad
    // name: "..db" becomes "." and is refused below.
    if (ends_with_db(s)) s.resize(s.size() - 3);
    size_t slash = s.rfind('/');
    std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return kErrInvalidTableName;
    // The resolved base is what locks, pending mappings and open tables are compared by, so
    // different spellings that resolve alike meet in one entry.
    base = state().backend->resolve(s);
    fault_table(base);
    return kOk;
}

// Runs f(base) holding the engine mutex, when the engine runs and name is a
// valid table name.
template <class F>
int with_name(const char* name, F f) {
    Guard g(engine_mutex());
    if (!state().started) return kErrNotInitialized;
    std::string base;
    // The pattern used throughout: a nonzero code is an error and goes straight back, so kOk has
    // to stay zero.
    if (int rc = table_base(name, base)) return rc;
    return f(base);
}

// Passes when the table has no password or when one of the submitted passwords matches its hash. A
// match is remembered in verified as the pair of table hash and password digest, which spares
// password_matches the next time. The loop runs over the submitted passwords only, so a remembered
// pair counts for nothing once its password is withdrawn.
int check_password(const TableSchema& schema) {
    if (schema.password_hash.empty()) return kOk;
    State& s = state();
    for (const std::string& p : s.passwords) {
        std::pair<std::string, std::string> known{schema.password_hash, password_digest(p)};
        if (s.verified.count(known)) return kOk;
        if (password_matches(schema.password_hash, p)) {
            s.verified.insert(std::move(known));
            return kOk;
        }
    }
    return kErrInsufficientRights;
}

// Runs f(store) with table name held exclusively and its password checked.
template <class F>
int structural(const char* name, F f) {
    return with_name(name, [&](const std::string& base) {
        State& s = state();
        // Declared before the store so that it is destroyed after it: the store closes while the
        // exclusive lock is still held.
        std::unique_ptr<LockHold> hold;
        if (int rc = s.backend->lock_table(base, TableLock::Exclusive, kStructuralWaitMs, hold)) return rc;
        std::unique_ptr<TableStore> store;
        if (int rc = s.backend->open(base, store)) return rc;
        // The hash sits in the schema, so the table has to be open before its password can be
        // checked; f runs only after that.
        if (int rc = check_password(store->schema())) return rc;
        return f(base, *store);
    });
}

// Accepts 1 to 255 bytes; null and the empty string fail.
bool valid_password(const char* p) {
    return p && *p && std::strlen(p) <= 255;
}

}  // namespace

// The blank number is minus infinity. It equals itself, so a plain comparison finds it, which
// would not work with a NaN.
double blank_double() {
    return -__builtin_inf();
}
int is_blank_double(double value) {
    return value == blank_double() ? 1 : 0;
}

// ---- start and stop ------------------------------------------------------

int start(const char* /*client_name*/, int /*mode*/) {
    Guard g(engine_mutex());
    State& s = state();
    // release() drops the pointers without running destructors, and the fresh State also forgets
    // passwords and pending mappings. The child then goes on below as in a first start.
    if (s.started && s.pid != getpid()) {
        // Inherited through fork(): the parent's connections and locks are not
        // ours to close or release; they are left as they are.
        for (auto& t : s.tables)
            (void)t.release();
        for (auto& [name, l] : s.name_locks)
            (void)l.hold.release();
        (void)s.backend.release();
        s = State();
    }
    if (s.started) return kErrAlreadyInitialized;
    // Nothing in the state has been set yet, so a failure here leaves the engine stopped and start
    // can be called again.
    if (!password_init()) return kErrGeneral;
    s.pid = getpid();
    s.backend = make_configured_backend();
    s.started = true;
    return kOk;
}

int stop() {
    Guard g(engine_mutex());
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    // Records go before their tables, as in close_table, and the backend goes last because the
    // stores and locks released here came from it.
    s.records.clear();
    s.tables.clear();
    // Drops every hold, however often lock_by_name was counted.
    s.name_locks.clear();
    // wipe has to see the strings before clear destroys them.
    for (std::string& p : s.passwords)
        wipe(p);
    s.passwords.clear();
    s.verified.clear();
    // Composite mappings that no table has taken up yet are lost here.
    s.pending.clear();
    s.backend.reset();
    s.started = false;
    return kOk;
}

// ---- tables --------------------------------------------------------------

int open_table(const char* name, TableHandle* out, int indexId, int save_every_change) {
    Guard g(engine_mutex());
    // The caller reads 0, which is no valid handle, after every failure; the real handle is stored
    // only at the very end.
    if (out) *out = 0;
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    if (!out) return kErrInvalidArgument;
    std::string base;
    if (int rc = table_base(name, base)) return rc;
    size_t h = free_slot(s.tables, kMaxTables);
    if (h == 0) return kErrNoTableHandles;
    // Lock and store are gathered in t, so each early return below destroys it and gives up the
    // shared lock. Nothing enters s.tables before all checks have passed.
    auto t = std::make_unique<Table>();
    // A table that is not there is not locked: the lock would leave its lock
    // file behind.
    bool there = false;
    if (int rc = s.backend->exists(base, there)) return rc;
    if (!there) {
        std::error_code ec;
        const std::filesystem::path dir = std::filesystem::path(s.backend->local_path(base)).parent_path();
        // An empty parent means the current directory, which needs no test.
        return dir.empty() || std::filesystem::is_directory(dir, ec) ? kErrTableNotFound : kErrDirectoryNotFound;
    }
    // Held in the Table for as long as it stays open, which is what keeps structural changes, with
    // their exclusive lock, waiting.
    if (int rc = s.backend->lock_table(base, TableLock::Shared, kOpenWaitMs, t->shared)) return rc;
    if (int rc = s.backend->open(base, t->store)) return rc;
    const TableSchema& schema = t->store->schema();
    if (int rc = check_password(schema)) return rc;
    t->store->set_durable(save_every_change != 0);
    // Index 0 is the primary key, which covers the leading fields: key_count 2 gives the order 1,
    // 2, and a table without a key gives an empty order.
    if (indexId == 0) {
        for (int i = 1; i <= schema.key_count; ++i)
            t->order.push_back(i);
    } else {
        const IndexDef* d = indexId > 0 ? schema.index(indexId) : nullptr;
        // A composite index that is only mapped is in the schema but not built, so it cannot order
        // the table yet.
        if (!d || !d->built) return kErrIndexNotFound;
        t->order = d->fields;
    }
    // Checks all built indexes, not just the one asked for: a single absent descriptor refuses the
    // whole open.
    for (const IndexDef& d : schema.indexes)
        if (d.built && !descriptor_exists(s.backend->local_path(base), d.id)) return kErrIndexNotFound;
    t->given = name;
    t->base = base;
    // A copy of the field list taken at opening; field_count, field_type and field_name answer
    // from it.
    t->fields = std::make_shared<const std::vector<FieldDef>>(schema.fields);
    t->stamp = t->store->change_stamp();
    s.tables[h] = std::move(t);
    *out = static_cast<TableHandle>(h);
    return kOk;
}

int close_table(TableHandle h) {
    Guard g(engine_mutex());
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    if (!table(h)) return kErrInvalidTableHandle;
    // The records must go with the table: the slot can be given out again, and a record left
    // behind would then refer to another table by the same number.
    for (auto& r : s.records)
        if (r && r->table == h) r.reset();
    s.tables[h].reset();
    return kOk;
}

// Checks all fields before it touches the disk, then takes the exclusive lock, carries over
// composite mappings and creates the table. Mappings come from two places, those pending in this
// process and those of a table being replaced; a pending one wins when both use the same id.
int create_table(const char* name, int num_fields, const char* const* names, const char* const* types) {
    Guard g(engine_mutex());
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    if (num_fields < 1 || num_fields > kMaxFields || !names || !types) return kErrInvalidArgument;
    std::vector<FieldDef> fields(static_cast<size_t>(num_fields));
    for (int i = 0; i < num_fields; ++i) {
        if (!names[i] || !valid_field_name(names[i])) return kErrInvalidFieldName;
        fields[i].name = names[i];
        // Compared without case, so "Id" and "ID" cannot stand in one table. field_handle relies
        // on this when it falls back to a caseless search.
        for (int j = 0; j < i; ++j)
            if (strcasecmp(fields[j].name.c_str(), names[i]) == 0) return kErrInvalidFieldName;
        if (!types[i] || !parse_type(types[i], fields[i])) return kErrInvalidArgument;
    }
    std::string base;
    if (int rc = table_base(name, base)) return rc;
    std::unique_ptr<LockHold> hold;
    if (int rc = s.backend->lock_table(base, TableLock::Exclusive, kStructuralWaitMs, hold)) return rc;

    // An existing table of ours may be replaced (with its password); its
    // composite ids are kept, and its descriptors go.
    std::vector<IndexDef> mapped = s.pending[base];
    std::vector<int> old_indexes;
    bool there = false;
    s.backend->exists(base, there);
    if (there) {
        std::unique_ptr<TableStore> old;
        int rc = s.backend->open(base, old);
        if (rc == kOk) {
            if (int prc = check_password(old->schema())) return prc;
            for (const IndexDef& d : old->schema().indexes) {
                if (d.built) old_indexes.push_back(d.id);
                // Single-field indexes are not carried over; only their descriptors are noted
                // above for removal.
                if (d.id < kCompositeBase) continue;
                bool fits = std::all_of(d.fields.begin(), d.fields.end(), [&](int f) {
                    return f <= num_fields && fields[f - 1].kind != FieldKind::Memo;
                });
                bool known = std::any_of(mapped.begin(), mapped.end(), [&](const IndexDef& m) { return m.id == d.id; });
                if (fits && !known) mapped.push_back(d);
            }
        } else if (rc != kErrTableNotFound) {
            return rc;
        }
    }
    // Pending mappings were made before the fields were known, so they are tested here. One over
    // fields 1 and 3 is dropped when the new table has two fields, or when field 3 is a memo.
    std::erase_if(mapped, [&](const IndexDef& d) {
        return !std::all_of(d.fields.begin(), d.fields.end(),
                            [&](int f) { return f <= num_fields && fields[f - 1].kind != FieldKind::Memo; });
    });
    std::unique_ptr<TableStore> store;
    if (int rc = s.backend->create(base, fields, mapped, store)) return rc;
    // Only after the create succeeded; until then the old table still needs its descriptors to be
    // opened.
    for (int id : old_indexes)
        remove_descriptor(s.backend->local_path(base), id);
    s.pending.erase(base);
    return kOk;
}

int empty_table(const char* name) {
    Guard g(engine_mutex());
    // The store and the exclusive lock are both given up when structural returns.
    return structural(name, [](const std::string&, TableStore& st) { return st.delete_all(); });
}

int table_exists(const char* name, int* exists) {
    // Set ahead of the checks so that a caller who ignores the return code reads "not there".
    if (exists) *exists = 0;
    return with_name(name, [exists](const std::string& base) {
        if (!exists) return kErrInvalidArgument;
        bool there = false;
        if (int rc = state().backend->exists(base, there)) return rc;
        *exists = there ? 1 : 0;
        return kOk;
    });
}

int table_location(const char* name, int size, char* out) {
    return with_name(name, [&](const std::string& base) {
        bool there = false;
        if (int rc = state().backend->exists(base, there)) return rc;
        if (!there) return kErrTableNotFound;
        return copy_out(state().backend->location(base), size, out);
    });
}

int table_name(TableHandle h, int size, char* out) {
    // Answers with the name as it was passed to open_table, not the resolved base.
    return with_table(h, [&](Table& t) { return copy_out(t.given, size, out); });
}

// ---- passwords -----------------------------------------------------------

int is_protected(const char* name, int* has_password) {
    if (has_password) *has_password = 0;
    return with_name(name, [has_password](const std::string& base) {
        if (!has_password) return kErrInvalidArgument;
        // A table open in this process answers from its schema: its protection
        // cannot change while it is open (that is a structural change).
        for (const auto& t : state().tables)
            if (t && t->base == base) {
                *has_password = t->store->schema().password_hash.empty() ? 0 : 1;
                return kOk;
            }
        // Only the schema is read, so no password has to be submitted to ask.
        std::unique_ptr<TableStore> store;
        if (int rc = state().backend->open(base, store)) return rc;
        *has_password = store->schema().password_hash.empty() ? 0 : 1;
        return kOk;
    });
}

int submit_password(const char* password) {
    Guard g(engine_mutex());
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    if (!valid_password(password)) return kErrInvalidPassword;
    if (s.passwords.size() >= kMaxPasswords) return kErrTooManyPasswords;
    // Duplicates are kept. A password submitted twice fills two of the kMaxPasswords places and
    // has to be withdrawn twice, as withdraw_password removes one entry per call.
    s.passwords.emplace_back(password);
    return kOk;
}

int withdraw_password(const char* password) {
    Guard g(engine_mutex());
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    if (!password) return kErrInvalidPassword;
    auto it = std::find(s.passwords.begin(), s.passwords.end(), password);
    if (it == s.passwords.end()) return kErrInvalidPassword;
    // Before the erase, which would free or overwrite the string.
    wipe(*it);
    s.passwords.erase(it);
    return kOk;
}

int protect_table(const char* name, const char* password) {
    Guard g(engine_mutex());
    if (!valid_password(password)) return state().started ? kErrInvalidPassword : kErrNotInitialized;
    // On a table that already has a password, structural first asks for the old one among those
    // submitted.
    return structural(name, [&](const std::string&, TableStore& st) {
        std::string hash = hash_password(password);
        if (hash.empty()) return kErrOutOfMemory;
        int rc = st.set_password_hash(hash);
        // Spares a later password_matches, but check_password still wants the new password
        // submitted before it looks here.
        if (rc == kOk) state().verified.insert({hash, password_digest(password)});
        return rc;
    });
}

// ---- keys and indexes ----------------------------------------------------

int add_index(const char* name, int num_fields, const FieldHandle* fields, int mode) {
    Guard g(engine_mutex());
    // A stopped engine is reported ahead of bad arguments, here and in the mode test below.
    if (!fields || num_fields < 1) return state().started ? kErrInvalidArgument : kErrNotInitialized;
    if (mode != kIndexPrimary && mode != kIndexSecondary && mode != kIndexSecondaryMaintained)
        return state().started ? kErrInvalidArgument : kErrNotInitialized;
    std::vector<int> list(fields, fields + num_fields);
    return structural(name, [&](const std::string& base, TableStore& st) {
        const TableSchema& schema = st.schema();
        const int n = static_cast<int>(schema.fields.size());
        if (mode == kIndexPrimary) {
            if (num_fields > kMaxKeyFields || num_fields > n) return kErrInvalidArgument;
            for (int i = 0; i < num_fields; ++i) {
                // The key must be the first fields in their order: 1, 2 is accepted, 2, 1 fails at
                // the first entry.
                if (list[i] != i + 1) return kErrInvalidArgument;
                if (schema.fields[i].kind == FieldKind::Memo) return kErrIndexOnBlob;
            }
            return st.set_primary_key(num_fields);
        }
        // A secondary index is named by one handle, either a field number or the id from
        // map_composite_index, even when that id covers several fields.
        if (num_fields != 1) return kErrInvalidArgument;
        IndexDef d;
        const int id = list[0];
        if (id >= 1 && id <= n) {
            if (schema.fields[id - 1].kind == FieldKind::Memo) return kErrIndexOnBlob;
            d.id = id;
            d.name = schema.fields[id - 1].name;
            d.fields = {id};
        } else if (id > kCompositeBase) {
            const IndexDef* m = schema.index(id);
            if (!m) {
                // Handed out by this process before another created the table.
                const std::vector<IndexDef>& pend = state().pending[base];
                auto it = std::find_if(pend.begin(), pend.end(), [&](const IndexDef& i) { return i.id == id; });
                bool fits = it != pend.end() && std::all_of(it->fields.begin(), it->fields.end(), [&](int f) {
                                return f <= n && schema.fields[f - 1].kind != FieldKind::Memo;
                            });
                if (!fits) return kErrIndexNotFound;
                m = &*it;
            }
            // Copied before build_index runs, since m points into the schema or the pending list.
            d = *m;
        } else {
            return kErrInvalidFieldHandle;
        }
        // The index comes first and its descriptor second, so a failed build leaves no new
        // descriptor behind.
        if (int rc = st.build_index(d)) return rc;
        return write_descriptor(state().backend->local_path(base), d);
    });
}

int drop_index(const char* name, int indexId) {
    Guard g(engine_mutex());
    return structural(name, [&](const std::string& base, TableStore& st) {
        // Index 0 means the primary key, which has no descriptor; a key of zero fields is no key.
        if (indexId == 0) return st.schema().key_count == 0 ? kErrIndexNotFound : st.set_primary_key(0);
        int rc = st.drop_index(indexId);
        if (rc == kOk) remove_descriptor(state().backend->local_path(base), indexId);
        return rc;
    });
}

// Gives a composite index its id without building it. The same name with the same fields returns
// the id already given, so repeating the call is harmless. Without a table the mapping waits in
// pending for create_table; with one it is registered in the table, and add_index builds it later.
int map_composite_index(const char* name, int num_fields, const FieldHandle* fields, const char* indexName,
                        int case_mode, int* indexId) {
    Guard g(engine_mutex());
    State& s = state();
    if (!s.started) return kErrNotInitialized;
    if (!fields || !indexId || num_fields < 1 || num_fields > kMaxKeyFields || case_mode != 0)
        return kErrInvalidArgument;
    if (!indexName || !valid_field_name(indexName)) return kErrInvalidArgument;
    IndexDef want;
    want.name = indexName;
    for (int i = 0; i < num_fields; ++i) {
        if (fields[i] < 1 || fields[i] > kMaxFields) return kErrInvalidFieldHandle;
        want.fields.push_back(fields[i]);
    }
    std::string base;
    if (int rc = table_base(name, base)) return rc;

    // Searches known by name, ignoring case, and refuses a match whose fields differ in number or
    // order. Otherwise it takes the lowest number free in both lists and returns it negated to
    // mark it new: with kCompositeBase + 1 in known and + 2 in also, id becomes -(kCompositeBase +
    // 3).
    auto pick = [&](const std::vector<IndexDef>& known, const std::vector<IndexDef>& also, int& id) {
        for (const IndexDef& d : known)
            if (d.id > kCompositeBase && strcasecmp(d.name.c_str(), indexName) == 0) {
                if (d.fields != want.fields) return kErrInvalidArgument;
                id = d.id;
                return kOk;
            }
        for (int n = 1; n <= kMaxComposite; ++n) {
            int cand = kCompositeBase + n;
            auto used = [&](const IndexDef& d) { return d.id == cand; };
            if (std::none_of(known.begin(), known.end(), used) && std::none_of(also.begin(), also.end(), used)) {
                id = -cand;  // new
                return kOk;
            }
        }
        return kErrTableFull;
    };

    bool there = false;
    s.backend->exists(base, there);
    if (!there) {
        // No fields exist to check against yet, so a mapping may name a field the table will not
        // have; create_table sorts those out.
        std::vector<IndexDef>& pend = s.pending[base];
        int id = 0;
        if (int rc = pick(pend, {}, id)) return rc;
        if (id < 0) {
            want.id = -id;
            pend.push_back(want);
            id = -id;
        }
        *indexId = id;
        return kOk;
    }
    // The table exists: the mapping is written into it. This is no structural
    // change (nothing is built), so open tables need not close for it.
    std::unique_ptr<LockHold> hold;
    if (int rc = s.backend->lock_table(base, TableLock::Shared, kStructuralWaitMs, hold)) return rc;
    std::unique_ptr<TableStore> store;
    if (int rc = s.backend->open(base, store)) return rc;
    const TableSchema& schema = store->schema();
    for (int f : want.fields) {
        if (f > static_cast<int>(schema.fields.size())) return kErrInvalidFieldHandle;
        if (schema.fields[f - 1].kind == FieldKind::Memo) return kErrIndexOnBlob;
    }
    int id = 0;
    // Pending ids count as used too, so an id this process handed out before the table appeared is
    // not given to a different index.
    if (int rc = pick(schema.indexes, s.pending[base], id)) return rc;
    if (id < 0) {
        want.id = -id;
        if (int rc = store->register_index(want)) return rc;
        id = -id;
    }
    *indexId = id;
    return kOk;
}

int describe_index_file(const char* file_name, char* indexName, int* num_fields, int* case_flag, FieldHandle* fields,
                        int* indexId) {
    Guard g(engine_mutex());
    if (!state().started) return kErrNotInitialized;
    // indexName needs room for kNameBufferSize bytes, and fields for up to kMaxKeyFields entries,
    // as no sizes are passed in.
    if (!file_name || !*file_name || !indexName || !num_fields || !case_flag || !fields || !indexId)
        return kErrInvalidArgument;
    IndexDef d;
    if (int rc = read_descriptor(find_ignoring_case(file_name), d)) return rc;
    copy_out(d.name, kNameBufferSize, indexName);
    *num_fields = static_cast<int>(d.fields.size());
    *case_flag = 0;
    for (size_t i = 0; i < d.fields.size(); ++i)
        fields[i] = static_cast<FieldHandle>(d.fields[i]);
    *indexId = d.id;
    return kOk;
}

// Works the path out from the numbers alone; neither the table nor the index has to exist.
int index_file_name(const char* name, int indexId, int size, char* out) {
    return with_name(name, [&](const std::string& base) {
        const bool field = indexId >= 1 && indexId <= kMaxFields;
        const bool composite = indexId > kCompositeBase && indexId <= kCompositeBase + kMaxComposite;
        if (!field && !composite) return kErrInvalidArgument;
        return copy_out(descriptor_path(state().backend->local_path(base), indexId), size, out);
    });
}

int key_field_count(TableHandle h, int* count) {
    return with_table(h, [&](Table& t) {
        if (!count) return kErrInvalidArgument;
        *count = t.store->schema().key_count;
        return kOk;
    });
}

// ---- locks ---------------------------------------------------------------

int lock_table(TableHandle h, int kind) {
    // Only counts. The shared lock on the table has been held since open_table, so the backend is
    // not asked again.
    return with_table(h, [&](Table& t) {
        if (kind != kLockShared) return kErrInvalidLockCode;
        ++t.lock_count;
        return kOk;
    });
}

int unlock_table(TableHandle h, int kind) {
    return with_table(h, [&](Table& t) {
        if (kind != kLockShared) return kErrInvalidLockCode;
        // Keeps the count from going below zero.
        if (t.lock_count == 0) return kErrInvalidUnlock;
        --t.lock_count;
        return kOk;
    });
}

int lock_by_name(const char* name, int kind) {
    return with_name(name, [kind](const std::string& base) {
        if (kind != kLockByName) return kErrInvalidLockCode;
        State& s = state();
        auto it = s.name_locks.find(base);
        // The process holds one backend lock per table and counts the rest: after two calls the
        // count is 2, the first unlock_by_name lowers it to 1, and the second erases the entry and
        // with it the hold.
        if (it != s.name_locks.end()) {
            ++it->second.count;
            return kOk;
        }
        NameLock l;
        if (int rc = s.backend->lock_name(base, kNameLockWaitMs, l.hold)) return rc;
        l.count = 1;
        // Entered only once the lock is held, so a failed attempt leaves nothing to unlock.
        s.name_locks.emplace(base, std::move(l));
        return kOk;
    });
}

int unlock_by_name(const char* name, int kind) {
    return with_name(name, [kind](const std::string& base) {
        if (kind != kLockByName) return kErrInvalidLockCode;
        State& s = state();
        auto it = s.name_locks.find(base);
        if (it == s.name_locks.end()) return kErrInvalidUnlock;
        if (--it->second.count == 0) s.name_locks.erase(it);
        return kOk;
    });
}

// ---- fields --------------------------------------------------------------

int field_count(TableHandle h, int* count) {
    return with_table(h, [&](Table& t) {
        if (!count) return kErrInvalidArgument;
        *count = static_cast<int>(t.fields->size());
        return kOk;
    });
}

int field_handle(TableHandle h, const char* name, FieldHandle* field) {
    return with_table(h, [&](Table& t) {
        if (!name || !field) return kErrInvalidArgument;
        const std::vector<FieldDef>& f = *t.fields;
        // Exact spelling first, then without case, and fields before composite indexes within each
        // pass. With a field "Total" and a composite index "total", the name "total" finds the
        // index in the first pass, while "TOTAL" finds the field in the second.
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < f.size(); ++i)
                if (pass ? strcasecmp(f[i].name.c_str(), name) == 0 : f[i].name == name) {
                    *field = static_cast<FieldHandle>(i + 1);
                    return kOk;
                }
            for (const IndexDef& d : t.store->schema().indexes)
                if (d.id > kCompositeBase && (pass ? strcasecmp(d.name.c_str(), name) == 0 : d.name == name)) {
                    *field = static_cast<FieldHandle>(d.id);
                    return kOk;
                }
        }
        return kErrInvalidFieldName;
    });
}

int field_type(TableHandle h, FieldHandle field, int size, char* out) {
    return with_table(h, [&](Table& t) {
        // Field handles count from 1. The id of a composite index, which field_handle can also
        // return, lies beyond the list and is refused.
        if (field < 1 || field > t.fields->size()) return kErrInvalidFieldHandle;
        return copy_out(type_text((*t.fields)[field - 1]), size, out);
    });
}

int field_name(TableHandle h, FieldHandle field, int size, char* out) {
    return with_table(h, [&](Table& t) {
        if (field < 1 || field > t.fields->size()) return kErrInvalidFieldHandle;
        return copy_out((*t.fields)[field - 1].name, size, out);
    });
}

}  // namespace engine
