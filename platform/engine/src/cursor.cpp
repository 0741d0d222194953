// Record buffers, the cursor (moves, record numbers, reads and changes of
// the current record), finds and field values.
#include <tarvello/platform/engine/engine.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dates.h"
#include "state.h"
#include "types.h"
#include "utf8.h"

namespace engine {

using namespace detail;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// After edge reads 16 rows, a steady walk in the same direction asks for 32, 64 and so on up to
// 1024, so a short look stays cheap and a long walk needs few scans.
constexpr int kMinBatch = 16;
constexpr int kMaxBatch = 1024;
constexpr std::int64_t kRelativeGoto = 1024;  // a goto this close walks from the cursor
constexpr size_t kMaxRecords = 16384;
// Counted in bytes: put_text takes a memo of exactly 1048576 bytes and refuses one of 1048577.
constexpr size_t kMaxMemo = 1 << 20;

// ---- cursor helpers (the caller holds the engine mutex) ------------------

// Notices changes by anyone since the cursor last read.
void sync(Table& t) {
    std::uint64_t s = t.store->change_stamp();
    if (s != t.stamp) {
        t.stamp = s;
        t.recno_known = false;
        // An index equal to the size means the cache is used up, so the next step scans again
        // instead of handing out rows read before the change.
        t.cache_at = t.cache.size();
        // The old row stays in cur because its order values and rid still mark the cursor's place;
        // current() replaces it when the record itself is wanted.
        t.cur_stale = true;
    }
}

// Leaves recno and the cache alone, so a caller that moves the cursor must also settle the record
// number and drop rows cached around the old place.
void set_cur(Table& t, Row&& row) {
    t.cur = std::move(row);
    t.have = true;
    t.positioned = true;
    t.cur_stale = false;
    t.cur_lent = false;
}

void drop_cache(Table& t) {
    t.cache_at = t.cache.size();  // the rows stay as buffers for the next batch
    t.batch = kMinBatch;
}

// After one of our own changes: positions stay known only when nobody else
// changed the table in between.
void own_change(Table& t, std::uint64_t before) {
    std::uint64_t after = t.store->change_stamp();
    // A stamp that went from 41 to 42 counts our change alone and recno stays usable; 43 means
    // another change came between, which may have shifted the numbering.
    if (after != before + 1) t.recno_known = false;
    t.stamp = after;
    drop_cache(t);
}

// Tells whether two rows sort at the same place. The order holds column numbers from 1, hence the
// c - 1, and only the member of Value that the column's kind uses is compared. It works on a lent
// cur too, since read_record puts the order columns back.
bool same_order_values(const Table& t, const Row& a, const Row& b) {
    const std::vector<FieldDef>& f = *t.fields;
    for (int c : t.order) {
        const Value &x = a.values[c - 1], &y = b.values[c - 1];
        switch (f[c - 1].kind) {
            case FieldKind::Number:
            case FieldKind::Currency:
                if (x.d != y.d) return false;
                break;
            case FieldKind::Short:
            case FieldKind::Date:
                if (x.i != y.i) return false;
                break;
            default:
                if (x.s != y.s) return false;
                break;
        }
    }
    return true;
}

// Fills the cache from the start (or end) of the order; cur = its first row.
int edge(Table& t, bool backward) {
    drop_cache(t);
    if (int rc = t.store->scan(t.order, nullptr, backward, t.batch, t.cache)) {
        // A failed scan may have left rows in the cache, so it is marked used up again.
        t.cache_at = t.cache.size();
        return rc;
    }
    // An empty table counts as positioned too, with have false and record number 0; callers must
    // therefore test have before they use cur.
    t.positioned = true;
    if (t.cache.empty()) {
        t.have = false;
        t.recno = 0;
        t.recno_known = true;
        return kErrEmptyTable;
    }
    std::swap(t.cur, t.cache[0]);
    t.have = true;
    t.cur_stale = false;
    t.cur_lent = false;
    t.cache_at = 1;
    t.cache_backward = backward;
    t.recno = 1;
    // Backward, the row found is the last one and its number is not known without counting, so the
    // 1 set above holds only for a forward read.
    t.recno_known = !backward;
    return kOk;
}

// Makes sure a freshly opened cursor stands on record 1.
int ensure(Table& t) {
    if (t.positioned) return kOk;
    int rc = edge(t, false);
    // An empty table is no error here, so each caller can answer it with its own code after
    // testing have.
    return rc == kErrEmptyTable ? kOk : rc;
}

int step(Table& t, bool backward) {
    sync(t);
    // Without a current row the cursor goes to record 1: a next succeeds there, while a previous
    // also lands there but reports the start of the table. After an empty table this looks again,
    // so rows added since are found.
    if (!t.positioned || !t.have) {
        int rc = edge(t, false);
        if (rc == kErrEmptyTable) return backward ? kErrStartOfTable : kErrEndOfTable;
        if (rc != kOk || !backward) return rc;
        return kErrStartOfTable;
    }
    // Cached rows lie on one side of cur only, so a change of direction makes them useless even
    // when some are left. The new scan starts from cur and falls back to the smallest batch.
    if (t.cache_backward != backward || t.cache_at >= t.cache.size()) {
        int limit = t.cache_backward == backward ? std::min(t.batch * 2, kMaxBatch) : kMinBatch;
        int rc = t.store->scan(t.order, &t.cur, backward, limit, t.cache);
        t.cache_at = 0;
        if (rc != kOk || t.cache.empty()) {
            // At the end of the table, or on an error, cur and recno stay as they were, so the
            // cursor remains on its last row and a step the other way still works.
            t.cache.clear();
            return rc != kOk ? rc : backward ? kErrStartOfTable : kErrEndOfTable;
        }
        t.cache_backward = backward;
        t.batch = limit;
    }
    // Swapped, not moved: the old current row keeps its buffers for the next
    // batch to fill.
    std::swap(t.cur, t.cache[t.cache_at++]);
    t.have = true;
    t.positioned = true;
    t.cur_stale = false;
    t.cur_lent = false;
    if (t.recno_known) t.recno += backward ? -1 : 1;
    return kOk;
}

// On an empty table edge has already set the number to a known 0; otherwise the number stays
// unknown until current_record_number counts it.
int last_record_of(Table& t) {
    int rc = edge(t, true);
    if (rc == kOk) t.recno_known = false;
    return rc;
}

// The current record, re-read when someone changed the table since.
int current(Table& t) {
    if (int rc = ensure(t)) return rc;
    if (!t.have) return kErrEmptyTable;
    if (t.cur_stale) {
        Row fresh;
        // Fetched by rid, so the same record is found even if its order values changed. If the
        // fetch fails, cur keeps the old values and the cursor can still step on from there.
        if (int rc = t.store->fetch(t.cur.rid, fresh)) return rc;
        // The number may have been counted from the old values after sync marked the row stale; if
        // the fresh row sorts elsewhere, that number is wrong.
        if (!same_order_values(t, t.cur, fresh)) t.recno_known = false;
        set_cur(t, std::move(fresh));
    }
    return kOk;
}

// Looks for the values that the buffer holds in cols, numbered from 1. A first or next search that
// finds nothing leaves the cursor on its row; a nearest search moves it even when it reports that
// no equal record was found.
int find(Table& tab, Record& rec, const std::vector<int>& cols, int mode) {
    Table* t = &tab;
    int rc;
    if (mode != kFindFirst && mode != kFindNext && mode != kFindNearest) return kErrInvalidArgument;
    sync(*t);
    std::vector<Value> vals;
    for (int c : cols)
        vals.push_back(rec.values[c - 1]);
    Row found;
    if (mode == kFindNext) {
        if (int e = ensure(*t)) return e;
        // With no current row, as in an empty table, a next search has no starting place and runs
        // like a first search.
        rc = t->store->find_equal(t->order, cols, vals, t->have ? &t->cur : nullptr, found);
    } else {
        rc = t->store->find_equal(t->order, cols, vals, nullptr, found);
    }
    if (rc == kOk) {
        // A hit can lie anywhere in the order, so neither the record number nor the cached
        // neighbours of the old row hold any longer.
        set_cur(*t, std::move(found));
        t->recno_known = false;
        drop_cache(*t);
        return kOk;
    }
    if (rc != kErrRecordNotFound || mode != kFindNearest) return rc;
    rc = t->store->find_above(t->order, cols, vals, found);
    if (rc == kOk) {
        set_cur(*t, std::move(found));
        t->recno_known = false;
        drop_cache(*t);
        // The cursor now stands on the record above the wanted values, yet the code still says not
        // found, so that the caller can tell this from an exact match.
        return kErrRecordNotFound;
    }
    if (rc != kErrRecordNotFound) return rc;
    // Nothing lies above the values, so the cursor goes to the last record and the caller is told
    // end of table; an empty table gives the same answer.
    rc = last_record_of(*t);
    return rc == kOk || rc == kErrEmptyTable ? kErrEndOfTable : rc;
}

// The field of a record buffer, checked against the kinds a value may go to.
const FieldDef* field_of(RecordHandle r, FieldHandle f, std::initializer_list<FieldKind> kinds, Record*& rec, int& rc) {
    // The checks run from engine to record to field number to kind, and the first that fails sets
    // rc. A null result means that rc holds an error, and callers return it before touching rec.
    rec = nullptr;
    if (!state().started) {
        rc = kErrNotInitialized;
        return nullptr;
    }
    rec = record(r);
    if (!rec) {
        rc = kErrInvalidRecordHandle;
        return nullptr;
    }
    if (f < 1 || f > rec->fields->size()) {
        rc = kErrInvalidFieldHandle;
        return nullptr;
    }
    const FieldDef& d = (*rec->fields)[f - 1];
    for (FieldKind k : kinds)
        if (d.kind == k) {
            rc = kOk;
            return &d;
        }
    rc = kErrTypeMismatch;
    return nullptr;
}

}  // namespace

