// TZajem over dBASE data files: open, navigation, fields and searches,
// against files built here byte by byte, files written by python3-dbf and
// the real files of the samples.
#include "dbf_bytes.h"
#include "fixture.h"

#include <tarvello/recsrc/zajem.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

using namespace recsrc_test;

namespace {

// Table layout shared by many of the tests below. The widths add up to 20 + 3 + 8 + 1 = 32 bytes,
// and the four descriptors of 32 bytes each end at 32 + 4 * 32 = 160, the offset at which some
// damaged files are cut. Changing a field here means changing person() and those offsets too.
const std::vector<FieldSpec> kPeople = {{"NAME", 'C', 20}, {"AGE", 'N', 3}, {"BORN", 'D', 8}, {"OK", 'L', 1}};

// Builds the field bytes of one kPeople row, without a deletion flag. The name is padded or cut to
// 20 characters, and the age is set to the right, so "30" becomes " 30". The age may have at most
// 3 characters: a longer one wraps the unsigned subtraction and the string constructor throws.
// born and ok are appended as given, so empty ones leave the row shorter than 32 bytes.
std::string person(const std::string& name, const std::string& age, const std::string& born, const std::string& ok) {
    std::string r = name;
    r.resize(20, ' ');
    std::string a = std::string(3 - age.size(), ' ') + age;
    return r + a + born + ok;
}

// Returns the value, or the result code in angle brackets such as "<-1>", so one string comparison
// checks both the success and the text. size is the whole buffer including the terminating zero: a
// field 20 wide needs 21.
std::string field(TZajem& z, const char* name, int size = 256) {
    std::vector<char> out(static_cast<std::size_t>(size), 'x');
    int r = z.Get_Rec_Field(name, size, out.data(), -1);
    return r == 0 ? std::string(out.data()) : "<" + std::to_string(r) + ">";
}

// The current record's field values by number.
std::vector<std::string> record_values(TZajem& z) {
    // The value of field f lands at index f - 1. Each number is first turned into a name, because
    // Get_Rec_Field looks fields up by name; a field that cannot be read contributes its code in
    // angle brackets, so the positions of the later ones do not shift.
    std::vector<std::string> values;
    for (int f = 1; f <= z.FieldCount; ++f) {
        char name[16] = {};
        EXPECT_EQ(z.FieldName(f, sizeof name, name), 0);
        values.push_back(field(z, name));
    }
    return values;
}

// The entries of the index from the current one to its end (at most
// limit): their key texts (Get_Key_Value of field) and record numbers;
// each runs at every entry.
struct IndexWalk {
    // keys[i] and records[i] belong to the same index entry; the tests use a position found in one
    // list to look up the other.
    std::vector<std::string> keys;
    std::vector<long> records;
};
// Reads the current entry before the first move, so the cursor must already stand on one, as it
// does after opening with an index. The limit bounds the walk if the index never reports its end.
// After a complete walk the cursor is past the last entry, and a caller has to search or go to the
// first record before it reads keys again.
IndexWalk walk_index(TZajem& z, const char* field, const std::function<void()>& each = {}, std::size_t limit = 20000) {
    IndexWalk walk;
    do {
        char key[128] = {};
        EXPECT_EQ(z.Get_Key_Value(field, key, sizeof key), 0);
        walk.keys.push_back(key);
        walk.records.push_back(z.GetRecNum());
        // The default is an empty std::function, and calling that would throw. The callback runs
        // after the entry has been stored, so it cannot change this entry, but a callback that
        // moved the cursor would change which one comes next.
        if (each) each();
    } while (z.Get_Next_Rec() == 0 && walk.keys.size() <= limit);
    return walk;
}

}  // namespace

// Each case damages one well formed table with a single record. Some damage is refused by
// Open_File already; other damage shows up when the first record is read, and the two expected
// results keep these apart.
TEST(DbfOpen, BadFilesGiveTheirCodes) {
    TempDir dir;
    const std::string good = make_dbf(kPeople, {person("Ann", "30", "19900305", "T")});
    struct Case {
        const char* what;
        std::string bytes;
        int open;        // Open_File's result
        int first_read;  // Get_Rec_Field("NAME") after a successful open
    };
    // Works on a copy, so each case starts from the intact table and carries just its own damage.
    auto with = [&](auto change) {
        std::string s = good;
        change(s);
        return s;
    };
    // The changes aim at the little-endian numbers of the header: the record count at offset 4,
    // the header length at 8 and the record length at 10. A count of 3 with one stored record
    // still opens and reads record 1. A header length of 40 also opens, but then the first record
    // would begin inside the first field descriptor, so "Ann" is not found.
    const Case cases[] = {
        {"well formed", good, 0, 0},
        {"version 0x01", with([](std::string& s) { s[0] = 0x01; }), ErrBadDbfVersion, 0},
        {"empty file", "", ErrDbf, 0},
        {"header cut", good.substr(0, 20), ErrDbf, 0},
        {"ends behind the descriptors, no 0x0D", good.substr(0, 32 + 4 * 32), ErrDbf, 0},
        {"header length beyond the file", with([](std::string& s) {
             // 0xFFF0 is 65520, while the file is cut to 160 bytes, so the header claims to end
             // far behind the file.
             put_le(s, 8, 0xFFF0, 2);
             s.resize(32 + 4 * 32);
         }),
         ErrDbf, 0},
        {"header length 0xFFFF", with([](std::string& s) { put_le(s, 8, 0xFFFF, 2); }), ErrDbf, 0},
        {"record length shorter than its fields", with([](std::string& s) { put_le(s, 10, 10, 2); }), ErrDbf, 0},
        {"record length 0", with([](std::string& s) { put_le(s, 10, 0, 2); }), ErrDbf, 0},
        {"more records than the file holds", with([](std::string& s) { put_le(s, 4, 3, 4); }), 0, 0},
        {"record cut short", good.substr(0, good.size() - 5), 0, ErrDbf},
        {"header length below the descriptors", with([](std::string& s) { put_le(s, 8, 40, 2); }), 0, ErrDbf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.file("bad.dbf");
        write_bytes(path, c.bytes);
        TZajem z(KindDbfNdx, nullptr);
        EXPECT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), c.open);
        if (c.open == ErrBadDbfVersion) {  // stays open until Close_File
            EXPECT_NE(z.Handle, 0);
        }
        if (c.open == 0) {
            // Anything other than "Ann" counts as ErrDbf here, whether the read returned a code or
            // a wrong text. With the header length moved to 40, either one would be a correct
            // outcome.
            EXPECT_EQ(field(z, "NAME") == "Ann" ? 0 : ErrDbf, c.first_read) << field(z, "NAME");
            // The results are ignored on purpose: several of these records do not exist, and what
            // matters is that the calls stay inside their memory. Going up to 3 also covers the
            // case whose header claims three records.
            for (int n = 1; n <= 3; ++n) {  // every record and field: no read outside the buffer
                z.Get_N_Rec(n);
                char out[64];
                for (int f = 1; f <= z.FieldCount; ++f) {
                    char name[16];
                    z.FieldName(f, sizeof name, name);
                    z.Get_Rec_Field(name, sizeof out, out, -1);
                }
            }
        }
        // Close_File has to succeed after a refused open as well, and must leave Handle at 0 in
        // every case.
        EXPECT_EQ(z.Close_File(0), 0);
        EXPECT_EQ(z.Handle, 0);
    }
}

