// Cursor moves, record numbers and finds on each kind of index.
#include <algorithm>
#include <tuple>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

// The ids are unique and run from 1 to 10, so in primary key order a record's number equals its id
// until a test changes the table.
struct Item {
    int id;
    std::string name;  // "" is blank
    int grp;           // kBlankShort is blank
};

// Inserted in this order; names and groups repeat, some are blank.
const std::vector<Item> kItems = {
    {5, "Miller", 2}, {3, "Adams", 1}, {9, "", 2},       {1, "Miller", kBlankShort}, {7, "Baker", 1},
    {2, "Zeta", 3},   {8, "Adams", 2}, {4, "Miller", 1}, {6, "", kBlankShort},       {10, "Cole", 3},
};

// Builds the table "nav" anew for each test with three orders to walk: the primary key on Id, a
// secondary index on Name, and a composite of Grp then Name.
class CursorTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // A fatal failure or skip in the base SetUp only returns from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        FieldHandle comp[] = {3, 2};
        // The composite id is asked for before the table exists; add_index below then takes that
        // id in place of a field number.
        ASSERT_EQ(map_composite_index(path("nav").c_str(), 2, comp, "ByGroup", 0, &composite_), 0);
        make("nav", {"Id:N", "Name:A10", "Grp:S"}, 1);
        add_secondary_index("nav", 2);
        FieldHandle c = static_cast<FieldHandle>(composite_);
        ASSERT_EQ(add_index(path("nav").c_str(), 1, &c, kIndexSecondaryMaintained), 0);
        TableHandle t = open("nav");
        // The indexes are already there when the records go in, so the inserts themselves have to
        // keep them up to date.
        RecordHandle r = buffer(t);
        for (const Item& i : kItems) {
            fill(r, i);
            ASSERT_EQ(insert_record(t, r), 0);
        }
        close_table(t);
    }
    void fill(RecordHandle r, const Item& i) {
        // The buffer is reused for all items. Without blanking it, an item with an empty name
        // would keep the name of the one before.
        blank_record(r);
        put_double(r, 1, i.id);
        if (!i.name.empty()) put_text(r, 2, i.name.c_str());
        put_short(r, 3, static_cast<std::int16_t>(i.grp));
    }
    // The ids in the order of index indexId, computed from kItems.
    std::vector<int> expected(int indexId) const {
        std::vector<size_t> pos(kItems.size());
        for (size_t i = 0; i < pos.size(); ++i)
            pos[i] = i;
        // The position p comes last in each key, so records with equal keys stay in insertion
        // order. The unused places hold 0 or an empty string because the three returns must have
        // one tuple type. Blank groups sort first only because kBlankShort is less than the groups
        // 1 to 3.
        auto key = [&](size_t p) {
            const Item& i = kItems[p];
            if (indexId == 0) return std::make_tuple(0, std::string(), i.id, p);
            if (indexId == 2) return std::make_tuple(0, i.name, 0, p);
            return std::make_tuple(i.grp, i.name, 0, p);
        };
        std::sort(pos.begin(), pos.end(), [&](size_t a, size_t b) { return key(a) < key(b); });
        std::vector<int> ids;
        for (size_t p : pos)
            ids.push_back(kItems[p].id);
        return ids;
    }
    // Overwrites r with the current record; callers go on to use its other fields, and a search
    // value kept in r would be lost.
    int id(TableHandle t, RecordHandle r) {
        EXPECT_EQ(read_record(t, r), 0);
        return static_cast<int>(number(r, 1));
    }
    // Index 0 is the primary key. The composite id is known only after SetUp has run.
    std::vector<int> index_ids() const { return {0, 2, composite_}; }

    int composite_ = 0;
};