// ---- record buffers ------------------------------------------------------

int new_record(TableHandle h, RecordHandle* out) {
    // Cleared first, so that a call that fails leaves 0, which is no valid handle, instead of an
    // old value.
    if (out) *out = 0;
    return with_table(h, [&](Table& t) {
        if (!out) return kErrInvalidArgument;
        State& s = state();
        size_t slot = free_slot(s.records, kMaxRecords);
        // Slot 0 is the sign for no free slot and so never becomes a handle.
        if (slot == 0) return kErrNoRecordHandles;
        auto r = std::make_unique<Record>();
        r->table = h;
        r->fields = t.fields;
        for (const FieldDef& f : *t.fields)
            r->values.push_back(blank_value(f.kind));
        s.records[slot] = std::move(r);
        *out = static_cast<RecordHandle>(slot);
        return kOk;
    });
}

int free_record(RecordHandle r) {
    Guard g(engine_mutex());
    if (!state().started) return kErrNotInitialized;
    if (!record(r)) return kErrInvalidRecordHandle;
    // The slot is emptied, not erased: handles are indexes into the list, and erasing would shift
    // those of later records.
    state().records[r].reset();
    return kOk;
}

int blank_record(RecordHandle r) {
    Guard g(engine_mutex());
    if (!state().started) return kErrNotInitialized;
    Record* rec = record(r);
    if (!rec) return kErrInvalidRecordHandle;
    for (size_t i = 0; i < rec->values.size(); ++i)
        rec->values[i] = blank_value((*rec->fields)[i].kind);
    return kOk;
}

