// TZajem beside the plain way of reading the same data, in one run:
//   - Get_Rec_Field on every field of a 100 000-record dBASE file, in
//     record order and in the order of an NTX index on its name field,
//     beside one read() loop over the file that cuts out the same fields;
//   - Get_Rec_Field on every field of a 100 000-record dBASE file in code
//     page 850 with umlauts in its text fields, converted to UTF-8, beside
//     the same walk handing the bytes out as stored (Set_Code_Page(0));
//   - Get_Next_Rec + Get_Field_Data over a 100 000-record engine table,
//     beside a plain SQLite scan of the engine's database file that reads
//     every column as text;
//   - Get_Rec_Field of a memo field of 200 bytes (dBASE III .DBT) over
//     10 000 records, beside a character field of the same length;
//   - NTX seeks of 100 000 negative numbers (keys with complemented digits)
//     in an index of them, beside the seeks of the same positive numbers in
//     an index of those.
// Figures are fields (or records) per second; after them each TZajem figure
// is given as a ratio of times to its peer (medians with
// --benchmark_repetitions=N).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/platform/engine/engine.h>
#include <tarvello/recsrc/zajem.h>
#include <tarvello/test_support/temp_dir.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "../common/run_table.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 100000;
struct Column {
    const char* name;
    char type;
    int length;
};
// The order here is the byte order of the fields in a record: build_dbf_file writes descriptors
// and text in it, and Plain_ReadLoop steps through a record by adding up the lengths. A changed
// width also needs the same change in kRecordLength and in the snprintf format.
constexpr Column kColumns[] = {
    {"NAME", 'C', 20}, {"CITY", 'C', 30}, {"QTY", 'N', 10}, {"BORN", 'D', 8}, {"OK", 'L', 1}};
constexpr int kFields = 5;
constexpr int kRecordLength = 1 + 20 + 30 + 10 + 8 + 1;
// One 32-byte file header, a 32-byte descriptor for each column and the 0x0D end mark: 32 + 160 +
// 1 = 193. A record takes 70 bytes, the first of them its deletion flag.
constexpr int kHeaderLength = 32 + 32 * kFields + 1;

std::string g_dir, g_dbf, g_ntx, g_table, g_dbf850, g_memo_dbf, g_ntx_negative, g_ntx_positive;

constexpr int kMemoRecords = 10000;
constexpr int kMemoLength = 200;
constexpr int kNumberKeys = 100000;

// 7919 shares no factor with 100 000, so the numbers 1 to kRecords give as many different names in
// scattered order: 1 gives name0007919, 13 gives name0002947 and 100 000 gives name0000000. A walk
// by name therefore jumps about in the file. The largest product, 791 900 000, still fits an int.
std::string name_of(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "name%07d", (i * 7919) % kRecords);
    return buf;
}

