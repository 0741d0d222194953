// The Paradox reader and the import into the engine, over tables that pxlib
// writes at test time (write_paradox), and over such tables damaged.
#include "../../tests/test_util.h"

#include <paradox_import.h>
#include <paradox_table.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

using enginetest::EngineTest;
using paradox::import_table;
using paradox::ImportOptions;
using paradox::ImportReport;

// Writes a Paradox table with pxlib from a description (write_paradox.cpp).
void write_paradox(const std::string& path, const std::string& description) {
    FILE* p = popen(WRITE_PARADOX, "w");
    ASSERT_NE(p, nullptr);
    std::fputs(("table " + path + "\n" + description).c_str(), p);
    ASSERT_EQ(pclose(p), 0) << description;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every type the import carries, in code page 850 with umlauts, a blank
// record, a memo in the record and one in the blob file.
const char* kLabels =
    "key 1\ncodepage 850\n"
    "field Code A6\nfield Name A10\nfield Price $\nfield Made D\nfield Qty S\nfield Big I\nfield Ok L\n"
    "field At @\nfield Seq +\nfield Note M14\nfield Weight N\nfield Tm T\n"
    "record A1\tMüller Öl\t2.49\t20240315\t-5\t-100000\tT\t20240315 13:45:10.250\t1\tkurz\t-1.5\t13:45:10\n"
    "record A2\t\t\t\t\t\tF\t\t2\tein langer Memotext über zwanzig Zeichen\t\t00:00:00.001\n"
    "record A3\t\t\t\t\t\t\t\t3\t\t\t\n";

class ParadoxImport : public EngineTest {
protected:
    std::string text(engine::RecordHandle r, const char* field, engine::TableHandle t) {
        engine::FieldHandle f = 0;
        EXPECT_EQ(engine::field_handle(t, field, &f), 0) << field;
        char buf[512] = {};
        EXPECT_EQ(engine::get_text(r, f, sizeof buf, buf), 0) << field;
        return buf;
    }
    double number(engine::RecordHandle r, const char* field, engine::TableHandle t) {
        engine::FieldHandle f = 0;
        EXPECT_EQ(engine::field_handle(t, field, &f), 0) << field;
        double d = 0;
        EXPECT_EQ(engine::get_double(r, f, &d), 0) << field;
        return d;
    }
    std::string type(engine::TableHandle t, int f) {
        char buf[16] = {};
        engine::field_type(t, static_cast<engine::FieldHandle>(f), sizeof buf, buf);
        return buf;
    }
};

TEST_F(ParadoxImport, CarriesEveryTypeExactly) {
    const std::string db = path("LABELS.DB");
    write_paradox(db, kLabels);
    ImportReport report;
    std::string why;
    ASSERT_EQ(import_table(db, path("labels"), {}, report, why), 0) << why;
    EXPECT_EQ(report.records, 3);

    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    ASSERT_EQ(engine::open_table(path("labels").c_str(), &t, 0, 0), 0);
    ASSERT_EQ(engine::new_record(t, &r), 0);
    int key = 0;
    engine::key_field_count(t, &key);
    EXPECT_EQ(key, 1);
    const char* types[] = {"A6", "A11", "$", "D", "S", "N", "A1", "A21", "N", "M", "N", "A12"};
    for (int f = 1; f <= 12; ++f)
        EXPECT_EQ(type(t, f), types[f - 1]) << "field " << f;  // "Müller Öl" is 11 bytes of UTF-8

    ASSERT_EQ(engine::first_record(t), 0);
    ASSERT_EQ(engine::read_record(t, r), 0);
    EXPECT_EQ(text(r, "Name", t), "Müller Öl");
    EXPECT_EQ(number(r, "Price", t), 2.49);
    engine::DayNumber day = 0;
    engine::get_date(r, 4, &day);
    int m = 0, d = 0, y = 0;
    engine::decode_date(day, &m, &d, &y);
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240315);
    std::int16_t qty = 0;
    engine::get_short(r, 5, &qty);
    EXPECT_EQ(qty, -5);
    EXPECT_EQ(number(r, "Big", t), -100000);
    EXPECT_EQ(text(r, "Ok", t), "T");
    EXPECT_EQ(text(r, "At", t), "20240315 13:45:10.250");
    EXPECT_EQ(number(r, "Seq", t), 1);
    EXPECT_EQ(text(r, "Note", t), "kurz");
    EXPECT_EQ(number(r, "Weight", t), -1.5);
    EXPECT_EQ(text(r, "Tm", t), "13:45:10");

    ASSERT_EQ(engine::next_record(t), 0);
    ASSERT_EQ(engine::read_record(t, r), 0);
    EXPECT_EQ(text(r, "Note", t), "ein langer Memotext über zwanzig Zeichen");  // from the .MB file
    EXPECT_EQ(text(r, "Ok", t), "F");
    EXPECT_EQ(text(r, "Tm", t), "00:00:00.001");

    // Blank fields stay blank, of every type.
    ASSERT_EQ(engine::next_record(t), 0);
    ASSERT_EQ(engine::read_record(t, r), 0);
    EXPECT_EQ(text(r, "Name", t), "");
    EXPECT_TRUE(engine::is_blank_double(number(r, "Price", t)));
    EXPECT_TRUE(engine::is_blank_double(number(r, "Big", t)));
    engine::get_date(r, 4, &day);
    EXPECT_EQ(day, engine::kBlankDate);
    engine::get_short(r, 5, &qty);
    EXPECT_EQ(qty, engine::kBlankShort);
    EXPECT_EQ(text(r, "Ok", t), "");
    EXPECT_EQ(text(r, "Note", t), "");
    engine::close_table(t);
}