// A refused second open leaves the first table readable, yet Name already holds the path of the
// second. Name therefore does not tell which file the records come from until Close_File and a new
// open have succeeded.
TEST(DbfOpen, SecondOpenFailsUntilClosed) {
    TempDir dir;
    std::string a = dir.file("a.dbf"), b = dir.file("b.dbf");
    write_bytes(a, make_dbf(kPeople, {person("Ann", "1", "", "")}));
    write_bytes(b, make_dbf(kPeople, {person("Bob", "1", "", "")}));
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(a.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(z.Open_File(b.c_str(), nullptr, 0, 0, nullptr, 0), ErrDbf);
    EXPECT_STREQ(z.Name, b.c_str());
    EXPECT_EQ(field(z, "NAME"), "Ann");
    z.Close_File(0);
    ASSERT_EQ(z.Open_File(b.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(field(z, "NAME"), "Bob");
    z.Close_File(0);
}

TEST(DbfOpen, ReadOnlyFilesAndCaseOfNames) {
    TempDir dir;
    std::string path = dir.file("CUST.DBF");
    // The table must be written before the modes change. The directory loses its write permission
    // along with the file, so nothing can be created beside the table either, and it gets the
    // permission back at the end because deleting the files inside needs it.
    write_bytes(path, make_dbf(kPeople, {person("Ann", "1", "", "")}));
    ::chmod(path.c_str(), 0444);
    ::chmod(dir.path().c_str(), 0555);
    TZajem z(KindDbfMdx, nullptr);
    // Another case of the last component finds the file; a file that cannot
    // be opened for writing is read all the same (as root the mode does not
    // stop writing, and the open succeeds either way).
    ASSERT_EQ(z.Open_File(dir.file("cust.dbf").c_str(), nullptr, 0, 0, nullptr, 0), 0);
    EXPECT_EQ(field(z, "NAME"), "Ann");
    z.Close_File(0);
    ::chmod(dir.path().c_str(), 0755);
}

// The same data file is opened first without and then with its .MDX beside it. For this kind the
// index argument is the name of a tag, not a path, and the index file is found from the name of
// the data file.
TEST(DbfOpen, ProductionIndexOfKind2) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    fs::create_directories(dir.path() / "v1.2");
    const std::string data = (dir.path() / "v1.2" / "TEST.DBF").string();
    fs::copy_file(samples_dir() / "mdx" / "TEST.DBF", data);
    {
        TZajem z(KindDbfMdx, nullptr);  // no .mdx, no index name: opens without an index
        EXPECT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, nullptr, 0), 0);
        // A missing production index is no error as long as no tag is asked for; the table is then
        // read in record order.
        EXPECT_EQ(z.Index, nullptr);
        z.Close_File(0);
        EXPECT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, "TEST1", 0), ErrDbf);  // tag without .mdx
        z.Close_File(0);
    }
    // The index name comes from the last component (not from the dot of
    // "v1.2"), and an upper-case TEST.MDX is found for the derived TEST.mdx.
    fs::copy_file(samples_dir() / "mdx" / "TEST.MDX", dir.path() / "v1.2" / "TEST.MDX");
    TZajem z(KindDbfMdx, nullptr);
    ASSERT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, "TEST1", 0), 0);
    EXPECT_NE(z.Tag, nullptr);
    z.Close_File(0);
    // The index file is there now, so this failure comes from the tag name alone.
    EXPECT_EQ(z.Open_File(data.c_str(), nullptr, 0, 0, "NOSUCH", 0), ErrDbf);
    z.Close_File(0);
}