TEST_F(CursorTest, WalksAndRecordNumbersFollowEachIndex) {
    for (int index : index_ids()) {
        SCOPED_TRACE("index " + std::to_string(index));
        std::vector<int> want = expected(index);
        const int n = static_cast<int>(want.size());
        TableHandle t = open("nav", index);
        RecordHandle r = buffer(t);
        // Right after the open the cursor stands on record 1.
        EXPECT_EQ(recno(t), 1);
        EXPECT_EQ(id(t, r), want[0]);
        // A step past either end reports it and leaves the cursor on the record where it stood, as
        // the number and id checks show.
        EXPECT_EQ(previous_record(t), kErrStartOfTable);
        EXPECT_EQ(recno(t), 1);
        // k counts from 0 and record numbers from 1, so want[k] is record k + 1.
        for (int k = 1; k < n; ++k) {
            ASSERT_EQ(next_record(t), 0);
            EXPECT_EQ(id(t, r), want[k]);
            EXPECT_EQ(recno(t), k + 1);
        }
        EXPECT_EQ(next_record(t), kErrEndOfTable);
        EXPECT_EQ(recno(t), n);
        EXPECT_EQ(id(t, r), want[n - 1]);
        ASSERT_EQ(last_record(t), 0);
        EXPECT_EQ(recno(t), n);
        for (int k = n - 2; k >= 0; --k) {
            ASSERT_EQ(previous_record(t), 0);
            EXPECT_EQ(id(t, r), want[k]);
            EXPECT_EQ(recno(t), k + 1);
        }
        // The jumps go both ways and touch both ends. The step after each one shows that the walk
        // continues from the new place: after record 7 comes want[7], which is record 8. Record 10
        // is the last, so it has no such step.
        for (int k : {7, 2, 10, 1, 9, 3}) {
            ASSERT_EQ(goto_record(t, k), 0);
            EXPECT_EQ(id(t, r), want[k - 1]);
            EXPECT_EQ(recno(t), k);
            if (k < n) {
                ASSERT_EQ(next_record(t), 0);
                EXPECT_EQ(id(t, r), want[k]);
            }
        }
        EXPECT_EQ(goto_record(t, 0), kErrOutOfRange);
        EXPECT_EQ(goto_record(t, n + 1), kErrOutOfRange);
        // A number far beyond the table but still within 32 bits must fail like n + 1.
        EXPECT_EQ(goto_record(t, 1 << 30), kErrOutOfRange);
        ASSERT_EQ(first_record(t), 0);
        EXPECT_EQ(id(t, r), want[0]);
        close_table(t);
    }
}

TEST_F(CursorTest, BlanksSortFirst) {
    TableHandle by_name = open("nav", 2);
    RecordHandle r = buffer(by_name);
    ASSERT_EQ(first_record(by_name), 0);
    EXPECT_EQ(text(r, 2), "") << "blank name first";
    // Ids 9 and 6 both have a blank name; 9 was inserted first, so it leads.
    EXPECT_EQ(id(by_name, r), 9);
    close_table(by_name);
    TableHandle by_group = open("nav", composite_);
    r = buffer(by_group);
    std::int16_t g = 0;
    // No first_record is needed, since a table just opened stands on its first record.
    read_record(by_group, r);
    get_short(r, 3, &g);
    EXPECT_EQ(g, kBlankShort);
    EXPECT_EQ(id(by_group, r), 6);  // blank group, blank name
}