int copy_record(RecordHandle from, RecordHandle to) {
    Guard g(engine_mutex());
    if (!state().started) return kErrNotInitialized;
    Record* a = record(from);
    Record* b = record(to);
    if (!a || !b) return kErrInvalidRecordHandle;
    // Buffers with the same field list need no comparison. Otherwise number, kinds and lengths of
    // the fields must agree in order; names may differ.
    if (a->fields != b->fields) {
        const auto &fa = *a->fields, &fb = *b->fields;
        if (fa.size() != fb.size()) return kErrStructuresDiffer;
        for (size_t i = 0; i < fa.size(); ++i)
            if (fa[i].kind != fb[i].kind || fa[i].length != fb[i].length) return kErrStructuresDiffer;
    }
    if (a != b) b->values = a->values;
    return kOk;
}

int read_record(TableHandle h, RecordHandle r) {
    return with_buffer(h, r, [](Table& t, Record& rec) {
        sync(t);
        if (int rc = current(t)) return rc;
        // An earlier read swapped the values out, so cur holds only its order columns properly.
        // Reading the same record twice therefore costs a fetch, unless current() has just
        // replaced the row.
        if (t.cur_lent) {
            Row again;
            if (int rc = t.store->fetch(t.cur.rid, again)) return rc;
            set_cur(t, std::move(again));
        }
        // The values go to the buffer as they are; cur keeps copies of the
        // few that the cursor moves by.
        std::swap(rec.values, t.cur.values);
        t.cur.values.resize(rec.values.size());
        for (int c : t.order)
            t.cur.values[static_cast<size_t>(c) - 1] = rec.values[static_cast<size_t>(c) - 1];
        // The other columns of cur now hold what the buffer contained before, so they must not be
        // given out as the record's values.
        t.cur_lent = true;
        return kOk;
    });
}