// Checks where the record number stands after moves at both ends, first in a table without records
// and then in one with five.
TEST(DbfNavigation, RecordOrderEdges) {
    TempDir dir;
    std::string empty = dir.file("empty.dbf"), five = dir.file("five.dbf");
    write_bytes(empty, make_dbf(kPeople, {}));
    std::vector<std::string> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back(person("P" + std::to_string(i), "", "", ""));
    write_bytes(five, make_dbf(kPeople, rows));

    TZajem e(KindDbfNtx, nullptr);
    ASSERT_EQ(e.Open_File(empty.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    // A newly opened table stands at record 1 even when it holds none, so a number of 1 does not
    // prove that there is a record to read.
    EXPECT_EQ(e.GetRecNum(), 1);
    EXPECT_EQ(e.Get_First_Rec(), 0);
    EXPECT_EQ(e.GetRecNum(), 1);
    EXPECT_EQ(e.Get_Last_Rec(), 0);
    // Going to the last record sets the number to the record count, which is 0 here. That 0 is
    // also why the following Get_N_Rec(0) succeeds: it asks for the number that is already
    // current.
    EXPECT_EQ(e.GetRecNum(), 0);
    EXPECT_EQ(e.Get_N_Rec(0), 0);  // the current number, even 0
    EXPECT_EQ(e.Get_Next_Rec(), ErrDbf);
    EXPECT_EQ(field(e, "NAME"), "<-1>");
    e.Close_File(0);

    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(five.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    struct Step {
        int (TZajem::*move)();
        int result;
        long recno;
    };
    // The steps depend on each other, as each starts where the one before stopped: 5, 5 again
    // after the failed step, 4, 1, 1 again, 2. A move past either end returns ErrDbf and keeps the
    // record number.
    const Step steps[] = {
        {&TZajem::Get_Last_Rec, 0, 5},  {&TZajem::Get_Next_Rec, ErrDbf, 5}, {&TZajem::Get_Prev_Rec, 0, 4},
        {&TZajem::Get_First_Rec, 0, 1}, {&TZajem::Get_Prev_Rec, ErrDbf, 1}, {&TZajem::Get_Next_Rec, 0, 2},
    };
    for (const Step& s : steps) {
        EXPECT_EQ((z.*s.move)(), s.result);
        EXPECT_EQ(z.GetRecNum(), s.recno);
    }
    // Here the current record is 2, so 0 is an ordinary number outside 1 to 5 and is refused,
    // unlike in the empty table above. Both refusals leave record 2 current.
    EXPECT_EQ(z.Get_N_Rec(0), ErrDbf);
    EXPECT_EQ(z.Get_N_Rec(6), ErrDbf);
    EXPECT_EQ(z.GetRecNum(), 2);
    EXPECT_EQ(z.Get_N_Rec(5), 0);
    EXPECT_EQ(field(z, "name"), "P5");  // the last record, no end marker behind it
    z.Close_File(0);
}

TEST(DbfFields, TypesNamesWidthsAndCutting) {
    TempDir dir;
    std::string path = dir.file("f.dbf");
    std::vector<FieldSpec> fields = {
        {"NAME", 'C', 20}, {"PRICE", 'N', 8, 2}, {"NOTE", 'M', 10}, {"LONGTEXT", 'C', 200}, {"FLAG", 'L', 1}};
    // The parts fill the widths exactly: 5 + 15 = 20 for NAME, 8 for PRICE, 10 for the memo's
    // block number, 199 + 1 = 200 for LONGTEXT and 1 for FLAG. The "!" at the end of LONGTEXT
    // makes a lost last character visible.
    std::string rec =
        std::string("  Ann") + std::string(15, ' ') + "   12.50" + "         1" + std::string(199, 'z') + "!" + "T";
    write_bytes(path, make_dbf(fields, {rec}));
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    // The buffer is measured against the field's width and not against the text: "Ann" takes 4
    // bytes with its zero, yet NAME, 20 wide, needs 21, and a buffer of 20 is refused.
    EXPECT_EQ(field(z, "NAME", 21), "Ann");
    EXPECT_EQ(field(z, "NAME", 20), "<-1>");
    EXPECT_EQ(field(z, "name"), "Ann");
    EXPECT_EQ(field(z, "LONGTEXT", 201), std::string(199, 'z') + "!");
    EXPECT_EQ(field(z, "NOSUCH"), "<-1>");
    EXPECT_EQ(z.FieldHandle("NAME"), 1);
    // FieldHandle compares names exactly and answers -2 for an unknown one, while Get_Rec_Field
    // above finds "name" as well.
    EXPECT_EQ(z.FieldHandle("name"), -2);

    char out[64];
    // FieldType writes the type letter and the width, and cuts them to the buffer: "C20" in 3
    // bytes becomes "C2". The decimals are left out, so PRICE gives "N8". FieldName below does not
    // cut: "PRICE" needs 6 bytes and fails with 5.
    EXPECT_EQ(z.FieldType(1, 3, out), 0);
    EXPECT_STREQ(out, "C2");
    EXPECT_EQ(z.FieldType(2, 10, out), 0);
    EXPECT_STREQ(out, "N8");
    EXPECT_EQ(z.FieldType(1, 1, out), ErrDbf);
    EXPECT_EQ(z.FieldType(6, 10, out), ErrDbf);
    EXPECT_EQ(z.FieldName(2, 6, out), 0);
    EXPECT_EQ(z.FieldName(2, 5, out), ErrDbf);

    int widths[8] = {};
    // The list closes up over the memo, so LONGTEXT, the fourth field, is at index 2.
    // Get_Field_Data instead keeps an empty column for the memo, which is why two tabs follow
    // PRICE below. Indexes into the two results therefore do not match behind a memo field.
    EXPECT_EQ(z.Get_Field_Lens(widths, 8), 4);  // the memo is left out
    EXPECT_EQ(widths[0], 20);
    EXPECT_EQ(widths[1], 11);  // 8 + 2 decimals + 1
    EXPECT_EQ(widths[2], 200);
    EXPECT_EQ(widths[3], 4);  // the name is longer than the field
    EXPECT_EQ(z.Get_Field_Lens(widths, 2), 2);

    char line[512];
    EXPECT_EQ(z.Get_Field_Data(line, sizeof line, 1), 0);
    EXPECT_STREQ(line, "NAME\tPRICE\t\tLONGTEXT\tFLAG");
    EXPECT_EQ(z.Get_Field_Data(line, sizeof line, 0), 0);
    EXPECT_EQ(std::string(line), "Ann\t12.50\t\t" + std::string(199, 'z') + "!\tT");
    // A field as long as the room left is left out; the line stays terminated.
    EXPECT_EQ(z.Get_Field_Data(line, 12, 0), 0);
    // NAME is dropped although "Ann" would fit, because its width of 20 is weighed against the 12
    // bytes. PRICE with 8 still fits, LONGTEXT with 200 does not, and FLAG does. The tabs remain
    // for dropped fields, so the columns keep their places.
    EXPECT_STREQ(line, "\t12.50\t\t\tT");
    EXPECT_EQ(z.Get_Field_Data(line, 4, 1), 0);
    // Names, unlike values, are cut in the middle: 4 bytes hold "NAM" and the zero.
    EXPECT_STREQ(line, "NAM");
    EXPECT_EQ(z.Change_Field("NAME", "Bob", 0), ErrKindUnsupported);
    EXPECT_EQ(z.Add_Rec(), ErrKindUnsupported);
    z.Close_File(0);
}

TEST(DbfFields, TextResultsStayInsideTheirBuffers) {
    TempDir dir;
    write_bytes(dir.file("p.dbf"), make_dbf(kPeople, {person("  Ann", "42", "19840229", "T")}));
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(dir.file("p.dbf").c_str(), nullptr, 0, 0, nullptr, 0), 0);
    // Each entry wraps one call as (buffer, size), which hides that the methods take the two in
    // different orders: FieldName and FieldType want the size first, Get_Field_Data the buffer.
    expect_text_stays_inside({
        {"FieldName", [&](char* o, int n) { return z.FieldName(1, n, o); }},
        {"FieldType", [&](char* o, int n) { return z.FieldType(1, n, o); }},
        {"Get_Rec_Field", [&](char* o, int n) { return z.Get_Rec_Field("AGE", n, o, -1); }},
        {"Get_Field_Data names", [&](char* o, int n) { return z.Get_Field_Data(o, n, 1); }},
        {"Get_Field_Data values", [&](char* o, int n) { return z.Get_Field_Data(o, n, 0); }},
    });
    z.Close_File(0);
}

// With a kind that TZajem does not know, even Close_File and GetRecNum return the code, so the
// result of GetRecNum is not a record number here. KeyValueMatches is the exception and answers 0,
// no match.
TEST(DbfFields, UnknownKindAnswers1000) {
    TZajem z(7, nullptr);
    char out[32];
    long recNos[4];
    int id = 0;
    char value[] = "x";
    EXPECT_EQ(z.Open_File("x", nullptr, 0, 0, nullptr, 0), ErrKindUnsupported);
    EXPECT_EQ(z.Close_File(0), ErrKindUnsupported);
    EXPECT_EQ(z.Get_First_Rec(), ErrKindUnsupported);
    EXPECT_EQ(z.Get_Next_Rec(), ErrKindUnsupported);
    EXPECT_EQ(z.Get_N_Rec(1), ErrKindUnsupported);
    EXPECT_EQ(z.GetRecNum(), ErrKindUnsupported);
    EXPECT_EQ(z.FieldType(1, 10, out), ErrKindUnsupported);
    EXPECT_EQ(z.Get_Rec_Field("A", 10, out, -1), ErrKindUnsupported);
    EXPECT_EQ(z.Search_Rec("A", "x"), ErrKindUnsupported);
    EXPECT_EQ(z.Search_Rec_Part("A", value), ErrKindUnsupported);
    EXPECT_EQ(z.ExtSearch_Rec("A", "x", recNos, 4, nullptr, 0, 0), ErrKindUnsupported);
    EXPECT_EQ(z.KeyValueMatches("A", "x"), 0);
    EXPECT_EQ(z.HasPrimaryIndex(), ErrKindUnsupported);
    EXPECT_EQ(z.Change_Field("A", "x", 0), ErrKindUnsupported);
    EXPECT_EQ(z.Select_Field("x", 10, out), ErrKindUnsupported);
    EXPECT_EQ(z.Select_Index("x", 10, out, id, 0, nullptr), ErrKindUnsupported);
}

// ---- searching through the index ----------------------------------------

namespace {

// A copy of the customer sample with its two NTX indexes.
struct CustomerFiles {
    TempDir dir;
    std::string data, by_name, by_number;
    // Copies the samples so that the tests work on their own files. copy_file throws when a source
    // is missing, so a test must call RECSRC_SKIP_WITHOUT_SAMPLES before it creates this object.
    CustomerFiles() {
        for (const char* f : {"Customer.dbf", "Custname.ntx", "Custnum.ntx"})
            fs::copy_file(samples_dir() / "ntx" / f, dir.path() / f);
        data = dir.file("Customer.dbf");
        by_name = dir.file("Custname.ntx");
        by_number = dir.file("Custnum.ntx");
    }
};

}  // namespace

TEST(DbfSearch, ThroughTheIndex) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    CustomerFiles files;
    TZajem plain(KindDbfNtx, nullptr);
    ASSERT_EQ(plain.Open_File(files.data.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    // An array and not a literal, because the partial searches take a writable pointer and
    // ExtSearch_Rec_Part really writes to it: the "*" is an empty string after the first
    // successful list below.
    char star[] = "*";
    long recNos[200];
    EXPECT_EQ(plain.Search_Rec("LASTNAME", "A"), ErrKindUnsupported);
    EXPECT_EQ(plain.Search_Rec_Part("LASTNAME", star), ErrKindUnsupported);
    EXPECT_EQ(plain.ExtSearch_Rec("LASTNAME", "A", recNos, 10, nullptr, 0, 0), ErrKindUnsupported);
    EXPECT_EQ(plain.Get_Key_Value("LASTNAME", star, 2), ErrKindUnsupported);
    plain.Close_File(0);

    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(files.data.c_str(), nullptr, 0, 0, files.by_name.c_str(), 0), 0);
    // Walk the index: the keys come in order; collect each record's key.
    const auto [keys, records] = walk_index(z, "LASTNAME");
    EXPECT_EQ(z.GetRecNum(), 20);  // past the end: the record count
    ASSERT_EQ(keys.size(), 20u);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    const std::string first = keys[0], second = keys[1];
    const std::string prefix = first.substr(0, 3);

    EXPECT_EQ(z.Search_Rec("LASTNAME", first.c_str()), 0);  // the key text exactly
    EXPECT_EQ(z.GetRecNum(), records[0]);
    EXPECT_EQ(z.Search_Rec("LASTNAME", prefix.c_str()), ErrDbf);  // only a prefix of the key
    std::vector<char> part(prefix.begin(), prefix.end());
    part.push_back(0);
    EXPECT_EQ(z.Search_Rec_Part("LASTNAME", part.data()), 0);
    EXPECT_EQ(z.GetRecNum(), records[0]);
    // Puts a known record under the failed search that follows, to show that a search without a
    // match leaves the record number alone.
    z.Get_N_Rec(records[5]);
    EXPECT_EQ(z.Search_Rec("LASTNAME", "~~~"), ErrDbf);
    EXPECT_EQ(z.GetRecNum(), records[5]);

    // Lists: "*" matches everything from the start of the index, up to maxCount.
    std::vector<std::string> key_texts(25, std::string(31, '\0'));
    // These pointers lead into the strings of key_texts, which must not be resized while they are
    // in use. Each string has 31 bytes, enough for the 30 key characters asked for below and a
    // zero.
    std::vector<char*> key_ptrs;
    for (std::string& k : key_texts)
        key_ptrs.push_back(k.data());
    EXPECT_EQ(z.ExtSearch_Rec_Part("LASTNAME", star, recNos, 5, key_ptrs.data(), 30, 0), 6);  // 5 + 1: maybe more
    EXPECT_STREQ(star, "");
    EXPECT_EQ(recNos[0], records[0]);
    EXPECT_EQ(recNos[4], records[4]);
    EXPECT_EQ(std::string(key_ptrs[4]), keys[4].substr(0, 30));
    // star is empty by now, and an empty prefix matches every key just as "*" does. With room for
    // 100 the result is the exact count of 20, not the limit plus one.
    EXPECT_EQ(z.ExtSearch_Rec_Part("LASTNAME", star, recNos, 100, nullptr, 0, 0), 20);
    EXPECT_EQ(z.ExtSearch_Rec("LASTNAME", first.c_str(), recNos, 100, nullptr, 0, 0),
              static_cast<int>(std::count(keys.begin(), keys.end(), first)));
    EXPECT_EQ(z.ExtSearch_Rec("LASTNAME", prefix.c_str(), recNos, 100, nullptr, 0, 0), -1);
    EXPECT_EQ(z.HasPrimaryIndex(), 0);
    (void)second;
    z.Close_File(0);
}

TEST(DbfSearch, EveryIndexKind) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    // The same searches through an NDX file, an NTX file and an MDX tag of
    // the samples; the expected answers come from a walk over the index.
    struct Case {
        int kind;
        const char* dir;
        const char* data;
        const char* index;  // file beside the data, or the tag
        const char* field;
    };
    const Case cases[] = {
        {KindDbfNdx, "ndx", "class.dbf", "classId.ndx", "CLASSID"},
        {KindDbfNtx, "ntx", "Customer.dbf", "Custnum.ntx", "CUSTNUM"},
        {KindDbfNtx, "ntx", "Customer.dbf", "Custname.ntx", "LASTNAME"},
        {KindDbfMdx, "mdx", "TEST.DBF", "TEST1", "TEST1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TempDir dir;
        fs::copy_file(samples_dir() / c.dir / c.data, dir.path() / c.data);
        std::string index = c.index;
        // For the MDX kind the index argument stays the tag name and the .MDX file only has to lie
        // beside the data; the other kinds need the full path of their index file.
        if (c.kind == KindDbfMdx) {
            fs::copy_file(samples_dir() / c.dir / "TEST.MDX", dir.path() / "TEST.MDX");
        } else {
            fs::copy_file(samples_dir() / c.dir / c.index, dir.path() / c.index);
            index = dir.file(c.index);
        }
        TZajem z(c.kind, nullptr);
        ASSERT_EQ(z.Open_File(dir.file(c.data).c_str(), nullptr, 0, 0, index.c_str(), 0), 0);
        const auto [keys, records] = walk_index(z, c.field);
        ASSERT_GE(keys.size(), 2u);
        // Puts together the low two bytes of the record count in the header, which is enough for
        // samples with fewer than 65536 records. For the 20 customers the bytes are 20 and 0,
        // giving 20 | 0 << 8 = 20.
        EXPECT_EQ(z.GetRecNum(), static_cast<long>(z.Header[4] | z.Header[5] << 8));  // past the end: the count
        // Before the first entry: -1 and record 1. Get_N_Rec leaves the
        // cursor where it is: the next step follows the index from there.
        ASSERT_EQ(z.Get_First_Rec(), 0);
        EXPECT_EQ(z.GetRecNum(), records[0]);
        EXPECT_EQ(z.Get_Prev_Rec(), ErrDbf);
        EXPECT_EQ(z.GetRecNum(), 1);
        ASSERT_EQ(z.Get_First_Rec(), 0);
        ASSERT_EQ(z.Get_N_Rec(records.back()), 0);
        ASSERT_EQ(z.Get_Next_Rec(), 0);
        EXPECT_EQ(z.GetRecNum(), records[1]);

        // The second key is used so that a search has to go beyond the first entry. It must be
        // longer than two characters, since the prefix is expected to fail as an exact key below.
        const std::string exact = keys[1], prefix = exact.substr(0, 2);
        const long with_prefix = std::count_if(
            keys.begin(), keys.end(), [&](const std::string& k) { return k.compare(0, prefix.size(), prefix) == 0; });
        const long equal = std::count(keys.begin(), keys.end(), exact);
        // The first entry with this prefix need not be the second one: if keys[0] begins with the
        // same two characters, the partial search has to stop there. The expected answers are
        // counted in the walked list, independently of the search code.
        const long first_with_prefix = records[static_cast<std::size_t>(
            std::find_if(keys.begin(), keys.end(),
                         [&](const std::string& k) { return k.compare(0, prefix.size(), prefix) == 0; }) -
            keys.begin())];

        EXPECT_EQ(z.Search_Rec(c.field, exact.c_str()), 0);
        EXPECT_EQ(z.GetRecNum(),
                  records[static_cast<std::size_t>(std::find(keys.begin(), keys.end(), exact) - keys.begin())]);
        EXPECT_EQ(z.Search_Rec(c.field, prefix.c_str()), ErrDbf);  // a prefix is not the key
        std::vector<char> part(prefix.begin(), prefix.end());
        part.push_back(0);
        EXPECT_EQ(z.Search_Rec_Part(c.field, part.data()), 0);
        EXPECT_EQ(z.GetRecNum(), first_with_prefix);
        // The key under the cursor, into buffers of every size: never more
        // than size bytes written; cut keys are not terminated.
        for (int size : {1, 2, static_cast<int>(exact.size()), static_cast<int>(exact.size()) + 1}) {
            ASSERT_EQ(z.Search_Rec(c.field, exact.c_str()), 0);
            // One byte more than the call is told about; it has to keep its '#'. With size equal
            // to the key length the key fills the buffer without a zero, so the comparison takes a
            // counted number of characters and does not rely on termination.
            std::vector<char> out(static_cast<std::size_t>(size) + 1, '#');
            EXPECT_EQ(z.Get_Key_Value(c.field, out.data(), size), 0);
            EXPECT_EQ(std::string(out.data(), static_cast<std::size_t>(std::min<int>(size, exact.size()))),
                      exact.substr(0, static_cast<std::size_t>(size)));
            EXPECT_EQ(out[static_cast<std::size_t>(size)], '#') << size;
        }

        long recNos[200] = {};
        // Searches with a copy, because ExtSearch_Rec_Part may write into the text it is given, as
        // it does with "*".
        std::vector<char> again(part);
        EXPECT_EQ(z.ExtSearch_Rec_Part(c.field, again.data(), recNos, 200, nullptr, 0, 0), with_prefix);
        // In a sorted index the keys with a common prefix are neighbours, so the expected list is
        // one unbroken run of the walk, beginning at the first match and with_prefix entries long.
        // That count must stay within the 200 places of recNos.
        EXPECT_EQ(
            std::vector<long>(recNos, recNos + with_prefix),
            std::vector<long>(
                records.begin() + (std::find(records.begin(), records.end(), first_with_prefix) - records.begin()),
                records.begin() + (std::find(records.begin(), records.end(), first_with_prefix) - records.begin()) +
                    with_prefix));
        EXPECT_EQ(z.ExtSearch_Rec(c.field, exact.c_str(), recNos, 200, nullptr, 0, 0), equal);
        EXPECT_EQ(z.ExtSearch_Rec(c.field, prefix.c_str(), recNos, 200, nullptr, 0, 0), -1);
        if (equal == 1) {  // one match with askIfMany: no selection dialog
            EXPECT_EQ(z.ExtSearch_Rec(c.field, exact.c_str(), recNos, 200, nullptr, 0, 1), 1);
        }

        // A value behind every key: not found, and no entry under the cursor.
        z.Get_N_Rec(records[0]);
        char behind[] = "~~~~";
        EXPECT_EQ(z.Search_Rec_Part(c.field, behind), ErrDbf);
        EXPECT_EQ(z.Search_Rec(c.field, behind), ErrDbf);
        EXPECT_EQ(z.GetRecNum(), records[0]);
        // The filler proves that Get_Key_Value really writes an empty key there and does not just
        // leave the buffer alone.
        char key[128] = "unchanged";
        EXPECT_EQ(z.Get_Key_Value(c.field, key, sizeof key), 0);
        EXPECT_STREQ(key, "");
        EXPECT_EQ(z.ExtSearch_Rec_Part(c.field, behind, recNos, 200, nullptr, 0, 0), -1);
        z.Close_File(0);
    }
}

TEST(DbfSearch, NoKeyBehindTheLastEntry) {
    // An NTX page keeps the bytes of a removed last entry in its free slot;
    // a search behind every key leaves the cursor there, and the key text
    // is then empty, not the removed key.
    TempDir dir;
    write_bytes(dir.file("D.DBF"), make_dbf({{"K", 'C', 4}}, {"AAAA", "BBBB", "CCCC"}));
    const std::string ntx = dir.file("D.NTX");
    ASSERT_EQ(NtxIndex::create(ntx.c_str(), 4, 0), 0);
    {
        NtxIndex index(ntx.c_str());
        ASSERT_TRUE(index.open_ok);
        // Adds "AAAA", "BBBB" and "CCCC" for records 1 to 3, the same values as in the table's K
        // field.
        for (long r = 1; r <= 3; ++r)
            ASSERT_EQ(index.add(StrText(std::string(4, char('A' + r - 1)).c_str()), r), 0);
        // Only the index entry goes; record 3 stays in the table. The index has to be closed
        // before TZajem opens the same file below.
        ASSERT_EQ(index.remove(StrText("CCCC"), 3), 0);
        index.close();
    }
    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(dir.file("D.DBF").c_str(), nullptr, 0, 0, ntx.c_str(), 0), 0);
    char behind[] = "ZZ";
    EXPECT_EQ(z.Search_Rec_Part("K", behind), ErrDbf);
    char key[16] = "unchanged";
    EXPECT_EQ(z.Get_Key_Value("K", key, sizeof key), 0);
    EXPECT_STREQ(key, "");
    z.Close_File(0);
}

// ---- files written by python3-dbf and the samples, against python3-dbf ---

namespace {

// Compares every record and field that python3-dbf reads with ours; our
// numbers, dates and logicals are the stored characters, so they are put in
// python's canonical form first.
void compare_with_python(const std::string& path, int kind = KindDbfNdx) {
    SCOPED_TRACE(path);
    // The first line is the record count and line r after it holds record r, its fields separated
    // by tabs. That is why the size less one must equal the count before any line is used.
    std::vector<std::string> expected = python_read(path);
    ASSERT_FALSE(expected.empty()) << "python3-dbf read nothing";
    TZajem z(kind, nullptr);
    ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    const long count = std::stol(expected[0]);
    ASSERT_EQ(static_cast<long>(expected.size()) - 1, count);
    long n = 0;
    if (count > 0) {
        ASSERT_EQ(z.Get_First_Rec(), 0);
    }
    for (long r = 1; r <= count; ++r) {
        ASSERT_EQ(z.GetRecNum(), r);
        std::vector<std::string> theirs = split_tabs(expected[static_cast<std::size_t>(r)]);
        std::vector<std::string> ours = record_values(z);
        if (theirs.size() == 1 && theirs[0].empty()) theirs.clear();  // python3-dbf saw no fields
        // Runs to the end of the shorter list. For a file in which python3-dbf sees no fields,
        // just the record count and the order of the record numbers are compared.
        for (std::size_t f = 0; f < theirs.size() && f < ours.size(); ++f) {
            char type[8];
            z.FieldType(static_cast<int>(f + 1), sizeof type, type);
            std::string mine = ours[f];
            if (theirs[f] == "<memo>") continue;
            if (type[0] == 'N' || type[0] == 'F') {
                // dBASE fills a numeric field with asterisks when the number does not fit, and
                // python3-dbf gives no value for it, so blanks and asterisks both match an empty
                // text. Other numbers are compared as doubles, because "12.50" and "12.5" are the
                // same value.
                if (theirs[f].empty()) {
                    EXPECT_TRUE(mine.empty() || mine.find_first_not_of('*') == std::string::npos) << mine;
                } else {
                    EXPECT_DOUBLE_EQ(std::stod(mine), std::stod(theirs[f])) << "record " << r << " field " << f;
                }
            } else if (type[0] == 'L') {
                // Blank and "?" both mean not set and become empty. The check for an empty text
                // must come first: strchr also finds the terminating zero, so an empty value would
                // otherwise count as true.
                std::string t = mine.empty() || mine == "?" ? "" : (std::strchr("TtYy", mine[0]) ? "T" : "F");
                EXPECT_EQ(t, theirs[f]) << "record " << r << " field " << f;
            } else {
                EXPECT_EQ(mine, theirs[f]) << "record " << r << " field " << f;
            }
        }
        ++n;
        // No step is taken after the last record, so that the check behind the loop can show that
        // this step fails.
        if (r < count) {
            ASSERT_EQ(z.Get_Next_Rec(), 0);
        }
    }
    EXPECT_EQ(n, count);
    if (count > 0) {
        EXPECT_EQ(z.Get_Next_Rec(), ErrDbf);
    }
    z.Close_File(0);
}

}  // namespace

TEST(DbfRealFiles, EverySampleReadsLikePython) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    // All of them are opened as KindDbfNdx, also those from the other directories: without an
    // index name the kind makes no difference to how the records read.
    for (const char* f : {"mdx/TEST.DBF", "mdx/test.dbf", "ndx/class.dbf", "ndx/test_ix.DBF", "ndx/testupdidx.dbf",
                          "ntx/Customer.dbf", "ntx/Orders.dbf", "ntx/TEST10K.DBF"})
        compare_with_python((samples_dir() / f).string());
}

