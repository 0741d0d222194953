// Random inserts, updates, deletes, moves and finds, each checked against an
// in-memory model of the ordered table: result code, current record and
// record number after every step.
#include <algorithm>
#include <optional>
#include <random>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

// Plays one random operation per step on a real engine table and on Model, a plain sorted vector
// with a cursor, and compares the two. Model predicts where the cursor lands as well as the code,
// so a failed call that moves the engine's cursor wrongly shows up too. The engine call comes
// first in a step, because an insert's result decides how the model's sequence counter advances.
// Nothing is reset between steps: each starts from the state the last one left.
struct Rec {
    int id;
    std::string name;
    long seq;  // insertion order: ties of the name index
};

// The table ordered by the index it was opened on, with a cursor.
class Model {
public:
    explicit Model(bool by_name) : by_name_(by_name) {}

    std::vector<Rec> rows;  // kept in order
    // Zero-based. Starting from an empty table, it is unset exactly while rows is empty.
    std::optional<size_t> pos;

    bool less(const Rec& a, const Rec& b) const {
        if (by_name_) return std::tie(a.name, a.seq) < std::tie(b.name, b.seq);
        return a.id < b.id;
    }
    // Callers must take the row being moved out of rows first. The index is computed before the
    // insert, which invalidates the iterator.
    size_t place(const Rec& r) {
        auto it = std::upper_bound(rows.begin(), rows.end(), r, [&](const Rec& x, const Rec& y) { return less(x, y); });
        size_t p = static_cast<size_t>(it - rows.begin());
        rows.insert(it, r);
        return p;
    }
    // The exception is matched by address, so it must point into rows; a copy would not be
    // excluded.
    bool has_id(int id, const Rec* except = nullptr) const {
        return std::any_of(rows.begin(), rows.end(), [&](const Rec& r) { return r.id == id && &r != except; });
    }

    int first() { return rows.empty() ? (pos.reset(), kErrEmptyTable) : (pos = 0, kOk); }
    int last() { return rows.empty() ? (pos.reset(), kErrEmptyTable) : (pos = rows.size() - 1, kOk); }
    int next() {
        if (!pos) return rows.empty() ? kErrEndOfTable : (pos = 0, kOk);
        if (*pos + 1 >= rows.size()) return kErrEndOfTable;
        ++*pos;
        return kOk;
    }
    int prev() {
        if (!pos) return rows.empty() ? kErrStartOfTable : (pos = 0, kErrStartOfTable);
        if (*pos == 0) return kErrStartOfTable;
        --*pos;
        return kOk;
    }
    // Takes one-based record numbers; one out of range leaves the cursor where it was.
    int go(long n) {
        if (n < 1 || static_cast<size_t>(n) > rows.size()) return kErrOutOfRange;
        pos = static_cast<size_t>(n - 1);
        return kOk;
    }
    int insert(int id, const std::string& name, long seq) {
        if (has_id(id)) return kErrKeyViolation;
        pos = place({id, name, seq});
        return kOk;
    }
    int update(int id, const std::string& name) {
        if (!pos) return kErrEmptyTable;
        // The copy keeps seq, so a renamed record keeps its age among equal names: with (a,0),
        // (b,1), (b,2), renaming the first to b leaves it in front.
        Rec r = rows[*pos];
        if (has_id(id, &rows[*pos])) return kErrKeyViolation;
        rows.erase(rows.begin() + static_cast<long>(*pos));
        r.id = id;
        r.name = name;
        pos = place(r);
        return kOk;
    }
    int erase() {
        if (!pos) return kErrEmptyTable;
        rows.erase(rows.begin() + static_cast<long>(*pos));
        // The index stays, so the record after the deleted one becomes current. Deleting the last
        // of three steps back from 2 to 1.
        if (rows.empty())
            pos.reset();
        else if (*pos >= rows.size())
            pos = rows.size() - 1;
        return kOk;
    }
    // A miss leaves the cursor alone, except in nearest mode, which moves it and still returns an
    // error code.
    int find(const std::string& name, int mode) {
        size_t from = mode == kFindNext && pos ? *pos + 1 : 0;
        for (size_t i = from; i < rows.size(); ++i)
            if (rows[i].name == name) return pos = i, kOk;
        if (mode != kFindNearest) return kErrRecordNotFound;
        std::optional<size_t> best;
        // In id order the names are unsorted, so the whole vector is searched for the smallest
        // greater name. The strict comparison keeps the earliest row among equals.
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].name > name && (!best || rows[i].name < rows[*best].name)) best = i;
        if (best) return pos = best, kErrRecordNotFound;
        last();
        return kErrEndOfTable;
    }