int insert_record(TableHandle h, RecordHandle r) {
    return with_buffer(h, r, [](Table& t, Record& rec) {
        sync(t);
        Row row;
        row.values = rec.values;
        std::uint64_t before = t.stamp;
        if (int rc = t.store->insert(row)) return rc;
        set_cur(t, std::move(row));
        own_change(t, before);
        // The order decides where the new row lands, so its number is unknown even if nobody else
        // changed the table.
        t.recno_known = false;
        return kOk;
    });
}

int update_record(TableHandle h, RecordHandle r) {
    return with_buffer(h, r, [](Table& t, Record& rec) {
        sync(t);
        if (int rc = ensure(t)) return rc;
        if (!t.have) return kErrEmptyTable;
        Row row;
        row.rid = t.cur.rid;
        // The whole buffer replaces the row, not just changed fields, so a caller should read the
        // record into it before altering single values.
        row.values = rec.values;
        std::uint64_t before = t.stamp;
        if (int rc = t.store->update(row)) return rc;
        // Compared before set_cur overwrites the old row. An update that leaves the order columns
        // alone keeps the record number.
        bool moved = !same_order_values(t, t.cur, row);
        set_cur(t, std::move(row));
        own_change(t, before);
        if (moved) t.recno_known = false;
        return kOk;
    });
}

int delete_record(TableHandle h) {
    return with_table(h, [](Table& t) {
        sync(t);
        if (int rc = ensure(t)) return rc;
        if (!t.have) return kErrEmptyTable;
        std::uint64_t before = t.stamp;
        if (int rc = t.store->erase(t.cur.rid)) return rc;
        own_change(t, before);
        std::vector<Row> rows;
        // cur still holds the erased row and serves as the starting place. The following row moves
        // up into its number: after deleting record 5 of 9, the old record 6 is record 5, so recno
        // stays.
        if (int rc = t.store->scan(t.order, &t.cur, false, 1, rows)) return rc;
        if (!rows.empty()) {
            set_cur(t, std::move(rows[0]));
            return kOk;
        }
        if (int rc = t.store->scan(t.order, &t.cur, true, 1, rows)) return rc;
        if (!rows.empty()) {
            set_cur(t, std::move(rows[0]));
            // The erased row was the last: after deleting record 9 of 9 the cursor stands on
            // record 8.
            if (t.recno_known) --t.recno;
            return kOk;
        }
        t.have = false;
        t.recno = 0;
        t.recno_known = true;
        return kOk;
    });
}