TEST(DbfRealFiles, CustomerFieldNamesEndAtTheirFirstZero) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    // python3-dbf sees no fields in this file; its names carry bytes behind
    // the zero. Ours: the names up to the zero, and the values are the
    // bytes of the record at the fields' places.
    const std::string path = (samples_dir() / "ntx" / "Customer.dbf").string();
    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    char names[512];
    ASSERT_EQ(z.Get_Field_Data(names, sizeof names, 1), 0);
    EXPECT_NE(std::string(names).find("LASTNAME"), std::string::npos) << names;
    const std::string bytes = read_bytes(path);
    const unsigned header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const unsigned length = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    z.Get_N_Rec(20);
    // Record 20 begins after the header and 19 whole records. The + 1 skips its deletion flag,
    // which is why length - 1 bytes remain and the first field has offset 0.
    std::string record = bytes.substr(header + 19 * length + 1, length - 1);
    for (int f = 1, offset = 0; f <= z.FieldCount; ++f) {
        char name[16], type[8];
        z.FieldName(f, sizeof name, name);
        z.FieldType(f, sizeof type, type);
        // Skips the type letter: "C20" gives 20. The widths are added up in field order to find
        // each field's place in the record.
        int width = std::atoi(type + 1);
        std::string raw = record.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
        // A blank field has no first character that is not a space, so all of it is erased. The
        // next line then works on an empty text, where npos + 1 wraps to 0 and nothing is left to
        // erase.
        raw.erase(0, raw.find_first_not_of(' ') == std::string::npos ? raw.size() : raw.find_first_not_of(' '));
        raw.erase(raw.find_last_not_of(' ') + 1);
        EXPECT_EQ(field(z, name), raw) << name;
        offset += width;
    }
    z.Close_File(0);
}