TEST_F(ParadoxImport, ProtectedTableNeedsItsPassword) {
    const std::string db = path("PWORD.DB");
    write_paradox(db,
                  "key 1\npassword (k)Wxdicpqb\nfield User A20\nfield Password A20\nfield Level A5\n"
                  "record ANN\tSECRET\t20\n");
    ImportReport report;
    std::string why;
    EXPECT_EQ(import_table(db, path("a"), {}, report, why), paradox::kImportNeedsPassword);
    ImportOptions wrong;
    wrong.have_password = true;
    wrong.password = "(k)wxdicpqb";
    EXPECT_EQ(import_table(db, path("a"), wrong, report, why), paradox::kImportWrongPassword);
    EXPECT_FALSE(stored("a"));

    ImportOptions right = wrong;
    right.password = "(k)Wxdicpqb";
    ASSERT_EQ(import_table(db, path("a"), right, report, why), 0) << why;
    engine::TableHandle t = 0;
    EXPECT_EQ(engine::open_table(path("a").c_str(), &t, 0, 0), engine::kErrInsufficientRights);
    ASSERT_EQ(engine::submit_password("(k)Wxdicpqb"), 0);
    ASSERT_EQ(engine::open_table(path("a").c_str(), &t, 0, 0), 0);
    engine::close_table(t);
}

TEST_F(ParadoxImport, RefusesFieldsItCannotCarryUnlessSkipped) {
    // A memo field turned into a binary blob (same layout, type code 0x0D).
    const std::string db = path("PHOTOS.DB");
    write_paradox(db, "key 1\nfield Code S\nfield Photo M12\nrecord 1\tabc\n");
    std::string bytes = read_file(db);
    ASSERT_EQ(bytes[0x78 + 2], '\x0C');
    bytes[0x78 + 2] = '\x0D';
    write_file(db, bytes);
    ImportReport report;
    std::string why;
    EXPECT_EQ(import_table(db, path("p"), {}, report, why), paradox::kImportFieldRefused);
    EXPECT_NE(why.find("Photo (B, binary blob)"), std::string::npos) << why;
    EXPECT_FALSE(stored("p"));
    ImportOptions skip;
    skip.skip_fields = {"photo"};
    ASSERT_EQ(import_table(db, path("p"), skip, report, why), 0) << why;
    EXPECT_EQ(report.skipped, std::vector<std::string>{"Photo B12"});
    skip.skip_fields = {"Code"};
    EXPECT_EQ(import_table(db, path("q"), skip, report, why), paradox::kImportFieldRefused);  // a key field
}

TEST_F(ParadoxImport, EmptyTableAndManyRecords) {
    write_paradox(path("NONE.DB"), "key 1\nfield Code A4\n");
    ImportReport report;
    std::string why;
    ASSERT_EQ(import_table(path("NONE.DB"), path("empty"), {}, report, why), 0) << why;
    EXPECT_EQ(report.records, 0);
    EXPECT_TRUE(stored("empty"));

    write_paradox(path("MANY.DB"), "key 1\nfield Id I\nfield Name A16\nrepeat 100000 #\tName #\n");
    ASSERT_EQ(import_table(path("MANY.DB"), path("many"), {}, report, why), 0) << why;
    EXPECT_EQ(report.records, 100000);
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    ASSERT_EQ(engine::open_table(path("many").c_str(), &t, 0, 0), 0);
    ASSERT_EQ(engine::new_record(t, &r), 0);
    ASSERT_EQ(engine::last_record(t), 0);
    std::int32_t n = 0;
    engine::current_record_number(t, &n);
    EXPECT_EQ(n, 100000);
    ASSERT_EQ(engine::read_record(t, r), 0);
    EXPECT_EQ(text(r, "Name", t), "Name 100000");
    engine::close_table(t);
    // An existing destination is never replaced.
    EXPECT_EQ(import_table(path("MANY.DB"), path("empty"), {}, report, why), paradox::kImportExists);
}