int begin_changes(TableHandle h) {
    return with_table(h, [](Table& t) {
        // Groups do not nest: a second begin on the same table is refused until end_changes has
        // run.
        if (t.changes_begun) return kErrInvalidArgument;
        if (int rc = t.store->begin_changes()) return rc;
        t.changes_begun = true;
        return kOk;
    });
}

int end_changes(TableHandle h, int commit) {
    return with_table(h, [commit](Table& t) {
        if (!t.changes_begun) return kErrInvalidArgument;
        // Cleared before the store is asked, so a new group can be begun even when ending this one
        // fails.
        t.changes_begun = false;
        int rc = t.store->end_changes(commit != 0);
        sync(t);  // dropped rows are gone: the cursor finds its place again
        return rc;
    });
}

// ---- cursor --------------------------------------------------------------

int goto_record(TableHandle h, std::int32_t n) {
    return with_table(h, [n](Table& t) {
        if (n < 1) return kErrOutOfRange;
        sync(t);
        if (int rc = ensure(t)) return rc;
        if (!t.have) return kErrOutOfRange;
        if (t.recno_known && n == t.recno) return kOk;
        // From a known record 100, going to 103 scans 3 rows forward and takes the last, and going
        // to 97 does the same backward. The distance is at least 1 here, so a full result is never
        // empty.
        if (t.recno_known && std::llabs(n - t.recno) <= kRelativeGoto) {
            const bool backward = n < t.recno;
            const int d = static_cast<int>(std::llabs(n - t.recno));
            std::vector<Row> rows;
            if (int rc = t.store->scan(t.order, &t.cur, backward, d, rows)) return rc;
            // Fewer rows than asked for means the table ends before record n; the cursor has not
            // moved yet and stays where it is.
            if (static_cast<int>(rows.size()) < d) return kErrOutOfRange;
            set_cur(t, std::move(rows.back()));
        } else {
            Row row;
            // The store counts rows from 0, record numbers start at 1.
            if (int rc = t.store->nth(t.order, n - 1, row)) return rc;
            set_cur(t, std::move(row));
        }
        drop_cache(t);
        t.recno = n;
        t.recno_known = true;
        return kOk;
    });
}

int first_record(TableHandle h) {
    return with_table(h, [](Table& t) {
        // The stamp is taken before the rows are read, so a change that comes in during the scan
        // shows up at the next call.
        sync(t);
        return edge(t, false);
    });
}

int last_record(TableHandle h) {
    return with_table(h, [](Table& t) {
        sync(t);
        return last_record_of(t);
    });
}

int next_record(TableHandle h) {
    return with_table(h, [](Table& t) { return step(t, false); });
}

int previous_record(TableHandle h) {
    return with_table(h, [](Table& t) { return step(t, true); });
}

int current_record_number(TableHandle h, std::int32_t* out) {
    return with_table(h, [out](Table& t) {
        if (!out) return kErrInvalidArgument;
        sync(t);
        if (int rc = ensure(t)) return rc;
        if (!t.have) return kErrEmptyTable;
        if (!t.recno_known) {
            // Counting happens only while the number is unknown: with 4 rows before cur the record
            // is number 5, and later steps adjust that number without counting again.
            std::int64_t before = 0;
            if (int rc = t.store->count_before(t.order, t.cur, before)) return rc;
            t.recno = before + 1;
            t.recno_known = true;
        }
        *out = static_cast<std::int32_t>(t.recno);
        return kOk;
    });
}

int find_key(TableHandle h, RecordHandle r, int num_key_fields, int mode) {
    return with_buffer(h, r, [&](Table& t, Record& rec) {
        const int keys = t.store->schema().key_count;
        if (keys == 0) return kErrTableNotIndexed;
        if (num_key_fields < 1 || num_key_fields > keys) return kErrInvalidArgument;
        std::vector<int> cols;
        // The key is made of the leading columns of the table, so 2 key fields mean columns 1 and
        // 2.
        for (int i = 1; i <= num_key_fields; ++i)
            cols.push_back(i);
        return find(t, rec, cols, mode);
    });
}