// Covers exact, next and nearest finds, and where the cursor stands after a find that misses.
TEST_F(CursorTest, FindsByKeyFieldAndComposite) {
    struct Case {
        int index;
        const char* name;
        int grp;
        std::vector<int> equal_ids;  // the records found by modes 0 then 1, in order
    };
    std::vector<Case> cases = {
        {0, "Miller", 0, {1, 4, 5}},  // by field 2 in key order
        {2, "Miller", 0, {5, 1, 4}},  // by field 2 in name order (ties: insertion)
        {composite_, "Miller", 0, {1, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index));
        TableHandle t = open("nav", c.index);
        RecordHandle r = buffer(t);
        // id() fills r with each record found, so the search value has a buffer of its own.
        RecordHandle probe = buffer(t);
        put_text(probe, 2, c.name);
        std::vector<int> got;
        int rc = find_field(t, probe, 2, kFindFirst);
        // kFindNext goes on from the record just found, so nothing in the loop may move the
        // cursor. The search ends with kErrRecordNotFound after the last match.
        while (rc == kOk) {
            got.push_back(id(t, r));
            rc = find_field(t, probe, 2, kFindNext);
        }
        EXPECT_EQ(rc, kErrRecordNotFound);
        EXPECT_EQ(got, c.equal_ids);
        // The record number after a find is its place in the current order.
        ASSERT_EQ(find_field(t, probe, 2, kFindFirst), 0);
        std::vector<int> order = expected(c.index);
        // On the name index the first Miller is record 7, and order[6] is id 5; on the composite
        // index it is record 2, and order[1] is id 1.
        EXPECT_EQ(order[recno(t) - 1], c.equal_ids[0]);
        close_table(t);
    }

    // Nearest on the name index: "Mil" stands before "Miller".
    TableHandle t = open("nav", 2);
    RecordHandle r = buffer(t), probe = buffer(t);
    put_text(probe, 2, "Mil");
    EXPECT_EQ(find_field(t, probe, 2, kFindFirst), kErrRecordNotFound);
    // A nearest find without an exact match still returns kErrRecordNotFound, but it moves the
    // cursor to the next higher record. The code alone does not tell whether the cursor moved.
    EXPECT_EQ(find_field(t, probe, 2, kFindNearest), kErrRecordNotFound);
    // The comma operator reads the record into r first and then passes r to text.
    EXPECT_EQ(text((read_record(t, r), r), 2), "Miller");
    // Two blank names, two Adams, Baker and Cole come before the first Miller.
    EXPECT_EQ(recno(t), 7);
    put_text(probe, 2, "Adams");
    // An exact match returns 0 and lands on the first of the equals: id 3 was inserted before id
    // 8.
    EXPECT_EQ(find_field(t, probe, 2, kFindNearest), 0);
    EXPECT_EQ(id(t, r), 3);
    put_text(probe, 2, "Zzz");
    // Nothing sorts at or after "Zzz", so the result is kErrEndOfTable and the cursor stands on
    // the last record, Zeta with id 2.
    EXPECT_EQ(find_field(t, probe, 2, kFindNearest), kErrEndOfTable);
    EXPECT_EQ(recno(t), 10);
    EXPECT_EQ(id(t, r), 2);
    EXPECT_EQ(find_field(t, probe, 9, kFindFirst), kErrInvalidFieldHandle);
    EXPECT_EQ(find_field(t, probe, 2, 7), kErrInvalidArgument);
    close_table(t);

    // The primary key with a field count, and a composite by its handle.
    t = open("nav");
    r = buffer(t);
    probe = buffer(t);
    put_double(probe, 1, 7);
    ASSERT_EQ(find_key(t, probe, 1, kFindFirst), 0);
    EXPECT_EQ(recno(t), 7);
    put_double(probe, 1, 6.5);
    // 6.5 falls between ids 6 and 7, so the cursor lands on 7.
    EXPECT_EQ(find_key(t, probe, 1, kFindNearest), kErrRecordNotFound);
    EXPECT_EQ(id(t, r), 7);
    // The primary key has one field, so asking for two is an argument error, not a miss.
    EXPECT_EQ(find_key(t, probe, 2, kFindFirst), kErrInvalidArgument);
    close_table(t);
    t = open("nav", composite_);
    r = buffer(t);
    probe = buffer(t);
    put_short(probe, 3, 2);  // (2, blank) is there: blanks are values like others
    EXPECT_EQ(find_field(t, probe, static_cast<FieldHandle>(composite_), kFindNearest), 0);
    EXPECT_EQ(id(t, r), 9);
    // The probe still holds group 2. In that group the names are blank, Adams and Miller, so (2,
    // "B") falls just before Miller.
    put_text(probe, 2, "B");
    EXPECT_EQ(find_field(t, probe, static_cast<FieldHandle>(composite_), kFindNearest), kErrRecordNotFound);
    EXPECT_EQ(id(t, r), 5);  // (2, Miller)
    put_text(probe, 2, "Miller");
    EXPECT_EQ(find_field(t, probe, static_cast<FieldHandle>(composite_), kFindFirst), 0);
    EXPECT_EQ(id(t, r), 5);
}

// The primary key order makes the numbers easy to follow: ten records, two deletes, one insert,
// then a key change.
TEST_F(CursorTest, DeleteAndInsertPlaceTheCursor) {
    TableHandle t = open("nav");
    RecordHandle r = buffer(t);
    ASSERT_EQ(goto_record(t, 4), 0);
    ASSERT_EQ(delete_record(t), 0);
    EXPECT_EQ(id(t, r), 5);  // the next one
    EXPECT_EQ(recno(t), 4);
    ASSERT_EQ(last_record(t), 0);
    // The deleted record was the last, so there is no next one and the cursor falls back to the
    // one before. Eight records remain.
    ASSERT_EQ(delete_record(t), 0);
    EXPECT_EQ(id(t, r), 9);  // the last one left
    EXPECT_EQ(recno(t), 8);
    Item fresh{4, "New", 1};
    fill(r, fresh);
    // The cursor moves from record 8 to the new record, which goes in after ids 1, 2 and 3 as
    // number 4.
    ASSERT_EQ(insert_record(t, r), 0);
    EXPECT_EQ(id(t, r), 4);
    EXPECT_EQ(recno(t), 4);
    ASSERT_EQ(next_record(t), 0);
    EXPECT_EQ(id(t, r), 5);
    // An update that changes the key moves the record and the cursor with it.
    put_double(r, 1, 42);
    // r was filled by the id() call just above, so the update changes only the key. The order is
    // now 1, 2, 3, 4, 6, 7, 8, 9, 42, which puts the record ninth and last.
    ASSERT_EQ(update_record(t, r), 0);
    EXPECT_EQ(recno(t), 9);
    EXPECT_EQ(next_record(t), kErrEndOfTable);
    // Deleting everything leaves no current record.
    ASSERT_EQ(first_record(t), 0);
    // A delete leaves the cursor on a remaining record, so repeating it empties the table without
    // any moves.
    while (delete_record(t) == kOk) {}
    EXPECT_EQ(delete_record(t), kErrEmptyTable);
    EXPECT_EQ(read_record(t, r), kErrEmptyTable);
    // On an empty table a step reports the end, while reading or going to the first record reports
    // kErrEmptyTable.
    EXPECT_EQ(next_record(t), kErrEndOfTable);
    EXPECT_EQ(first_record(t), kErrEmptyTable);
    RecordHandle probe = buffer(t);
    EXPECT_EQ(find_key(t, probe, 1, kFindNearest), kErrEndOfTable);
}