// Damaged files: each refused at once with the place, nothing written.
TEST_F(ParadoxImport, DamagedFilesAreRefusedAtOnce) {
    const std::string good = path("GOOD.DB");
    write_paradox(good, "key 1\nfield Id I\nfield Name A20\nrepeat 400 #\tName #\n");
    const std::string bytes = read_file(good);
    ASSERT_GT(bytes.size(), 0x1000u);
    struct Case {
        const char* what;
        std::function<std::string(std::string)> damage;
        const char* says;
    };
    auto patch = [](std::size_t at, std::string value) {
        return [at, value](std::string b) { return b.replace(at, value.size(), value); };
    };
    const std::size_t hs = static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8;
    const std::size_t bs = static_cast<std::size_t>(bytes[5]) * 1024;
    const Case cases[] = {
        {"empty file", [](std::string) { return std::string(); }, "header:"},
        {"cut in its header", [](std::string b) { return b.substr(0, 0x70); }, "header:"},
        {"cut in its records", [&](std::string b) { return b.substr(0, hs + bs + 100); }, "cut short"},
        {"an index file's type", patch(4, std::string(1, '\x01')), "not a table"},
        {"field count 300", patch(0x21, std::string("\x2c\x01", 2)), "300 fields"},
        {"field count 1", patch(0x21, std::string("\x01\x00", 2)), "record size"},
        {"record size 0", patch(0, std::string("\x00\x00", 2)), "record size"},
        {"unknown field type", patch(0x78, std::string(1, '\x30')), "unknown type"},
        {"header size past the end", patch(2, std::string("\xff\xff", 2)), "header size"},
        {"header size too small for its version", patch(2, std::string("\x60\x00", 2)), "for version 12"},
        {"a block chain that loops", patch(hs, std::string("\x01\x00", 2)), "comes back"},
        {"a block outside the file", patch(hs, std::string("\x40\x00", 2)), "outside"},
        {"more records than blocks hold", patch(6, std::string("\xff\xff\xff\x00", 4)), "do not fit"},
        {"a last record past the block", patch(hs + 4, std::string("\xf0\x7f", 2)), "last record"},
    };
    for (const Case& c : cases) {
        const std::string db = path("BAD.DB");
        write_file(db, c.damage(bytes));
        ImportReport report;
        std::string why;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(import_table(db, path("bad"), {}, report, why), paradox::kImportNotReadable) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.what;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.what << ": " << why;
        EXPECT_FALSE(stored("bad")) << c.what;
    }
}

}  // namespace

// Bytes changed at random all over a table with memos in its blob file:
// every read ends, with the records or with a reason, never a crash.
TEST(ParadoxReader, RandomlyDamagedFilesNeverCrash) {
    test_support::TempDir dir("tarvello-paradox");
    const std::string db = dir.file("T.DB");
    write_paradox(db,
                  "key 1\nfield Id I\nfield Name A12\nfield When @\nfield Note M11\n"
                  "repeat 150 #\tName #\t20240101 10:00:00\tMemo # that is longer than its leader\n");
    const std::string good = read_file(db), blob = read_file(dir.file("T.MB"));
    ASSERT_FALSE(blob.empty());
    std::mt19937 random(26);
    int opened = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string d = good, m = blob;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes; ++c) {
            std::string& target = random() % 4 == 0 ? m : d;
            // Mostly the header and the first blocks, where the numbers are.
            const std::size_t span = random() % 2 ? std::min<std::size_t>(target.size(), 0x1000) : target.size();
            target[random() % span] = static_cast<char>(random());
        }
        if (random() % 10 == 0) d.resize(random() % d.size());
        paradox::Table t;
        std::string why;
        if (!t.open_bytes(d, m, why)) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        ++opened;
        std::vector<std::vector<paradox::Value>> rows;
        if (!t.read_records(rows, {}, why)) {
            EXPECT_FALSE(why.empty());
        }
    }
    EXPECT_GT(opened, 100);  // many reach the records and their blobs
}