private:
    bool by_name_;
};

class ModelTest : public EngineTest, public ::testing::WithParamInterface<std::tuple<int, unsigned>> {};

TEST_P(ModelTest, RandomOperationsMatchTheModel) {
    const int index = std::get<0>(GetParam());
    std::mt19937 rng(std::get<1>(GetParam()));
    make("m", {"Id:N", "Name:A4"}, 1);
    add_secondary_index("m", 2);
    TableHandle t = open("m", index);
    RecordHandle r = buffer(t), probe = buffer(t);
    Model model(index == 2);
    const char* names[] = {"", "a", "b", "bb", "c", "d"};
    // The standard fixes mt19937's output, so a seed replays the same choices everywhere.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    long seq = 0;
    for (int step = 0; step < 2500; ++step) {
        // With 150 ids, inserts succeed less often as the table fills. Against 10% deletes, the
        // 25% inserts balance near 90 rows, where 60 of 150 ids are free.
        int op = pick(100), want = 0, got = 0;
        std::string what;
        if (op < 25) {
            int id = pick(150);
            std::string name = names[pick(6)];
            blank_record(r);
            put_double(r, 1, id);
            put_text(r, 2, name.c_str());
            what = "insert " + std::to_string(id);
            got = insert_record(t, r);
            // The counter moves only when the engine accepted the record.
            want = model.insert(id, name, got == kOk ? seq++ : seq);
        } else if (op < 35) {
            what = "delete";
            got = delete_record(t);
            want = model.erase();
        } else if (op < 42) {
            int id = pick(150);
            std::string name = names[pick(6)];
            blank_record(r);
            put_double(r, 1, id);
            put_text(r, 2, name.c_str());
            what = "update to " + std::to_string(id);
            got = update_record(t, r);
            want = model.update(id, name);
        } else if (op < 60) {
            what = "next";
            got = next_record(t), want = model.next();
        } else if (op < 70) {
            what = "previous";
            got = previous_record(t), want = model.prev();
        } else if (op < 74) {
            what = "first";
            got = first_record(t), want = model.first();
        } else if (op < 78) {
            what = "last";
            got = last_record(t), want = model.last();
        } else if (op < 88) {
            // Yields 0 to size + 2, so both ends are overstepped: with 5 rows, 0, 6 and 7 are out
            // of range.
            long n = pick(static_cast<int>(model.rows.size()) + 3);
            what = "goto " + std::to_string(n);
            got = goto_record(t, static_cast<std::int32_t>(n)), want = model.go(n);
        } else {
            int mode = pick(3);
            std::string name = names[pick(6)];
            put_text(probe, 2, name.c_str());
            what = "find '" + name + "' mode " + std::to_string(mode);
            got = find_field(t, probe, 2, mode), want = model.find(name, mode);
        }
        // Stops at the first mismatch, since later steps would start from different states.
        ASSERT_EQ(got, want) << "step " << step << ": " << what;
        if (model.pos) {
            // This overwrites r, so inserts and updates blank it before filling it.
            ASSERT_EQ(read_record(t, r), 0) << "step " << step << ": " << what;
            ASSERT_EQ(number(r, 1), model.rows[*model.pos].id) << "step " << step << ": " << what;
            ASSERT_EQ(recno(t), static_cast<std::int32_t>(*model.pos + 1)) << "step " << step << ": " << what;
        } else {
            ASSERT_EQ(read_record(t, r), kErrEmptyTable) << "step " << step << ": " << what;
        }
    }
}

// Two orders times three seeds give six runs.
INSTANTIATE_TEST_SUITE_P(Orders, ModelTest, ::testing::Combine(::testing::Values(0, 2), ::testing::Values(1u, 2u, 3u)));

}  // namespace
}  // namespace enginetest