// Stores v with its lowest byte first, whatever the byte order of the machine: 100 000 in 4 bytes
// becomes A0 86 01 00. The string must already reach to at + bytes, since nothing is appended.
void put(std::string& s, std::size_t at, unsigned v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// The data file at path; language_driver goes to header offset 29, and
// umlauts (code page 850: \x81 u-umlaut, \x94 o-umlaut) into the text.
void build_dbf_file(const std::string& path, unsigned char language_driver, bool umlauts) {
    std::string s(32, '\0');
    s[0] = 0x03;
    s[29] = static_cast<char>(language_driver);
    put(s, 4, kRecords, 4);
    put(s, 8, kHeaderLength, 2);
    put(s, 10, kRecordLength, 2);
    for (const Column& c : kColumns) {
        std::string d(32, '\0');
        d.replace(0, std::strlen(c.name), c.name);
        d[11] = c.type;
        d[16] = static_cast<char>(c.length);
        s += d;
    }
    s += '\x0D';
    // One byte more than a record, for the NUL that snprintf adds; the append with an explicit
    // length keeps it out of the file.
    char rec[kRecordLength + 1];
    for (int i = 1; i <= kRecords; ++i) {
        std::string name = umlauts ? "M\x81ller" + name_of(i).substr(4) : name_of(i);
        // The leading blank marks the record as not deleted, and the widths 20, 30, 10, 8 and 1
        // repeat kColumns. Code page 850 takes one byte per umlaut, so padding by bytes keeps the
        // columns aligned. The city literal is split after \x81 because the d that follows would
        // otherwise be read as another hex digit.
        std::snprintf(rec, sizeof rec, " %-20s%-30s%10d%08d%c", name.c_str(),
                      umlauts ? "K\x94ln-S\x81"
                                "d St\x94rtebeker"
                              : "Some City Name",
                      i % 500, 19900101 + i % 28, i % 2 ? 'T' : 'F');
        s.append(rec, kRecordLength);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(s.data(), 1, s.size(), f);
    std::fclose(f);
}

void build_dbf() {
    build_dbf_file(g_dbf, 0, false);
    build_dbf_file(g_dbf850, 0x02, true);
    if (NtxIndex::create(g_ntx.c_str(), 20, 0, "NAME") != 0) std::abort();
    NtxIndex ntx(g_ntx.c_str());
    if (!ntx.open_ok) std::abort();
    for (int i = 1; i <= kRecords; ++i) {
        std::string key = name_of(i);
        // The names have 11 characters, so nine blanks fill the key to the 20 bytes given at
        // creation, just as the field is padded in the record. The number stored with the key is
        // the 1-based record number.
        key.resize(20, ' ');
        if (ntx.add(StrText(key.c_str()), i) != 0) std::abort();
    }
    ntx.close();
}

// A dBASE III table of kMemoRecords records with a character field TEXT of
// kMemoLength bytes and a memo field NOTE holding the same text in its .DBT
// (one 512-byte block each).
void build_memo_table() {
    std::string dbf(32, '\0'), dbt(512, '\0');
    dbf[0] = static_cast<char>(0x83);
    const int record = 1 + kMemoLength + 10;
    put(dbf, 4, kMemoRecords, 4);
    put(dbf, 8, 32 + 64 + 1, 2);
    put(dbf, 10, record, 2);
    for (const auto& [name, type, length] : {std::tuple{"TEXT", 'C', kMemoLength}, std::tuple{"NOTE", 'M', 10}}) {
        std::string d(32, '\0');
        d.replace(0, std::strlen(name), name);
        d[11] = type;
        d[16] = static_cast<char>(length);
        dbf += d;
    }
    dbf += '\x0D';
    put(dbt, 0, kMemoRecords + 1, 4);
    for (int i = 1; i <= kMemoRecords; ++i) {
        std::string text = "Product " + name_of(i) + " ";
        while (text.size() < static_cast<std::size_t>(kMemoLength))
            text += "text of the label ";
        text.resize(kMemoLength);
        char block[16];
        std::snprintf(block, sizeof block, "%10d", i);
        dbf += ' ' + text + block;
        std::string memo = text + "\x1a\x1a";
        memo.resize(512, '\0');
        dbt += memo;
    }
    for (const auto& [path, bytes] :
         {std::pair{g_memo_dbf, &dbf}, std::pair{g_memo_dbf.substr(0, g_memo_dbf.size() - 3) + "DBT", &dbt}}) {
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes->data(), 1, bytes->size(), f);
        std::fclose(f);
    }
}

// The number of seek i: kNumberKeys distinct values of an N(9,2) field.
double number_of(int i, int sign) {
    return sign * ((i * 7919L) % kNumberKeys + 1) / 100.0;
}

// An NTX over kNumberKeys numbers of one sign.
void build_number_ntx(const std::string& path, int sign) {
    if (NtxIndex::create(path.c_str(), 9, 0, "AMOUNT", 2) != 0) std::abort();
    NtxIndex ntx(path.c_str());
    char key[9];
    for (int i = 0; i < kNumberKeys; ++i) {
        if (!idxkit::ntx_number_key(number_of(i, sign), 9, 2, key) || ntx.add(StrSpan(key, 9), i + 1) != 0)
            std::abort();
    }
    ntx.close();
}

void build_table() {
    const char* names[] = {"Id", "Name", "City", "Qty", "Born"};
    const char* types[] = {"N", "A20", "A30", "N", "D"};
    if (engine::create_table(g_table.c_str(), 5, names, types)) std::abort();
    // Field handles count from 1 in the order of names, so this makes Id the primary key;
    // Sqlite_Scan sorts by the same column.
    engine::FieldHandle key = 1;
    if (engine::add_index(g_table.c_str(), 1, &key, engine::kIndexPrimary)) std::abort();
    engine::TableHandle t = 0;
    engine::RecordHandle r = 0;
    if (engine::open_table(g_table.c_str(), &t, 0, 0) || engine::new_record(t, &r)) std::abort();
    // One record buffer serves for the whole loop, which works because each pass sets all five
    // fields again.
    for (int i = 1; i <= kRecords; ++i) {
        engine::put_double(r, 1, i);
        engine::put_text(r, 2, name_of(i).c_str());
        engine::put_text(r, 3, "Some City Name");
        engine::put_double(r, 4, i % 500);
        engine::put_date(r, 5, 730000 + i % 3000);
        if (engine::insert_record(t, r)) std::abort();
    }
    engine::close_table(t);
}

// ---- dBASE ---------------------------------------------------------------

// code_page -1: the file's own (its language driver byte or the setting).
void walk_fields(benchmark::State& state, const char* index, const std::string& file = g_dbf, int code_page = -1) {
    // The default for file is evaluated at each call, not at start-up, so it sees the path that
    // main has filled in by then.
    TZajem z(KindDbfNtx, nullptr);
    // The code page is set only after a successful open and only when the caller asked for one: 0
    // hands the bytes out as stored, while -1 skips the call.
    if (z.Open_File(file.c_str(), nullptr, 0, 0, index, 0) != 0 ||
        (code_page >= 0 && z.Set_Code_Page(code_page) != 0)) {
        state.SkipWithError("open failed");
        return;
    }
    // This leaves room for the UTF-8 form too: the city with umlauts has 20 characters, three of
    // which take two bytes, so it needs 23 bytes and a NUL.
    char out[64];
    std::size_t sum = 0;
    for (auto _ : state) {
        int r = z.Get_First_Rec();
        while (r == 0) {
            for (const Column& c : kColumns) {
                z.Get_Rec_Field(c.name, sizeof out, out, -1);
                sum += static_cast<unsigned char>(out[0]);
            }
            r = z.Get_Next_Rec();
        }
    }
    benchmark::DoNotOptimize(sum);
    // Counts 500 000 fields per walk, which holds only if each walk reached the last record; any
    // nonzero result ends the loop above.
    state.SetItemsProcessed(state.iterations() * kRecords * kFields);
    z.Close_File(0);
}

void Dbf_RecordOrder(benchmark::State& state) {
    walk_fields(state, nullptr);
}
void Dbf_NtxOrder(benchmark::State& state) {
    walk_fields(state, g_ntx.c_str());
}
void Dbf_Cp850ToUtf8(benchmark::State& state) {
    walk_fields(state, nullptr, g_dbf850);
}
void Dbf_Cp850AsStored(benchmark::State& state) {
    walk_fields(state, nullptr, g_dbf850, 0);
}

// Get_Rec_Field of one field of every record of the memo table.
void walk_memo_table(benchmark::State& state, const char* field) {
    TZajem z(KindDbfNdx, nullptr);
    if (z.Open_File(g_memo_dbf.c_str(), nullptr, 0, 0, nullptr, 0) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    char out[kMemoLength + 56];
    std::size_t sum = 0;
    for (auto _ : state) {
        for (int r = z.Get_First_Rec(); r == 0; r = z.Get_Next_Rec()) {
            if (z.Get_Rec_Field(field, sizeof out, out, -1) != 0) {
                state.SkipWithError("read failed");
                return;
            }
            sum += static_cast<unsigned char>(out[kMemoLength - 1]);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kMemoRecords);
    z.Close_File(0);
}

void Dbf_MemoField(benchmark::State& state) {
    walk_memo_table(state, "NOTE");
}
void Dbf_CharField(benchmark::State& state) {
    walk_memo_table(state, "TEXT");
}

// Seeks of every number of one sign in the index of that sign.
void seek_numbers(benchmark::State& state, const std::string& path, int sign) {
    NtxIndex ntx(path.c_str());
    std::vector<std::string> keys(kNumberKeys, std::string(9, ' '));
    for (int i = 0; i < kNumberKeys; ++i)
        idxkit::ntx_number_key(number_of((i * 31) % kNumberKeys, sign), 9, 2, keys[static_cast<std::size_t>(i)].data());
    long found = 0;
    for (auto _ : state)
        for (const std::string& key : keys)
            found += ntx.seek(StrSpan(key.data(), 9)) == 0;
    if (found != static_cast<long>(state.iterations()) * kNumberKeys) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(state.iterations() * kNumberKeys);
    ntx.close();
}

void Ntx_SeekNegative(benchmark::State& state) {
    seek_numbers(state, g_ntx_negative, -1);
}
void Ntx_SeekPositive(benchmark::State& state) {
    seek_numbers(state, g_ntx_positive, 1);
}

// The plain way: one read() loop over the file; each field of each record
// is cut out and trimmed as Get_Rec_Field does.
void Plain_ReadLoop(benchmark::State& state) {
    std::vector<char> buf(1 << 16);
    char out[64];
    std::size_t sum = 0;
    for (auto _ : state) {
        int fd = ::open(g_dbf.c_str(), O_RDONLY);
        // Holds bytes that are read but not yet cut up, so a record split between two reads is
        // completed by the next one. A first read of 65 536 bytes covers the 193-byte header and
        // 933 whole records; the last 33 bytes wait here.
        std::string pending;
        long offset = 0;
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0) {
            pending.append(buf.data(), static_cast<std::size_t>(n));
            // offset counts the bytes consumed so far, so only the first cut has a header to skip;
            // after it, at starts from 0.
            std::size_t at = offset < kHeaderLength ? static_cast<std::size_t>(kHeaderLength - offset) : 0;
            if (at > pending.size()) continue;
            offset += static_cast<long>(at);
            while (pending.size() - at >= static_cast<std::size_t>(kRecordLength)) {
                const char* rec = pending.data() + at + 1;
                for (const Column& c : kColumns) {
                    // b and e close in on the text from both ends: quantity 1 is stored as nine
                    // blanks and a 1, giving b = 9, e = 10 and one byte to copy. A blank field
                    // ends with b equal to e and yields an empty string.
                    int b = 0, e = c.length;
                    while (b < e && rec[b] == ' ')
                        ++b;
                    while (e > b && rec[e - 1] == ' ')
                        --e;
                    std::memcpy(out, rec + b, static_cast<std::size_t>(e - b));
                    out[e - b] = 0;
                    sum += static_cast<unsigned char>(out[0]);
                    rec += c.length;
                }
                at += kRecordLength;
                offset += kRecordLength;
            }
            // Erasing once per read, not once per record, moves the leftover bytes a single time.
            pending.erase(0, at);
        }
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords * kFields);
}

// ---- engine table --------------------------------------------------------

void Zajem_TableWalk(benchmark::State& state) {
    TZajem z(KindParadox, nullptr);
    if (z.Open_File(g_table.c_str(), "", 0, 0, nullptr, 0) != 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<char> line(1024);
    std::size_t sum = 0;
    for (auto _ : state) {
        int r = z.Get_First_Rec();
        while (r == 0) {
            // One call per record, so the items counted below are records, not fields.
            z.Get_Field_Data(line.data(), static_cast<int>(line.size()), 0);
            sum += static_cast<unsigned char>(line[0]);
            r = z.Get_Next_Rec();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
    z.Close_File(0);
}

void Sqlite_Scan(benchmark::State& state) {
    sqlite3* db = nullptr;
    // The scan depends on how the engine stores a table: a SQLite file with .db added to the
    // table's path, holding tv_data with the columns c1 to c5.
    if (sqlite3_open_v2((g_table + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("sqlite open failed");
        return;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT c1, c2, c3, c4, c5 FROM tv_data ORDER BY c1", -1, &s, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it has to be handed over before the close.
        state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_close(db);
        return;
    }
    std::size_t sum = 0;
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int c = 0; c < 5; ++c) {
                // Asking for text makes SQLite convert the numeric columns as well; a NULL value
                // comes back as a null pointer and counts as 0.
                const unsigned char* text = sqlite3_column_text(s, c);
                sum += text ? text[0] : 0;
            }
        sqlite3_reset(s);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

BENCHMARK(Dbf_RecordOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(Dbf_NtxOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(Plain_ReadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(Dbf_Cp850ToUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(Dbf_Cp850AsStored)->Unit(benchmark::kMillisecond);
BENCHMARK(Dbf_MemoField)->Unit(benchmark::kMillisecond);
BENCHMARK(Dbf_CharField)->Unit(benchmark::kMillisecond);
BENCHMARK(Ntx_SeekNegative)->Unit(benchmark::kMillisecond);
BENCHMARK(Ntx_SeekPositive)->Unit(benchmark::kMillisecond);
BENCHMARK(Zajem_TableWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_Scan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    g_dir = test_support::make_temp_dir("tarvello-bench-recsrc").string();
    if (g_dir.empty()) return 1;
    g_dbf = g_dir + "/ITEMS.DBF";
    g_ntx = g_dir + "/ITEMS.NTX";
    g_dbf850 = g_dir + "/KUNDEN.DBF";
    g_table = g_dir + "/items";
    g_memo_dbf = g_dir + "/LABELS.DBF";
    g_ntx_negative = g_dir + "/NEGATIVE.NTX";
    g_ntx_positive = g_dir + "/POSITIVE.NTX";
    if (engine::start("bench-recsrc", 2)) return 1;
    build_dbf();
    build_memo_table();
    build_number_ntx(g_ntx_negative, -1);
    build_number_ntx(g_ntx_positive, 1);
    build_table();
    bench::RunTable reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double fields = static_cast<double>(kRecords) * kFields;
    std::printf("\nTZajem / plain way (time per walk; lower is better)\n");
    struct Pair {
        const char* what;
        const char* ours;
        const char* peer;
        double items;
        const char* unit;
    } pairs[] = {{"dBASE record order", "Dbf_RecordOrder", "Plain_ReadLoop", fields, "fields"},
                 {"dBASE NTX order", "Dbf_NtxOrder", "Plain_ReadLoop", fields, "fields"},
                 {"CP850 to UTF-8", "Dbf_Cp850ToUtf8", "Dbf_Cp850AsStored", fields, "fields"},
                 {"memo of 200 bytes", "Dbf_MemoField", "Dbf_CharField", kMemoRecords, "fields"},
                 {"NTX seek, negative", "Ntx_SeekNegative", "Ntx_SeekPositive", kNumberKeys, "seeks"},
                 {"engine table walk", "Zajem_TableWalk", "Sqlite_Scan", kRecords, "records"}};
    for (const Pair& p : pairs) {
        double a = reporter.time(p.ours), b = reporter.time(p.peer);
        if (a <= 0 || b <= 0) continue;
        std::printf("  %-20s %12.0f %s/s   peer %12.0f %s/s   ratio %6.2f\n", p.what, p.items / a, p.unit, p.items / b,
                    p.unit, a / b);
    }
    std::printf(
        "  goals: at least 1 000 000 fields/s in record order; CP850 to UTF-8 at most 1.3 times as\n"
        "         long as the bytes as stored; an NTX seek of a negative number at most 1.2 times as long\n"
        "         as of a positive one (the memo field's ratio to a character field is reported)\n");
    engine::stop();
    std::error_code ec;
    fs::remove_all(g_dir, ec);
    benchmark::Shutdown();
    return 0;
}