TEST(DbfRealFiles, IndexWalksGiveKeyOrder) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    struct Case {
        int kind;
        const char* data;
        const char* index;  // file under the samples, or a tag
        long entries;
    };
    const Case cases[] = {
        {KindDbfNdx, "ndx/test_ix.DBF", "ndx/test_ix.NDX", 15},
        {KindDbfNdx, "ndx/class.dbf", "ndx/classId.ndx", 4},
        {KindDbfNdx, "ndx/class.dbf", "ndx/TchrClass.ndx", 4},
        {KindDbfNdx, "ndx/testupdidx.dbf", "ndx/testupdidx.ndx", 3},
        {KindDbfNtx, "ntx/Customer.dbf", "ntx/Custnum.ntx", 20},
        {KindDbfNtx, "ntx/Orders.dbf", "ntx/Ordernum.ntx", 93},
        {KindDbfNtx, "ntx/TEST10K.DBF", "ntx/10kDate.ntx", 10000},
        {KindDbfMdx, "mdx/TEST.DBF", "TEST1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        TempDir dir;
        fs::path data = samples_dir() / c.data;
        fs::copy_file(data, dir.path() / data.filename());
        std::string index = c.index;
        if (c.kind == KindDbfMdx) {
            fs::copy_file(samples_dir() / "mdx" / "TEST.MDX", dir.path() / "TEST.MDX");
        } else {
            fs::path i = samples_dir() / c.index;
            fs::copy_file(i, dir.path() / i.filename());
            index = (dir.path() / i.filename()).string();
        }
        TZajem z(c.kind, nullptr);
        ASSERT_EQ(z.Open_File((dir.path() / data.filename()).c_str(), nullptr, 0, 0, index.c_str(), 0), 0);
        // Reads a whole line at each entry, to show that reading fields does not disturb the walk
        // through the index. The field name is empty because the key text comes from the index
        // itself.
        const auto [keys, records] = walk_index(z, "", [&z] {
            char line[1024];
            EXPECT_EQ(z.Get_Field_Data(line, sizeof line, 0), 0);
        });
        // As many different records as entries means that no record was visited twice.
        const std::set<long> seen(records.begin(), records.end());
        EXPECT_EQ(static_cast<long>(keys.size()), c.entries);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
        EXPECT_EQ(static_cast<long>(seen.size()), c.entries);
        if (std::string(c.index) == "ntx/10kDate.ntx") {  // every key is its record's HIREDATE
            // The walk above left the cursor behind the last entry, so it has to return to the
            // first before keys and fields can be compared.
            z.Get_First_Rec();
            for (int i = 0; i < 50; ++i, z.Get_Next_Rec()) {
                char key[16] = {};
                z.Get_Key_Value("", key, sizeof key);
                EXPECT_EQ(field(z, "HIREDATE"), key);
            }
        }
        z.Close_File(0);
    }
}