// A record read into buffers hands its values over: reading it again, into
// the same buffer after it was changed or into another, gives the record as
// stored, and the cursor moves on from it in every index.
TEST_F(CursorTest, ARecordReadTwiceReadsTheSame) {
    for (int index : index_ids()) {
        SCOPED_TRACE("index " + std::to_string(index));
        const std::vector<int> want = expected(index);
        TableHandle t = open("nav", index);
        RecordHandle r = buffer(t), other = buffer(t);
        for (size_t k = 0; k < want.size(); ++k) {
            ASSERT_EQ(id(t, r), want[k]);
            const std::string name = text(r, 2);
            put_text(r, 2, "changed");
            put_double(r, 1, -1);
            EXPECT_EQ(id(t, r), want[k]);
            EXPECT_EQ(text(r, 2), name);
            EXPECT_EQ(id(t, other), want[k]);
            EXPECT_EQ(text(other, 2), name);
            EXPECT_EQ(recno(t), static_cast<int>(k) + 1);
            int rc = next_record(t);
            ASSERT_EQ(rc, k + 1 < want.size() ? kOk : kErrEndOfTable);
        }
        // Backward from a record read, too.
        ASSERT_EQ(id(t, r), want.back());
        ASSERT_EQ(previous_record(t), 0);
        EXPECT_EQ(id(t, r), want[want.size() - 2]);
        close_table(t);
    }
}

// The running numbers of the print log's variables: a nearest search for
// (Id + 1, 0), one step back on 89, then the Subid of the record found.
TEST_F(EngineTest, NearestSearchNumbersVariablesOfAJob) {
    // The key is Id with Subid, so the records of one job stand together with their numbers
    // ascending.
    make("var", {"Id:N", "Subid:N", "Var_name:A13"}, 2);
    TableHandle t = open("var");
    RecordHandle r = buffer(t);
    auto add = [&](int job_id) {
        blank_record(r);
        put_double(r, 1, job_id + 1);
        put_double(r, 2, 0);
        // With only job 5 stored, the search for (6, 0) runs off the end and stays on the last
        // record, already the one wanted. Once a higher job exists, the search stops on that job's
        // first record, and the step back reaches the record before it.
        int rc = find_key(t, r, 2, kFindNearest);
        if (rc == kErrRecordNotFound) previous_record(t);
        int sub = 0;
        RecordHandle cur = buffer(t);
        // The first add finds an empty table, so the read fails and sub stays 0. The id check does
        // the same when the record reached belongs to another job, as for the first record of job
        // 6.
        if (read_record(t, cur) == kOk && number(cur, 1) == job_id) sub = static_cast<int>(number(cur, 2)) + 1;
        free_record(cur);
        blank_record(r);
        put_double(r, 1, job_id);
        put_double(r, 2, sub);
        EXPECT_EQ(insert_record(t, r), 0);
        return sub;
    };
    EXPECT_EQ(add(5), 0);
    EXPECT_EQ(add(5), 1);
    EXPECT_EQ(add(5), 2);
    EXPECT_EQ(add(6), 0);
    EXPECT_EQ(add(6), 1);
    EXPECT_EQ(add(3), 0);  // nearest is (5, 0), nothing before it
    // The search for (4, 0) stops on (5, 0) and steps back to (3, 0), which gives 1.
    EXPECT_EQ(add(3), 1);
}

}  // namespace
}  // namespace enginetest
