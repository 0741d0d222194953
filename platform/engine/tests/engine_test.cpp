// Tables, fields, values, dates, passwords, descriptor files and bad input.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>

#include <sqlite3.h>

#include <tarvello/platform/engine/fault.h>

#include "test_util.h"

using namespace engine;

namespace enginetest {
namespace {

// Runs without the EngineTest fixture and starts and stops the engine itself, because the first
// calls must meet an engine that is not started yet.
TEST(EngineCodes, TextsAndStartStop) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {{0, "No error"},
                 {97, "Key violation"},
                 {11, "Sharing violation"},
                 {121, "Secondary index was not found"},
                 {137, "Timed out trying to get a lock"},
                 {1000, "Undefined errorcode"},
                 {-1, "Undefined errorcode"},
                 {200, "Undefined errorcode"}};
    for (const Case& c : cases)
        EXPECT_STREQ(code_text(c.code), c.text) << c.code;

    // The handle starts at a nonzero value, so the check below shows that a failed open writes 0
    // into it and does not leave the caller with a stale number.
    TableHandle t = 7;
    EXPECT_EQ(open_table("x", &t, 0, 1), kErrNotInitialized);
    EXPECT_EQ(t, 0);
    EXPECT_EQ(stop(), kErrNotInitialized);
    ASSERT_EQ(start("a", 2), 0);
    // A second start() without a stop() between is refused and leaves the first one running, which
    // is why the stop() below still answers 0.
    EXPECT_EQ(start("a", 2), kErrAlreadyInitialized);
    EXPECT_EQ(stop(), 0);
}

TEST(EngineDates, ConversionsAndInvalidDays) {
    struct Case {
        int m, d, y;
        DayNumber n;
    } known[] = {{1, 1, 1, 1}, {12, 31, 1, 365}, {1, 1, 1970, 719163}, {2, 29, 2000, 730179}, {12, 31, 9999, 3652059}};
    for (const Case& c : known) {
        DayNumber n = 0;
        ASSERT_EQ(encode_date(c.m, c.d, c.y, &n), 0);
        EXPECT_EQ(n, c.n) << c.y << "-" << c.m << "-" << c.d;
        int m, d, y;
        ASSERT_EQ(decode_date(c.n, &m, &d, &y), 0);
        EXPECT_EQ(std::tie(m, d, y), std::tie(c.m, c.d, c.y));
    }
    // The step is not a whole number of years, so the samples drift through the months while they
    // climb from year 1 to about year 2190. That takes in century years without a leap day, such
    // as 1900, and 2000, which has one.
    for (DayNumber n = 1; n < 800000; n += 997) {  // round trip across leap rules
        int m, d, y;
        DayNumber back = 0;
        ASSERT_EQ(decode_date(n, &m, &d, &y), 0);
        ASSERT_EQ(encode_date(m, d, y, &back), 0);
        ASSERT_EQ(back, n);
    }
    struct Bad {
        // 1900 divides by 100 but not by 400, so its 29 February is refused, while the same day in
        // 2000 is accepted above. The last two cases stand just outside the year range 1 to 9999.
        int m, d, y;
    } bad[] = {{2, 29, 1900}, {2, 30, 2000}, {13, 1, 2000}, {0, 1, 2000}, {4, 31, 2000}, {1, 1, 0}, {1, 1, 10000}};
    for (const Bad& b : bad) {
        DayNumber n = 0;
        EXPECT_EQ(encode_date(b.m, b.d, b.y, &n), kErrInvalidDate) << b.y << "-" << b.m << "-" << b.d;
    }
    int m, d, y;
    // A blank date has no month, day or year, so a caller has to test for kBlankDate before
    // decoding a stored value.
    EXPECT_EQ(decode_date(kBlankDate, &m, &d, &y), kErrInvalidDate);
    EXPECT_EQ(decode_date(0, &m, &d, &y), kErrInvalidDate);
}

// The definitions given to make() are "name:type", and its last argument is the number of leading
// fields that form the primary key: 1 here, which key_field_count() confirms below.
TEST_F(EngineTest, CreateDescribesFieldsAndRejectsBadDefinitions) {
    make("t", {"Name:A20", "Amount:N", "Price:$", "Day:D", "Count:S", "Note:m"}, 1);
    TableHandle t = open("t");
    int n = 0;
    ASSERT_EQ(field_count(t, &n), 0);
    EXPECT_EQ(n, 6);
    // Types come back in upper case: the memo field was defined with "m" and reads as "M".
    const char* types[] = {"A20", "N", "$", "D", "S", "M"};
    // Field handles count from 1 in the order of definition, hence the f - 1 when indexing the
    // array.
    for (FieldHandle f = 1; f <= 6; ++f) {
        char buf[10];
        ASSERT_EQ(field_type(t, f, sizeof buf, buf), 0);
        EXPECT_STREQ(buf, types[f - 1]);
    }
    char small[3];
    // Three bytes hold two characters and the terminator. The call reports the short buffer but
    // still fills it with a terminated prefix, "Na" of "Name".
    EXPECT_EQ(field_name(t, 1, sizeof small, small), kErrBufferTooSmall);
    EXPECT_STREQ(small, "Na");
    FieldHandle h = 0;
    EXPECT_EQ(field_handle(t, "Price", &h), 0);
    EXPECT_EQ(h, 3);
    // Field names are looked up without regard to case, so "price" leads to the same handle as
    // "Price".
    EXPECT_EQ(field_handle(t, "price", &h), 0);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(field_handle(t, "Nope", &h), kErrInvalidFieldName);
    EXPECT_EQ(field_type(t, 7, 10, small), kErrInvalidFieldHandle);
    int k = -1;
    EXPECT_EQ(key_field_count(t, &k), 0);
    EXPECT_EQ(k, 1);
    char name[64];
    EXPECT_EQ(table_name(t, sizeof name, name), 0);
    // The table name comes back with its directory and without the .db extension.
    EXPECT_EQ(path("t"), name);
    EXPECT_EQ(close_table(t), 0);
    EXPECT_EQ(close_table(t), kErrInvalidTableHandle);

    // One definition for each rule on names and types: no empty name, no leading blank, no control
    // character, not too long; a length of A outside its range or with a leading zero, a length on
    // N, an unknown letter and an empty type.
    struct Bad {
        const char* name;
        const char* type;
        int code;
    } bad[] = {{"", "A5", kErrInvalidFieldName},
               {" lead", "A5", kErrInvalidFieldName},
               {"tab\there", "A5", kErrInvalidFieldName},
               {"a-name-that-is-longer-than-25", "A5", kErrInvalidFieldName},
               {"x", "A0", kErrInvalidArgument},
               {"x", "A256", kErrInvalidArgument},
               {"x", "N5", kErrInvalidArgument},
               {"x", "Q", kErrInvalidArgument},
               {"x", "", kErrInvalidArgument},
               {"x", "A05", kErrInvalidArgument}};
    for (const Bad& b : bad) {
        const char* names[] = {b.name};
        const char* ty[] = {b.type};
        // The same path is used for every refused definition, so one existence check further down
        // shows that none of them left a table behind.
        EXPECT_EQ(create_table(path("bad").c_str(), 1, names, ty), b.code) << b.name << " " << b.type;
    }
    // Two names that differ only in case count as duplicates, since a lookup that ignores case
    // could not tell them apart.
    const char* dup[] = {"Same", "SAME"};
    const char* dup_types[] = {"A1", "N"};
    EXPECT_EQ(create_table(path("bad").c_str(), 2, dup, dup_types), kErrInvalidFieldName);
    int exists = 1;
    // A missing table is a normal answer here: the call itself returns 0 and the result goes into
    // the flag, which was set to 1 so that an unwritten flag would show.
    EXPECT_EQ(table_exists(path("bad").c_str(), &exists), 0);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(table_exists(path("t").c_str(), &exists), 0);
    EXPECT_EQ(exists, 1);
    EXPECT_EQ(table_exists(path("T.DB").c_str(), &exists), 0);  // extension and case do not matter
    EXPECT_EQ(exists, 1);
}

// Follows values from a fresh buffer through type checks, cutting, storing, reopening and copying.
// The field handles are 1 Name, 2 Amount, 3 Day, 4 Count and 5 Note.
TEST_F(EngineTest, ValuesBlanksAndTypeChecks) {
    make("v", {"Name:A20", "Amount:N", "Day:D", "Count:S", "Note:M"});
    TableHandle t = open("v");
    RecordHandle r = buffer(t);
    // A fresh buffer is blank.
    std::int16_t s = 0;
    double d = 0;
    DayNumber day = 0;
    EXPECT_EQ(get_short(r, 4, &s), 0);
    EXPECT_EQ(s, kBlankShort);
    EXPECT_EQ(get_double(r, 2, &d), 0);
    EXPECT_TRUE(is_blank_double(d));
    EXPECT_EQ(get_date(r, 3, &day), 0);
    EXPECT_EQ(day, kBlankDate);
    EXPECT_EQ(text(r, 1), "");

    // Type mismatches and bad handles.
    EXPECT_EQ(get_short(r, 2, &s), kErrTypeMismatch);
    EXPECT_EQ(put_text(r, 2, "1"), kErrTypeMismatch);
    EXPECT_EQ(put_double(r, 1, 1.0), kErrTypeMismatch);
    EXPECT_EQ(put_date(r, 4, 5), kErrTypeMismatch);
    // The table has five fields, so 0 and 6 are the handles just outside the valid range on either
    // side.
    EXPECT_EQ(put_short(r, 0, 1), kErrInvalidFieldHandle);
    EXPECT_EQ(put_short(r, 6, 1), kErrInvalidFieldHandle);
    EXPECT_EQ(put_short(999, 4, 1), kErrInvalidRecordHandle);
    // NaN and the infinities are no storable numbers and are refused at the put, before they can
    // reach a record.
    EXPECT_EQ(put_double(r, 2, NAN), kErrOutOfRange);
    EXPECT_EQ(put_double(r, 2, INFINITY), kErrOutOfRange);
    EXPECT_EQ(put_date(r, 3, 0), kErrInvalidDate);
    // One day past 31 December 9999, which is day 3652059.
    EXPECT_EQ(put_date(r, 3, 3652060), kErrInvalidDate);

    // 300 characters into A20 are cut, not refused; a UTF-8 text is not cut
    // inside a character; memo texts are kept whole.
    std::string long_text(300, 'x');
    EXPECT_EQ(put_text(r, 1, long_text.c_str()), 0);
    EXPECT_EQ(text(r, 1), std::string(20, 'x'));
    // The text is 19 + 2 + 2 = 23 bytes long. A plain cut at 20 bytes would keep the first byte of
    // a two-byte character, so the engine has to step back to 19.
    std::string umlauts = std::string(19, 'a') + "\xc3\xa4\xc3\xb6";
    EXPECT_EQ(put_text(r, 1, umlauts.c_str()), 0);
    EXPECT_EQ(text(r, 1), std::string(19, 'a'));
    std::string memo(400, 'm');
    EXPECT_EQ(put_text(r, 5, memo.c_str()), 0);
    EXPECT_EQ(text(r, 5), memo);
    char tiny[4];
    // Four bytes take three characters and the terminator. As with field names, the short buffer
    // gets a terminated prefix along with the error.
    EXPECT_EQ(get_text(r, 5, sizeof tiny, tiny), kErrBufferTooSmall);
    EXPECT_STREQ(tiny, "mmm");

    // Values survive a round trip through the table, blanks included.
    EXPECT_EQ(put_text(r, 1, "it's \"q\"; DROP x"), 0);
    EXPECT_EQ(put_double(r, 2, -12.5), 0);
    EXPECT_EQ(put_date(r, 3, 730179), 0);
    EXPECT_EQ(put_short(r, 4, -7), 0);
    EXPECT_EQ(insert_record(t, r), 0);
    // A buffer nobody has written to can be inserted as well; this record is the one that tests
    // blanks after the reopen.
    RecordHandle blank = buffer(t);
    EXPECT_EQ(insert_record(t, blank), 0);
    ASSERT_EQ(close_table(t), 0);
    EXPECT_EQ(free_record(r), kErrInvalidRecordHandle);  // closing freed the buffers

    t = open("v");
    // A new buffer is needed, because the close above made the handle in r invalid.
    r = buffer(t);
    // first_record() and next_record() only move the position; read_record() then copies the
    // current record into the buffer. The table has no key, so the filled record that was inserted
    // first is also read first.
    ASSERT_EQ(first_record(t), 0);
    ASSERT_EQ(read_record(t, r), 0);
    EXPECT_EQ(text(r, 1), "it's \"q\"; DROP x");
    EXPECT_EQ(number(r, 2), -12.5);
    EXPECT_EQ(get_date(r, 3, &day), 0);
    EXPECT_EQ(day, 730179);
    EXPECT_EQ(get_short(r, 4, &s), 0);
    EXPECT_EQ(s, -7);
    EXPECT_EQ(text(r, 5), memo);
    ASSERT_EQ(next_record(t), 0);
    ASSERT_EQ(read_record(t, r), 0);
    EXPECT_TRUE(is_blank_double(number(r, 2)));
    EXPECT_EQ(get_short(r, 4, &s), 0);
    EXPECT_EQ(s, kBlankShort);

    // Buffers copy between tables of the same structure only.
    make("other", {"X:N"});
    TableHandle o = open("other");
    RecordHandle ro = buffer(o);
    // The buffers belong to tables with five fields and one field, so there is no matching of
    // fields to copy by.
    EXPECT_EQ(copy_record(r, ro), kErrStructuresDiffer);
    RecordHandle r2 = buffer(t);
    // r holds the second, blank record at this point, so the copy carries blanks over.
    EXPECT_EQ(copy_record(r, r2), 0);
    EXPECT_TRUE(is_blank_double(number(r2, 2)));
    // A buffer stays bound to the table it was made for: the handle is valid in itself, but table
    // t does not accept it.
    EXPECT_EQ(read_record(t, ro), kErrInvalidRecordHandle);
}

// Table and field names here contain quotes, semicolons, comment signs and SQL keywords. They must
// work as plain names from create to insert, with no effect on the statements the engine runs.
TEST_F(EngineTest, HostileTableNamesStayFileNames) {
    const char* names[] = {"it's", "a\"b", "x; DROP TABLE tv_data", "select", "with blank", "--"};
    for (const char* n : names) {
        make(n, {"F:A5"});
        TableHandle t = open(n);
        ASSERT_NE(t, 0) << n;
        RecordHandle r = buffer(t);
        EXPECT_EQ(put_text(r, 1, n), 0);
        EXPECT_EQ(insert_record(t, r), 0);
        EXPECT_EQ(close_table(t), 0);
        // Checks that the table is stored under the very name that was given, not under a
        // shortened or altered one.
        EXPECT_TRUE(stored(n)) << n;
    }
    // Field names with quotes, semicolons, blanks and SQL words are names only.
    make("fields", {"it's:A5", "a\"b:N", "x; DROP TABLE tv_data:S", "select:D", "Label name:A9"}, 2);
    add_secondary_index("fields", 3);
    // Opens the table on the secondary index over field 3, so the oddly named field is used in the
    // index as well as in the record.
    TableHandle f = open("fields", 3);
    RecordHandle fr = buffer(f);
    FieldHandle h = 0;
    EXPECT_EQ(field_handle(f, "x; DROP TABLE tv_data", &h), 0);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(put_short(fr, h, 12), 0);
    // Only field 3 has a value. The two key fields are still blank, and a record with a blank key
    // is accepted.
    EXPECT_EQ(insert_record(f, fr), 0);
    // The search takes its value from the buffer: it looks for the first record whose field 3 is
    // 12, the one just inserted.
    EXPECT_EQ(find_field(f, fr, h, kFindFirst), 0);
    char nm[32];
    EXPECT_EQ(field_name(f, 2, sizeof nm, nm), 0);
    EXPECT_STREQ(nm, "a\"b");
    close_table(f);
    const char* f1[] = {"F"};
    const char* ty1[] = {"A5"};
    const char* invalid[] = {"", "dir/", "a\nb", "..", "."};
    // The empty name is passed as it is, because path() would put the test directory in front of
    // it and so test something else.
    for (const char* n : invalid)
        EXPECT_EQ(create_table(n[0] ? path(n).c_str() : n, 1, f1, ty1), kErrInvalidTableName) << n;
    EXPECT_EQ(create_table(path(std::string(5000, 'n')).c_str(), 1, f1, ty1), kErrInvalidTableName);
    // Failure is required here but no particular code, unlike the 5000 characters above, which
    // must be refused as an invalid name.
    EXPECT_NE(create_table(path(std::string(300, 'n')).c_str(), 1, f1, ty1), kOk);  // longer than a file name
    TableHandle t = 0;
    // A missing table in an existing directory and a missing directory have different codes, so a
    // caller can tell them apart.
    EXPECT_EQ(open_table(path("missing").c_str(), &t, 0, 1), kErrTableNotFound);
    EXPECT_EQ(open_table(path("nodir/x").c_str(), &t, 0, 1), kErrDirectoryNotFound);
}

// Feeds the engine five kinds of bad file: text, zeros, a cut table, another program's database
// and a table whose own catalogue does not add up. Opening may fail or, for some damage, succeed,
// but each call has to return.
TEST_F(EngineTest, ForeignAndDamagedFilesGiveCodes) {
    if (server()) GTEST_SKIP() << "damaged files: the server keeps no table files";
    make("good", {"A:A10", "B:N"}, 1);
    {
        TableHandle t = open("good");
        RecordHandle r = buffer(t);
        // Enough records to spread the file over many pages, so that cutting it to a third below
        // loses real data.
        for (int i = 0; i < 2000; ++i) {
            put_text(r, 1, ("k" + std::to_string(i)).c_str());
            put_double(r, 2, i);
            ASSERT_EQ(insert_record(t, r), 0);
        }
        close_table(t);
    }
    auto write = [&](const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the engine opens it.
        std::ofstream(path(name + ".db"), std::ios::binary) << bytes;
    };
    write("text", "this is not a database at all, just some words\n");
    write("zeros", std::string(8192, '\0'));
    {
        std::ifstream in(path("good.db"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        write("truncated", all.substr(0, all.size() / 3));
    }
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path("foreign.db").c_str(), &db), SQLITE_OK);
        // A sound SQLite database without the engine's tv_ tables: the file format is right, but
        // it is not one of the engine's tables.
        sqlite3_exec(db, "CREATE TABLE customers(id, name); INSERT INTO customers VALUES(1,'x');", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
        // Our own layout with numbers out of range.
        ASSERT_EQ(sqlite3_open(path("lying.db").c_str(), &db), SQLITE_OK);
        // The catalogue claims 40 key fields for a table that has one field, and an index on field
        // 9, which does not exist. Code that trusted these numbers would reach past its field
        // list.
        sqlite3_exec(
            db,
            "CREATE TABLE tv_meta(k, v); INSERT INTO tv_meta VALUES('format','tarvello-table'),"
            "('version','1'),('keycount','40'),('password','');"
            "CREATE TABLE tv_field(no INTEGER PRIMARY KEY, name, type); INSERT INTO tv_field VALUES(1,'a','A5');"
            "CREATE TABLE tv_index(id, name, fields, built); INSERT INTO tv_index VALUES(3,'a','9',1);"
            "CREATE TABLE tv_data(rid INTEGER PRIMARY KEY, c1);",
            nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const char* bad[] = {"text", "zeros", "truncated", "foreign", "lying"};
    for (const char* n : bad) {
        TableHandle t = 0;
        int rc = open_table(path(n).c_str(), &t, 0, 1);
        if (rc == kOk) {  // a truncated file may open; reading it must still fail cleanly
            RecordHandle r = buffer(t);
            int steps = 0;
            // The limit lies above the 2000 records written, so it does not cut short a sound
            // walk, and it ends the loop should damaged pages lead round in a circle.
            while (next_record(t) == kOk && ++steps < 5000)
                read_record(t, r);
            close_table(t);
        } else {
            EXPECT_TRUE(rc == kErrTableCorrupted || rc == kErrTableNotFound) << n << " " << rc;
            EXPECT_EQ(t, 0);
        }
        FieldHandle f = 1;
        // Building a key has to read the whole table, so it must fail on the truncated file too,
        // even where the open succeeded.
        EXPECT_NE(add_index(path(n).c_str(), 1, &f, kIndexPrimary), kOk) << n;
        int p = 0;
        // The result is ignored: for these files it is enough that the call comes back.
        is_protected(path(n).c_str(), &p);
        // A file that is not one of our tables is never replaced by create.
        const char* names[] = {"F"};
        const char* types[] = {"A5"};
        // The truncated file may still be recognised as one of the engine's own tables, and create
        // is allowed to replace those, so no answer is fixed for it.
        if (std::string(n) != "truncated") {
            EXPECT_EQ(create_table(path(n).c_str(), 1, names, types), kErrTableCorrupted) << n;
        }
    }
    // The text file went through open, add_index and create above, and its first line must still
    // be there.
    std::ifstream in(path("text.db"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "this is not a database at all, just some words");
}

// A damaged table answers code 6 as always, and the engine says which check
// failed, on which table, and what it found.
TEST_F(EngineTest, ACorruptedTableSaysWhichCheckFailedAndWhere) {
    if (server()) GTEST_SKIP() << "damaged files: the server keeps no table files";
    struct Case {
        const char* name;
        const char* sql;  // run on a good table of that name; nullptr: the file holds text
        // The stage that refused the file, compared as a whole: "header" covers the file format
        // and the identity kept in tv_meta, "schema" the fields, the key count and the other
        // objects in the database.
        const char* check;
        // A piece of the message that is searched for, not the full text. It names the value
        // found, such as the 7 key fields claimed for a table with two fields.
        const char* what;
    } cases[] = {
        {"text", nullptr, "header", "not a database file"},
        {"foreign", "DROP TABLE tv_meta", "header", "tv_meta"},
        {"other", "UPDATE tv_meta SET v = 'other-table' WHERE k = 'format'", "header", "other-table"},
        {"badtype", "UPDATE tv_field SET type = 'Q9' WHERE no = 2", "schema", "field 2: type \"Q9\""},
        {"keys", "UPDATE tv_meta SET v = '7' WHERE k = 'keycount'", "schema", "key field count \"7\""},
        {"view", "CREATE VIEW v AS SELECT 1", "schema", "views or triggers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The damage is done through SQLite directly, behind the engine's back, on a table that
        // was sound a moment before.
        if (c.sql) {
            make(c.name, {"A:A10", "B:N"}, 1);
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(path(std::string(c.name) + ".db").c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        } else {
            std::ofstream(path(std::string(c.name) + ".db"), std::ios::binary) << "no database, some words\n";
        }
        TableHandle t = 0;
        ASSERT_EQ(open_table(path(c.name).c_str(), &t, 0, 0), kErrTableCorrupted);
        // Taken at once after the failed open, because a later failure replaces it, as the
        // descriptor check at the end of this test shows.
        const TableFault fault = last_fault();
        EXPECT_EQ(fault.check, c.check);
        EXPECT_NE(fault.table.find(c.name), std::string::npos) << fault.table;
        EXPECT_NE(fault.what.find(c.what), std::string::npos) << fault.what;
        // The readable form is built from the three parts, for example "header of <table>:
        // <what>".
        EXPECT_EQ(fault.text(), fault.check + " of " + fault.table + ": " + fault.what);
    }
    // An index descriptor file beside a table names itself.
    std::ofstream(path("desc.x02")) << "not a descriptor\n";
    char name[engine::kNameBufferSize] = {};
    int count = 0, case_flag = 0, id = 0;
    FieldHandle fields[kMaxKeyFields] = {};
    // Describing reads the descriptor alone; no table named "desc" exists here. The fault
    // therefore names the descriptor file in its table field.
    ASSERT_EQ(describe_index_file(path("desc.x02").c_str(), name, &count, &case_flag, fields, &id), kErrIndexCorrupted);
    EXPECT_EQ(last_fault().check, "descriptor file");
    EXPECT_NE(last_fault().table.find("desc.x02"), std::string::npos) << last_fault().table;
}

// Protection belongs to the table and is stored with it, while submitted passwords belong to the
// running engine and are lost at stop(). Access depends on the two matching at the time of the
// call.
TEST_F(EngineTest, PasswordsGuardProtectedTables) {
    make("p", {"A:A10"});
    int is_prot = 1;
    ASSERT_EQ(is_protected(path("p").c_str(), &is_prot), 0);
    EXPECT_EQ(is_prot, 0);
    ASSERT_EQ(protect_table(path("p").c_str(), "(k)Secret"), 0);
    ASSERT_EQ(is_protected(path("p").c_str(), &is_prot), 0);
    EXPECT_EQ(is_prot, 1);
    // Only a hash is stored (the server's tables are checked by the server tests).
    if (!server()) {
        std::ifstream in(path("p.db"), std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(all.find("(k)Secret"), std::string::npos);
        EXPECT_NE(all.find("$argon2id$"), std::string::npos);
    }
    engine::stop();  // a fresh process holds no passwords
    ASSERT_EQ(engine::start("again", 2), 0);
    TableHandle t = 0;
    EXPECT_EQ(open_table(path("p").c_str(), &t, 0, 1), kErrInsufficientRights);
    EXPECT_EQ(t, 0);
    FieldHandle f = 1;
    // Changing indexes and emptying need the password just as opening does, so neither gives a way
    // round it.
    EXPECT_EQ(add_index(path("p").c_str(), 1, &f, kIndexPrimary), kErrInsufficientRights);
    EXPECT_EQ(empty_table(path("p").c_str()), kErrInsufficientRights);
    // Submitting accepts any password that is not empty, as there is no table to check it against
    // yet. The mismatch shows at the next open.
    ASSERT_EQ(submit_password("wrong"), 0);
    EXPECT_EQ(open_table(path("p").c_str(), &t, 0, 1), kErrInsufficientRights);
    ASSERT_EQ(submit_password("(k)Secret"), 0);
    ASSERT_EQ(open_table(path("p").c_str(), &t, 0, 1), 0);
    EXPECT_EQ(close_table(t), 0);
    EXPECT_EQ(withdraw_password("(k)Secret"), 0);
    // The password was taken out of the engine's list by the call before, so there is nothing left
    // to withdraw, and the open below fails again.
    EXPECT_EQ(withdraw_password("(k)Secret"), kErrInvalidPassword);
    EXPECT_EQ(open_table(path("p").c_str(), &t, 0, 1), kErrInsufficientRights);
    EXPECT_EQ(submit_password(""), kErrInvalidPassword);
    EXPECT_EQ(protect_table(path("p").c_str(), ""), kErrInvalidPassword);
}

// A secondary index has a descriptor file beside the table, whose extension carries the index id:
// field 5 gives log.x05. The test ties the life of file and index together: create, describe,
// lose, drop and rebuild.
TEST_F(EngineTest, DescriptorFilesFollowIndexes) {
    make("log", {"Id:N", "Subid:N", "Var_name:A13", "Type:S", "Label name:A80"});
    add_secondary_index("log", 5);
    add_secondary_index("log", 3);
    EXPECT_TRUE(fs::exists(path("log.x05")));
    EXPECT_TRUE(fs::exists(path("log.x03")));
    char name[kNameBufferSize];
    // The case flag starts at 1, so the 0 checked below must have been written by the call.
    int count = 0, case_flag = 1, id = 0;
    FieldHandle fields[kMaxKeyFields];
    ASSERT_EQ(describe_index_file(path("log.x05").c_str(), name, &count, &case_flag, fields, &id), 0);
    // An index on a single field takes the name of that field, and its id is the field number.
    EXPECT_STREQ(name, "Label name");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(fields[0], 5);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(case_flag, 0);
    EXPECT_EQ(describe_index_file(path("log.x04").c_str(), name, &count, &case_flag, fields, &id), kErrFileNotFound);
    EXPECT_EQ(describe_index_file(path("LOG.X05").c_str(), name, &count, &case_flag, fields, &id), 0);

    // Damaged descriptors are refused.
    const char* broken[] = {"", "tarvello index descriptor 1\nid 5\n",
                            "tarvello index descriptor 1\nid 999\nname a\nfields 1\n",
                            "tarvello index descriptor 1\nid 4\nname a\nfields 3\n", "garbage\n"};
    for (const char* b : broken) {
        std::ofstream(path("junk.x04")) << b;
        EXPECT_EQ(describe_index_file(path("junk.x04").c_str(), name, &count, &case_flag, fields, &id),
                  kErrIndexCorrupted)
            << b;
    }

    // Losing a descriptor fails the open until the index is rebuilt.
    fs::remove(path("log.x03"));
    TableHandle t = 0;
    // The open asks for index 0, not for index 3, and fails all the same: a missing descriptor
    // blocks the whole table.
    EXPECT_EQ(open_table(path("log").c_str(), &t, 0, 1), kErrIndexNotFound);
    // Dropping works although the file is already gone. It removes the table's own record of the
    // index, after which no descriptor is expected and the open succeeds.
    EXPECT_EQ(drop_index(path("log").c_str(), 3), 0);
    ASSERT_EQ(open_table(path("log").c_str(), &t, 0, 1), 0);
    TableHandle t3 = 0;
    // The table opens without index 3 now, but it cannot be opened on it.
    EXPECT_EQ(open_table(path("log").c_str(), &t3, 3, 1), kErrIndexNotFound);
    EXPECT_EQ(add_index(path("log").c_str(), 1, fields, kIndexSecondaryMaintained), kErrTableBusy);  // t is open
    close_table(t);
    fields[0] = 3;
    add_secondary_index("log", 3);
    ASSERT_EQ(open_table(path("log").c_str(), &t, 3, 1), 0);
    EXPECT_EQ(drop_index(path("log").c_str(), 5), kErrTableBusy);  // still open
    close_table(t);
    EXPECT_EQ(drop_index(path("log").c_str(), 4), kErrIndexNotFound);
}

TEST_F(EngineTest, NamesMatchedIgnoringCaseFindFilesInByteOrder) {
    if (server()) GTEST_SKIP() << "table files: the server keeps no table files";
    // A directory whose name matches is no table; of two files that match,
    // the first in byte order is the table, whatever order the directory
    // lists them in.
    make("cust", {"Cust:A5"});
    fs::create_directory(path("CUST.db"));
    make("Two", {"Upper:A5"});
    // Made under another name and renamed afterwards: create matches names without regard to case,
    // so asking for "two" would reach Two.db and replace it.
    make("other", {"Lower:A5"});
    fs::rename(path("other.db"), path("two.db"));
    // An exact match comes first: "two" finds two.db. Where none is exact, as with "tWO", byte
    // order decides between Two.db and two.db, and "T" sorts before "t". "CUST" skips the
    // directory CUST.db, although its name matches exactly.
    struct Case {
        const char* given;
        const char* field;
    } cases[] = {{"Cust", "Cust"}, {"CUST", "Cust"}, {"tWO", "Upper"}, {"TWO.DB", "Upper"}, {"two", "Lower"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        TableHandle t = 0;
        ASSERT_EQ(open_table(path(c.given).c_str(), &t, 0, 1), 0);
        char name[kNameBufferSize];
        ASSERT_EQ(field_name(t, 1, sizeof name, name), 0);
        EXPECT_STREQ(name, c.field);
        EXPECT_EQ(close_table(t), 0);
    }
    char file[512];
    // The result takes the spelling of the table file found, cust, not the one given, and the
    // index need not exist.
    ASSERT_EQ(index_file_name(path("CUST").c_str(), 1, sizeof file, file), 0);
    EXPECT_EQ(file, path("cust.x01"));
}

// Maps an index id to its descriptor's file name. Ids 1 to 255 are single fields and ids from 257
// to 511 composite indexes, each with its own form of extension.
TEST_F(EngineTest, IndexFileNamesAreWhereDescriptorsLie) {
    make("cust", {"Num:N", "Name:A20", "Code:A5"}, 1);
    add_secondary_index("cust", 2);
    FieldHandle name_code[] = {2, 3};
    int composite = 0;
    // A composite index is set up in two steps: mapping the field list gives it an id, and
    // add_index() then builds it when that id is passed in place of a field handle.
    ASSERT_EQ(map_composite_index(path("cust").c_str(), 2, name_code, "NameCode", 0, &composite), 0);
    FieldHandle c = static_cast<FieldHandle>(composite);
    ASSERT_EQ(add_index(path("cust").c_str(), 1, &c, kIndexSecondaryMaintained), 0);
    char file[512];
    // Every name the engine accepts for the table leads to the same files.
    for (const std::string& given : {path("cust"), path("cust.db"), path("CUST.DB"), path("Cust")}) {
        ASSERT_EQ(index_file_name(given.c_str(), 2, sizeof file, file), 0) << given;
        EXPECT_EQ(file, path("cust.x02")) << given;
        EXPECT_TRUE(fs::exists(file));
        ASSERT_EQ(index_file_name(given.c_str(), composite, sizeof file, file), 0) << given;
        // The first composite index has id 257, and the extension shows the id less 256 in
        // hexadecimal, hence xg1.
        EXPECT_EQ(file, path("cust.xg1")) << given;
        EXPECT_TRUE(fs::exists(file));
    }
    // Names of indexes that do not exist yet; ids of no secondary index.
    struct Case {
        int id;
        const char* suffix;
    } cases[] = {{1, ".x01"}, {105, ".x105"}, {255, ".x255"}, {257 + 9, ".xga"}, {511, ".xgff"}};
    for (const Case& k : cases) {
        ASSERT_EQ(index_file_name(path("cust").c_str(), k.id, sizeof file, file), 0) << k.id;
        EXPECT_EQ(file, path("cust") + k.suffix);
    }
    // 0 stands for the primary key, which has no descriptor; 256 lies in the gap between
    // single-field and composite ids, and 512 is one past the last.
    for (int bad : {0, -1, 256, 512})
        EXPECT_EQ(index_file_name(path("cust").c_str(), bad, sizeof file, file), kErrInvalidArgument) << bad;
    EXPECT_EQ(index_file_name("", 1, sizeof file, file), kErrInvalidTableName);
    EXPECT_EQ(index_file_name(path("cust").c_str(), 2, 4, file), kErrBufferTooSmall);
}

TEST_F(EngineTest, CompositeIdsAreStableAndBuiltOnRequest) {
    std::string var = path("VARLOG");
    // Two field lists that share their first field, so the ids must depend on the whole list.
    FieldHandle so[] = {1, 3}, st[] = {1, 4};
    int a = 0, b = 0, again = 0;
    // Asked for before the table exists, as every user of the variables table does.
    ASSERT_EQ(map_composite_index(var.c_str(), 2, so, "SOVariables", 0, &a), 0);
    ASSERT_EQ(map_composite_index(var.c_str(), 2, st, "SOType", 0, &b), 0);
    ASSERT_EQ(map_composite_index(var.c_str(), 2, so, "SOVariables", 0, &again), 0);
    EXPECT_GT(a, 256);
    EXPECT_NE(a, b);
    EXPECT_EQ(again, a);
    // The name already belongs to the list {1, 3}. Giving it to {1, 4} as well would leave two
    // indexes under one name.
    EXPECT_EQ(map_composite_index(var.c_str(), 2, st, "SOVariables", 0, &again), kErrInvalidArgument);

    make("VARLOG", {"Id:N", "Subid:N", "Var_name:A13", "Type:S"}, 2);
    FieldHandle ids[] = {static_cast<FieldHandle>(a)};
    ASSERT_EQ(add_index(var.c_str(), 1, ids, kIndexSecondaryMaintained), 0);
    ids[0] = static_cast<FieldHandle>(b);
    ASSERT_EQ(add_index(var.c_str(), 1, ids, kIndexSecondaryMaintained), 0);
    char hex[8];
    std::snprintf(hex, sizeof hex, ".xg%x", a - 256);
    EXPECT_TRUE(fs::exists(var + hex));

    // A new process gets the same numbers from the table itself.
    engine::stop();
    ASSERT_EQ(engine::start("again", 2), 0);
    // SOType is asked for first this time, in the opposite order to before, so numbers simply
    // dealt out afresh would not be sure to match b.
    ASSERT_EQ(map_composite_index(var.c_str(), 2, st, "SOType", 0, &again), 0);
    EXPECT_EQ(again, b);
    TableHandle t = open("VARLOG", a);
    FieldHandle h = 0;
    // The name of a composite index can be looked up like a field name and gives the index id.
    ASSERT_EQ(field_handle(t, "SOVariables", &h), 0);
    EXPECT_EQ(h, a);
    char name[kNameBufferSize];
    int count = 0, case_flag = 0, id = 0;
    FieldHandle fields[kMaxKeyFields];
    ASSERT_EQ(describe_index_file((var + hex).c_str(), name, &count, &case_flag, fields, &id), 0);
    EXPECT_STREQ(name, "SOVariables");
    EXPECT_EQ(count, 2);
    EXPECT_EQ(fields[1], 3);
    EXPECT_EQ(id, a);
    close_table(t);

    // Ids handed out before another process created the table still build.
    std::string other = path("OTHER");
    int early = 0;
    // This id is known to the running engine alone, since there is no table yet to keep it.
    ASSERT_EQ(map_composite_index(other.c_str(), 2, so, "SOVariables", 0, &early), 0);
    pid_t pid = fork();
    if (pid == 0) {
        const char* n[] = {"Id", "Subid", "Var_name"};
        const char* ty[] = {"N", "N", "A13"};
        // The child's start() must succeed although the engine was running in the parent at the
        // fork. _exit() leaves without running the exit handlers and test clean-up inherited from
        // the parent.
        _exit(engine::start("creator", 2) == 0 && create_table(other.c_str(), 3, n, ty) == 0 ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the child, so that the table is complete before the index is added to
    // it.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    FieldHandle early_id = static_cast<FieldHandle>(early);
    // The table was created by a process that knew nothing of this id, so the engine has to bring
    // its own mapping into the table when it builds the index.
    EXPECT_EQ(add_index(other.c_str(), 1, &early_id, kIndexSecondaryMaintained), 0);
    TableHandle ot = 0;
    EXPECT_EQ(open_table(other.c_str(), &ot, early, 0), 0);
    close_table(ot);

    // Dropped, it keeps its number and can be built again.
    ASSERT_EQ(drop_index(var.c_str(), a), 0);
    // The drop removes the descriptor file, but the table keeps the link between field list and
    // number, as the mapping below shows.
    EXPECT_FALSE(fs::exists(var + hex));
    ASSERT_EQ(map_composite_index(var.c_str(), 2, so, "SOVariables", 0, &again), 0);
    EXPECT_EQ(again, a);
    ids[0] = static_cast<FieldHandle>(a);
    EXPECT_EQ(add_index(var.c_str(), 1, ids, kIndexSecondaryMaintained), 0);
}

TEST_F(EngineTest, PrimaryKeyRulesAndKeyViolations) {
    make("k", {"A:N", "B:A5", "M:M"});
    // A primary key must consist of the leading fields, so a key that starts at field 2 is
    // refused.
    FieldHandle wrong[] = {2};
    EXPECT_EQ(add_index(path("k").c_str(), 1, wrong, kIndexPrimary), kErrInvalidArgument);
    // The field order is right here, and it is the memo in field 3 that rules the key out.
    FieldHandle memo[] = {1, 2, 3};
    EXPECT_EQ(add_index(path("k").c_str(), 3, memo, kIndexPrimary), kErrIndexOnBlob);
    FieldHandle m3 = 3;
    EXPECT_EQ(add_index(path("k").c_str(), 1, &m3, kIndexSecondaryMaintained), kErrIndexOnBlob);
    TableHandle t = open("k");
    RecordHandle r = buffer(t);
    put_double(r, 1, 1);
    ASSERT_EQ(insert_record(t, r), 0);
    ASSERT_EQ(insert_record(t, r), 0);  // no key yet: duplicates allowed
    close_table(t);
    FieldHandle key[] = {1};
    // Two records hold the value 1, so the key cannot be built. The table stays usable without
    // one, which lets the duplicate be deleted below.
    EXPECT_EQ(add_index(path("k").c_str(), 1, key, kIndexPrimary), kErrKeyViolation);
    t = open("k");
    r = buffer(t);
    // An open table already stands on a record, so this deletes one of the two duplicates without
    // a first_record() before it.
    ASSERT_EQ(delete_record(t), 0);
    close_table(t);
    ASSERT_EQ(add_index(path("k").c_str(), 1, key, kIndexPrimary), 0);
    t = open("k");
    r = buffer(t);
    put_double(r, 1, 1);
    EXPECT_EQ(insert_record(t, r), kErrKeyViolation);
    put_double(r, 1, 2);
    EXPECT_EQ(insert_record(t, r), 0);
    // Moves to the record with value 1 while the buffer still holds 2, so the update would turn 1
    // into a second 2.
    ASSERT_EQ(first_record(t), 0);
    EXPECT_EQ(update_record(t, r), kErrKeyViolation);  // 2 is taken
    close_table(t);
    // Index 0 means the primary key. Once dropped it is gone, so the second call finds nothing.
    EXPECT_EQ(drop_index(path("k").c_str(), 0), 0);
    EXPECT_EQ(drop_index(path("k").c_str(), 0), kErrIndexNotFound);
}

TEST_F(EngineTest, CreateReplacesOwnTableAndEmptyDeletesAll) {
    make("r", {"A:N"}, 1);
    add_secondary_index("r", 1);
    TableHandle t = open("r");
    RecordHandle r = buffer(t);
    for (int i = 0; i < 10; ++i) {
        put_double(r, 1, i);
        insert_record(t, r);
    }
    // Emptying needs the table closed, even when the open handle belongs to the same process.
    EXPECT_EQ(empty_table(path("r").c_str()), kErrTableBusy);
    close_table(t);
    ASSERT_EQ(empty_table(path("r").c_str()), 0);
    t = open("r");
    EXPECT_EQ(first_record(t), kErrEmptyTable);
    close_table(t);
    // Creating over one of the engine's own tables replaces it with fields, key and indexes. The
    // old descriptor r.x01 has to go too, as the new table has no index it could belong to.
    make("r", {"X:A3", "Y:S"});
    EXPECT_FALSE(fs::exists(path("r.x01")));
    t = open("r");
    // The key count starts at 1, so the 0 expected below must have been written.
    int n = 0, k = 1;
    field_count(t, &n);
    key_field_count(t, &k);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(k, 0);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// The print log's create-or-rebuild sequence, as its library runs it: ids of
// the variables table asked for first, indexes dropped with results
// ignored, created, protected, keyed and indexed; later a lost descriptor
// fails the open and the same sequence repairs it.
TEST_F(EngineTest, PrintLogCreateAndRebuildSequence) {
    const std::string log = path("RUNLOG"), var = path("VARLOG");
    const char* password = "(k)Wxdicpqb";
    // Submitted before the tables exist, because the sequence protects each table right after
    // creating it and then adds indexes, which needs the password.
    ASSERT_EQ(submit_password(password), 0);
    FieldHandle so[] = {1, 3}, st[] = {1, 4};
    int so_id = 0, st_id = 0;
    ASSERT_EQ(map_composite_index(var.c_str(), 2, so, "SOVariables", 0, &so_id), 0);
    ASSERT_EQ(map_composite_index(var.c_str(), 2, st, "SOType", 0, &st_id), 0);

    // With create set it builds the table from nothing; without, it keeps table and records and
    // renews the key and indexes. It returns the first code that is not 0.
    auto rebuild_log = [&](bool create) {
        // The results are ignored on purpose: on the first run there is no table to drop from, and
        // in a repair some descriptors are already missing.
        for (int id : {0, 3, 4, 5, 6})
            drop_index(log.c_str(), id);
        if (create) {
            const char* names[] = {"Datum", "Ura", "User", "Label name", "Quantity", "Id"};
            const char* types[] = {"D", "A8", "A20", "A80", "N", "N"};
            if (int rc = create_table(log.c_str(), 6, names, types)) return rc;
            if (int rc = protect_table(log.c_str(), password)) return rc;
        }
        FieldHandle key[] = {1, 2};
        // The key goes on before the secondary indexes and covers the first two fields, Datum and
        // Ura.
        if (int rc = add_index(log.c_str(), 2, key, kIndexPrimary)) return rc;
        for (FieldHandle f : {3, 4, 5, 6})
            if (int rc = add_index(log.c_str(), 1, &f, kIndexSecondaryMaintained)) return rc;
        return 0;
    };
    auto rebuild_var = [&](bool create) {
        for (int id : {0, so_id, st_id})
            drop_index(var.c_str(), id);
        if (create) {
            const char* names[] = {"Id", "Subid", "Var_name", "Type", "Curr_value", "Flag", "Step", "Quantity"};
            const char* types[] = {"N", "N", "A13", "S", "A30", "S", "S", "N"};
            if (int rc = create_table(var.c_str(), 8, names, types)) return rc;
            if (int rc = protect_table(var.c_str(), password)) return rc;
        }
        FieldHandle key[] = {1, 2};
        if (int rc = add_index(var.c_str(), 2, key, kIndexPrimary)) return rc;
        // The composite ids mapped at the start of the test are passed where a single-field index
        // would have its field number.
        for (int id : {so_id, st_id}) {
            FieldHandle f = static_cast<FieldHandle>(id);
            if (int rc = add_index(var.c_str(), 1, &f, kIndexSecondaryMaintained)) return rc;
        }
        return 0;
    };

    int exists = 1;
    ASSERT_EQ(table_exists(log.c_str(), &exists), 0);
    ASSERT_EQ(exists, 0);
    ASSERT_EQ(rebuild_log(true), 0);
    ASSERT_EQ(rebuild_var(true), 0);
    for (const char* f : {"RUNLOG.x03", "RUNLOG.x04", "RUNLOG.x05", "RUNLOG.x06"})
        EXPECT_TRUE(fs::exists(path(f))) << f;
    TableHandle t = 0;
    ASSERT_EQ(open_table(log.c_str(), &t, 6, 1), 0);  // on the "Id" index
    close_table(t);
    ASSERT_EQ(open_table(var.c_str(), &t, so_id, 0), 0);
    close_table(t);

    // Two descriptors are lost, but the open below reports a single code; the rebuild has to
    // restore both before the table opens again.
    fs::remove(path("RUNLOG.x04"));
    fs::remove(path("RUNLOG.x06"));
    EXPECT_EQ(open_table(log.c_str(), &t, 6, 1), kErrIndexNotFound);
    ASSERT_EQ(table_exists(log.c_str(), &exists), 0);
    ASSERT_EQ(exists, 1);
    // No create this time. Dropping clears what the table still records about the lost indexes,
    // and adding them again writes new descriptors.
    ASSERT_EQ(rebuild_log(false), 0);
    EXPECT_EQ(open_table(log.c_str(), &t, 6, 1), 0);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Damaged files, many at random: every answer is a code, nothing crashes,
// and what is read is within its limits.
TEST_F(EngineTest, RandomlyDamagedFilesNeverCrash) {
    if (server()) GTEST_SKIP() << "damaged files: the server keeps no table files";
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // A sound descriptor as the starting point: id 257 belongs to the extension xg1 used below,
    // and the index covers fields 1 and 3.
    const std::string good = "tarvello index descriptor 1\nid 257\nname SOVariables\nfields 1 3\n";
    for (int i = 0; i < 400; ++i) {
        std::string d = good;
        // Changes one to four bytes. A random byte may equal the old one or fall where it does no
        // harm, for example in the name, so kOk is a valid answer as well.
        for (int k = 1 + static_cast<int>(rng() % 4); k > 0; --k)
            d[rng() % d.size()] = static_cast<char>(rng());
        std::ofstream(path("d.xg1"), std::ios::binary) << d;
        char name[kNameBufferSize];
        int count = 0, case_flag = 0, id = 0;
        FieldHandle fields[kMaxKeyFields];
        int rc = describe_index_file(path("d.xg1").c_str(), name, &count, &case_flag, fields, &id);
        ASSERT_TRUE(rc == kOk || rc == kErrIndexCorrupted) << rc;
        if (rc == kOk) {
            EXPECT_TRUE(count >= 1 && count <= kMaxKeyFields);
            // A length below the buffer size means the name was terminated inside the buffer.
            EXPECT_LT(std::strlen(name), static_cast<size_t>(kNameBufferSize));
        }
    }

    make("src", {"Id:N", "Name:A20", "Day:D"}, 1);
    add_secondary_index("src", 2);
    {
        TableHandle t = open("src");
        RecordHandle r = buffer(t);
        for (int i = 0; i < 300; ++i) {
            put_double(r, 1, i);
            // Since 101 is prime, i * 37 % 101 runs through all values from 0 to 100 in scattered
            // order: n0, n37, n74, n10 and so on. With 300 records each name occurs two or three
            // times, so the index holds duplicates.
            put_text(r, 2, ("n" + std::to_string(i * 37 % 101)).c_str());
            insert_record(t, r);
        }
        close_table(t);
    }
    std::ifstream in(path("src.db"), std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(image.empty());
    for (int i = 0; i < 40; ++i) {
        std::string bad = image;
        for (int k = 0; k < 20; ++k)
            bad[rng() % bad.size()] = static_cast<char>(rng());
        const std::string name = "bad" + std::to_string(i);
        std::ofstream(path(name + ".db"), std::ios::binary) << bad;
        // The descriptor is copied undamaged, because a missing one would fail the open before the
        // damaged pages are read.
        fs::copy_file(path("src.x02"), path(name + ".x02"));
        // Walks the table once in primary key order and once by the secondary index, since the
        // damage may have hit the pages of either.
        for (int index : {0, 2}) {
            TableHandle t = 0;
            if (open_table(path(name).c_str(), &t, index, 0) != kOk) continue;
            RecordHandle r = buffer(t), probe = buffer(t);
            int steps = 0;
            // The source has 300 records, so the limit of 1000 is reached only when damage makes
            // the walk run on.
            for (int rc = first_record(t); rc == kOk && steps < 1000; rc = next_record(t), ++steps)
                read_record(t, r);
            put_text(probe, 2, "n5");
            // From here on the results are ignored: search, position, move and insert may fail in
            // any way, as long as they return.
            find_field(t, probe, 2, kFindNearest);
            std::int32_t n = 0;
            current_record_number(t, &n);
            last_record(t);
            insert_record(t, probe);
            close_table(t);
        }
    }
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// Relative table names that read like SQLite URIs are file names as well: a
// query in them neither switches locking off nor opens another file.
TEST_F(EngineTest, UriLikeTableNamesStayFileNames) {
    // The names have to be relative to begin with "file:", so the test works inside its own
    // directory and returns to the old one at the end; the working directory is shared by the
    // whole process.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    // Read as a URI, the first would open "t" without file locking, the second "u" read-only, so
    // that the insert fails, and the third "v", with the rest as a fragment. The open "x=" at the
    // end would take up an extension added behind the name.
    for (const std::string n : {"file:t?vfs=unix-none&x=", "file:u?mode=ro&x=", "file:v#frag"}) {
        const char* names[] = {"F"};
        const char* types[] = {"A5"};
        ASSERT_EQ(create_table(n.c_str(), 1, names, types), 0) << n;
        TableHandle t = 0;
        ASSERT_EQ(open_table(n.c_str(), &t, 0, 0), 0) << n;
        RecordHandle r = buffer(t);
        EXPECT_EQ(put_text(r, 1, "x"), 0);
        EXPECT_EQ(insert_record(t, r), 0) << n;
        EXPECT_EQ(close_table(t), 0);
        EXPECT_TRUE(stored(n)) << n;
    }
    // These are the files SQLite would have used had it taken the names as URIs.
    for (const char* other : {"t", "u", "v"})
        EXPECT_FALSE(fs::exists(path(other))) << other;
    fs::current_path(before);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

// A table of ours changed by another program into something that would
// change what the engine's statements do, or what a password check costs,
// is refused as corrupted and left as it is.
TEST_F(EngineTest, ForeignChangesToOurSchemaAreRefused) {
    if (server()) GTEST_SKIP() << "damaged files: the server keeps no table files";
    make("base", {"Name:A5", "Qty:N"}, 1);
    // The table is read once into memory, and each case below starts from a fresh copy, so no
    // change carries over into the next.
    const std::string image = [&] {
        std::ifstream in(path("base.db"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }();
    // Well-formed as an Argon2 string, but with 5000 passes, so checking a password against it
    // would take the cost set by the file and not by the engine.
    const std::string slow_hash =
        "$argon2id$v=19$m=8,t=5000,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
        "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    struct Case {
        const char* what;
        // Most cases replace or extend tv_data while leaving names the engine's statements would
        // still accept, so the refusal has to come from comparing the schema, not from a failing
        // statement.
        std::string sql;
    } cases[] = {
        {"trigger", "CREATE TRIGGER wipe AFTER INSERT ON tv_data BEGIN DELETE FROM tv_data; END"},
        {"view", "DROP TABLE tv_data; CREATE VIEW tv_data AS SELECT 1 AS rid, 'a' AS c1, 2.0 AS c2"},
        {"rid not the key", "DROP TABLE tv_data; CREATE TABLE tv_data(rid INTEGER, c1 TEXT, c2 REAL)"},
        {"column type", "DROP TABLE tv_data; CREATE TABLE tv_data(rid INTEGER PRIMARY KEY, c1 TEXT, c2 TEXT)"},
        {"extra column", "ALTER TABLE tv_data ADD COLUMN c3 TEXT"},
        {"costly hash", "UPDATE tv_meta SET v = '" + slow_hash + "' WHERE k = 'password'"},
        {"no hash", "UPDATE tv_meta SET v = 'plain' WHERE k = 'password'"},
    };
    ASSERT_EQ(submit_password("guess"), 0);  // so that a stored hash is checked
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SQLite would apply a write-ahead log left by the previous case to the new copy, so the
        // side files go before the image is written.
        for (const char* f : {"t.db-wal", "t.db-shm"})
            fs::remove(path(f));
        std::ofstream(path("t.db"), std::ios::binary | std::ios::trunc) << image;
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path("t.db").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
        TableHandle t = 7;
        EXPECT_EQ(open_table(path("t").c_str(), &t, 0, 0), kErrTableCorrupted);
        if (t) close_table(t);
        int p = 0;
        // Asking for protection reads no records, yet it must refuse the file as well and not
        // answer from a table that has been changed.
        EXPECT_EQ(is_protected(path("t").c_str(), &p), kErrTableCorrupted);
    }
}

}  // namespace
}  // namespace enginetest