TEST(DbfRealFiles, IndexOfAnotherDataFile) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    // The 10 000 record numbers of 10kState.ntx point past the 20 customers:
    // moving and reading answer -1, nothing is read outside the record.
    TempDir dir;
    fs::copy_file(samples_dir() / "ntx" / "Customer.dbf", dir.path() / "Customer.dbf");
    fs::copy_file(samples_dir() / "ntx" / "10kState.ntx", dir.path() / "10kState.ntx");
    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(dir.file("Customer.dbf").c_str(), nullptr, 0, 0, dir.file("10kState.ntx").c_str(), 0), 0);
    int read = 0, failed = 0;
    // A record that cannot be read does not end the loop, a failed move does. The conditional
    // picks the counter that is incremented, and at least one of the entries reached must point
    // outside the table.
    for (int i = 0; i < 100 && z.Get_Next_Rec() == 0; ++i)
        (field(z, "LASTNAME") == "<-1>" ? failed : read)++;
    EXPECT_GT(failed, 0);
    z.Close_File(0);
    // A data file given as the index does not open.
    TZajem w(KindDbfNdx, nullptr);
    EXPECT_EQ(w.Open_File(dir.file("Customer.dbf").c_str(), nullptr, 0, 0, dir.file("Customer.dbf").c_str(), 0),
              ErrDbf);
    w.Close_File(0);
}