int find_field(TableHandle h, RecordHandle r, FieldHandle field, int mode) {
    return with_buffer(h, r, [&](Table& t, Record& rec) {
        std::vector<int> cols;
        // Numbers above the base name a composite index and the search uses all its fields; others
        // are plain column numbers from 1.
        if (field > kCompositeBase) {
            const IndexDef* d = t.store->schema().index(field);
            if (!d) return kErrInvalidFieldHandle;
            cols = d->fields;
        } else {
            if (field < 1 || field > t.fields->size()) return kErrInvalidFieldHandle;
            if ((*t.fields)[field - 1].kind == FieldKind::Memo) return kErrSearchOnBlob;
            cols = {field};
        }
        return find(t, rec, cols, mode);
    });
}

// ---- field values --------------------------------------------------------

int get_short(RecordHandle r, FieldHandle f, std::int16_t* value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Short}, rec, rc)) return rc;
    if (!value) return kErrInvalidArgument;
    // The row holds a wider integer that nothing has checked on reading, so a stored 40000 comes
    // out as blank instead of wrapping to a negative number.
    std::int64_t v = rec->values[f - 1].i;
    *value = v < -32768 || v > 32767 ? kBlankShort : static_cast<std::int16_t>(v);
    return kOk;
}

int get_double(RecordHandle r, FieldHandle f, double* value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Number, FieldKind::Currency}, rec, rc)) return rc;
    if (!value) return kErrInvalidArgument;
    double v = rec->values[f - 1].d;
    *value = std::isnan(v) || v == __builtin_inf() ? blank_double() : v;
    return kOk;
}

int get_text(RecordHandle r, FieldHandle f, int size, char* out) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Alpha, FieldKind::Memo}, rec, rc)) return rc;
    return copy_out(rec->values[f - 1].s, size, out);
}

int get_date(RecordHandle r, FieldHandle f, DayNumber* value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Date}, rec, rc)) return rc;
    if (!value) return kErrInvalidArgument;
    // Day numbers outside 1 to kLastDay read as blank, although put_date would refuse them.
    std::int64_t v = rec->values[f - 1].i;
    *value = v < 1 || v > kLastDay ? kBlankDate : static_cast<DayNumber>(v);
    return kOk;
}

int put_short(RecordHandle r, FieldHandle f, std::int16_t value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Short}, rec, rc)) return rc;
    rec->values[f - 1].i = value;
    return kOk;
}

int put_double(RecordHandle r, FieldHandle f, double value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Number, FieldKind::Currency}, rec, rc)) return rc;
    // The blank value passes even if it is an infinity; NaN and other infinities are refused and
    // the buffer keeps its old value.
    if (std::isnan(value) || (std::isinf(value) && !is_blank_double(value))) return kErrOutOfRange;
    rec->values[f - 1].d = value == 0 ? 0.0 : value;  // no negative zero
    return kOk;
}

int put_text(RecordHandle r, FieldHandle f, const char* value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    const FieldDef* d = field_of(r, f, {FieldKind::Alpha, FieldKind::Memo}, rec, rc);
    if (!d) return rc;
    if (!value) return kErrInvalidArgument;
    std::string s = value;
    if (d->kind == FieldKind::Alpha) {
        // Alpha text that is too long is shortened without an error, whereas a memo over the limit
        // is refused and the buffer stays unchanged.
        cut_text(s, static_cast<size_t>(d->length));
    } else if (s.size() > kMaxMemo) {
        return kErrRecordTooBig;
    }
    rec->values[f - 1].s = std::move(s);
    return kOk;
}

int put_date(RecordHandle r, FieldHandle f, DayNumber value) {
    Guard g(engine_mutex());
    Record* rec;
    int rc;
    if (!field_of(r, f, {FieldKind::Date}, rec, rc)) return rc;
    // Blank is let through before the range check, since it need not lie between 1 and kLastDay.
    if (value != kBlankDate && (value < 1 || value > kLastDay)) return kErrInvalidDate;
    rec->values[f - 1].i = value;
    return kOk;
}

}  // namespace engine