TEST(DbfPython, WrittenByPythonDbfReadsTheSame) {
    TempDir dir;
    // The script is put together from two raw strings around the directory, which lands in a
    // Python literal with single quotes, so the path must not contain a quote or a backslash. The
    // rows cover outer spaces, a negative number, missing values and a deleted record.
    run_python(dir, R"(
import dbf, datetime
d = ')" + dir.path().string() +
                        R"('
t = dbf.Table(d + '/plain.dbf', 'NAME C(20); QTY N(7,2); BORN D; OK L', dbf_type='db3')
t.open(dbf.READ_WRITE)
t.append(('  Ann  ', 12.5, dbf.Date(1990, 3, 5), True))
t.append(('Bob', -3, None, False))
t.append(('', None, dbf.Date(2024, 12, 31), None))
t.append(('Deleted', 1, None, True))
dbf.delete(t[3])
t.close()
m = dbf.Table(d + '/memo.dbf', 'TITLE C(10); BODY M; WIDE C(200)', dbf_type='db3')
m.open(dbf.READ_WRITE)
m.append(('one', 'a memo text', 'w' * 200))
m.append(('two', '', 'x' * 10))
m.close()
)");
    compare_with_python(dir.file("plain.dbf"));
    compare_with_python(dir.file("memo.dbf"), KindDbfMdx);
    // 0x83 marks a dBASE III table with a memo file, so this shows that the comparison above
    // really covered that version and not a plain table.
    EXPECT_EQ(static_cast<unsigned char>(read_bytes(dir.file("memo.dbf"))[0]), 0x83);
    TZajem z(KindDbfNdx, nullptr);  // deleted records are visited like the others
    ASSERT_EQ(z.Open_File(dir.file("plain.dbf").c_str(), nullptr, 0, 0, nullptr, 0), 0);
    // Python counts from 0, so the deleted t[3] is record 4 here.
    EXPECT_EQ(z.Get_N_Rec(4), 0);
    EXPECT_EQ(field(z, "NAME"), "Deleted");
    z.Close_File(0);
}
