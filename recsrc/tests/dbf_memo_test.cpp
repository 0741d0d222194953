// The tables of the dBASE family with their memo files: python3-dbf writes
// dBASE III (.DBT), FoxPro and Visual FoxPro (.FPT) tables in code pages
// 437, 850 and 1252 (and dBASE III tables that the test turns into dBASE
// IV ones), and the record source reads every field, memo text included,
// as python3-dbf reads it; the real tables of other programs
// (a dBASE IV table with its memo file, a dBASE 7 one, Visual Objects)
// read whole; a missing or damaged memo file answers a code and nothing is
// read outside it.
#include "fixture.h"

#include "../src/memo_file.h"

#include <tarvello/recsrc/zajem.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace recsrc_test;

namespace {

std::string hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string peer() {
    return std::string("/usr/bin/python3 ") + TARVELLO_SOURCE_DIR + "/recsrc/tests/dbf_peer.py";
}

// Every field of every record through Get_Rec_Field, in dbf_peer.py's form.
std::string read_all(TZajem& z) {
    std::string out;
    for (int r = z.Get_First_Rec(); r == 0; r = z.Get_Next_Rec()) {
        for (int f = 1; f <= z.FieldCount; ++f) {
            char name[16] = {};
            EXPECT_EQ(z.FieldName(f, sizeof name, name), 0);
            std::vector<char> value(8192);
            const int got = z.Get_Rec_Field(name, static_cast<int>(value.size()), value.data(), -1);
            EXPECT_EQ(got, 0) << "record " << z.RecNo << " field " << name;
            out += std::to_string(z.RecNo) + "\t" + name + "\t" + hex(value.data()) + "\n";
        }
    }
    return out;
}

struct PeerCase {
    const char* kind;
    int codepage;
    unsigned char version;
    const char* memo_ext;
};

void PrintTo(const PeerCase& c, std::ostream* os) {
    *os << c.kind << "_" << c.codepage;
}

class DbfPeer : public ::testing::TestWithParam<PeerCase> {};

TEST_P(DbfPeer, EveryFieldReadsAsPython3DbfReadsIt) {
    const PeerCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("T.dbf");
    const std::string made = test_support::command_output(peer() + " write " + c.kind + " " +
                                                          std::to_string(c.codepage) + " " + path + " 2>&1 && echo OK");
    ASSERT_NE(made.find("OK"), std::string::npos) << made;
    ASSERT_EQ(static_cast<unsigned char>(read_bytes(path)[0]), c.version);
    ASSERT_TRUE(fs::exists(dir.file(std::string("T") + c.memo_ext)));
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
    write_bytes(dir.file("ours.txt"), read_all(z));

    // A memo of several blocks cut to a small buffer: whole characters only.
    ASSERT_EQ(z.Get_N_Rec(4), 0);
    char small[10];
    ASSERT_EQ(z.Get_Rec_Field("NOTE", sizeof small, small, -1), 0);
    EXPECT_STREQ(small, "Lang: K\xc3\xa4");
    char tiny[9];
    ASSERT_EQ(z.Get_Rec_Field("NOTE", sizeof tiny, tiny, -1), 0);
    EXPECT_STREQ(tiny, "Lang: K");
    // Memo fields stay out of the line of all fields; the others are there.
    char names[512];
    ASSERT_EQ(z.Get_Field_Data(names, sizeof names, 1), 0);
    EXPECT_EQ(std::string(names).find("NOTE"), std::string::npos) << names;
    EXPECT_NE(std::string(names).find("PRICE"), std::string::npos) << names;
    z.Close_File(0);

    // python3-dbf reads dBASE IV tables through the dBASE III table they
    // were made from.
    const std::string theirs = std::string(c.kind) == "db4" ? dir.file("T_db3.dbf") : path;
    const std::string verdict =
        test_support::command_output(peer() + " check " + theirs + " " + dir.file("ours.txt") + " 2>&1 && echo SAME");
    EXPECT_NE(verdict.find("SAME"), std::string::npos) << verdict;
}

INSTANTIATE_TEST_SUITE_P(Kinds, DbfPeer,
                         ::testing::Values(PeerCase{"db3", 437, 0x83, ".dbt"}, PeerCase{"db3", 850, 0x83, ".dbt"},
                                           PeerCase{"db3", 1252, 0x83, ".dbt"}, PeerCase{"db4", 850, 0x8B, ".dbt"},
                                           PeerCase{"db4", 1252, 0x8B, ".dbt"}, PeerCase{"fp", 850, 0xF5, ".fpt"},
                                           PeerCase{"fp", 1252, 0xF5, ".fpt"}, PeerCase{"vfp", 1252, 0x30, ".fpt"},
                                           PeerCase{"vfp", 437, 0x30, ".fpt"}),
                         [](const auto& info) {
                             return std::string(info.param.kind) + "_" + std::to_string(info.param.codepage);
                         });

// Real tables of other programs: dBASE IV with its memo file (the TDbf
// demo table, 0x8B, blocks of 1024 bytes), dBASE 7 (0x8C, a .DBT of 512),
// Visual Objects (0x07), and the dBASE III table of the NDX samples: every
// field of every record reads, memo text included.
TEST(DbfRealTables, EveryFieldOfEveryRecordReads) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    struct Table {
        const char* path;
        unsigned char version;
        const char* memo_field;  // a memo that holds text, or null
        long memo_record;
        const char* memo_start;
    };
    const Table tables[] = {
        {"more/tdbf/TDBF_DEMO.DBF", 0x8B, nullptr, 0, nullptr},
        {"more/dbaseplus/qaid.DBF", 0x8C, "Detail", 1, "In Webhelp.hlp under the setWebMasterAdd"},
        {"more/vo-xsharp/TEST2ANSI.DBF", 0x07, nullptr, 0, nullptr},
        {"ndx/class.dbf", 0x83, nullptr, 0, nullptr},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.path);
        const std::string path = (samples_dir() / t.path).string();
        ASSERT_EQ(static_cast<unsigned char>(read_bytes(path)[0]), t.version);
        TZajem z(KindDbfNdx, nullptr);
        ASSERT_EQ(z.Open_File(path.c_str(), nullptr, 0, 0, nullptr, 0), 0);
        const std::string all = read_all(z);
        EXPECT_FALSE(all.empty());
        if (t.memo_field) {
            ASSERT_EQ(z.Get_N_Rec(t.memo_record), 0);
            char text[4096];
            ASSERT_EQ(z.Get_Rec_Field(t.memo_field, sizeof text, text, -1), 0);
            EXPECT_EQ(std::string(text).rfind(t.memo_start, 0), 0u) << text;
        }
        z.Close_File(0);
    }
}

// The TDbf demo table's memos hold text in dBASE IV blocks: python3-dbf
// cannot read this version, so its first memo is compared with the bytes
// of the memo file itself.
TEST(DbfRealTables, DbaseIvMemoText) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    const std::string dbt = read_bytes((samples_dir() / "more/tdbf/TDBF_DEMO.dbt").string());
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File((samples_dir() / "more/tdbf/TDBF_DEMO.DBF").string().c_str(), nullptr, 0, 0, nullptr, 0), 0);
    long memos = 0;
    for (int r = z.Get_First_Rec(); r == 0; r = z.Get_Next_Rec())
        for (int f = 1; f <= z.FieldCount; ++f) {
            char type[8], name[16];
            z.FieldType(f, sizeof type, type);
            z.FieldName(f, sizeof name, name);
            if (type[0] != 'M') continue;
            char text[8192];
            ASSERT_EQ(z.Get_Rec_Field(name, sizeof text, text, -1), 0) << z.RecNo;
            if (text[0]) {
                ++memos;
                EXPECT_NE(dbt.find(text), std::string::npos) << text;
            }
        }
    z.Close_File(0);
    EXPECT_GT(memos, 0);
}

// A dBASE III table with one memo field, and its .DBT, built byte by byte.
struct MemoTable {
    std::string dbf, dbt;
};

MemoTable memo_table(const std::string& block_field) {
    MemoTable t;
    t.dbf.assign(32, '\0');
    t.dbf[0] = '\x83';
    t.dbf[4] = 1;        // one record
    t.dbf[8] = 65;       // header length
    t.dbf[10] = 1 + 10;  // record length
    std::string d(32, '\0');
    d.replace(0, 4, "NOTE");
    d[11] = 'M';
    d[16] = 10;
    t.dbf += d;
    t.dbf += '\r';
    t.dbf += ' ' + block_field;
    t.dbf += '\x1a';
    t.dbt.assign(512, '\0');
    t.dbt[0] = 2;
    t.dbt += "Memo text\x1a\x1a";
    t.dbt.resize(1024, '\0');
    return t;
}

// Missing and damaged memo files: a code from Get_Rec_Field, nothing read
// outside the file (the reader checks every number against its size).
TEST(DbfMemoFaults, AnswerACode) {
    struct Case {
        const char* name;
        std::string block;                         // the field's ten characters
        std::function<void(std::string&)> damage;  // of the .DBT (null: no .DBT)
        int code;
        const char* text;
    };
    const auto keep = [](std::string&) {};
    const Case cases[] = {
        {"sound", "         1", keep, 0, "Memo text"},
        {"no memo", "          ", keep, 0, ""},
        {"no memo file", "         1", nullptr, ErrMemoMissing, ""},
        {"block past the end", "        99", keep, ErrMemoDamaged, ""},
        {"block number beyond 64 bits of bytes", "9999999999", keep, ErrMemoDamaged, ""},
        {"cut short before the end mark", "         1", [](std::string& s) { s.resize(520); }, ErrMemoDamaged, ""},
        {"a field that holds no number", "      1x 1", keep, ErrMemoDamaged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        MemoTable t = memo_table(c.block);
        write_bytes(dir.file("M.DBF"), t.dbf);
        if (c.damage) {
            c.damage(t.dbt);
            write_bytes(dir.file("M.DBT"), t.dbt);
        }
        TZajem z(KindDbfNdx, nullptr);
        ASSERT_EQ(z.Open_File(dir.file("M.DBF").c_str(), nullptr, 0, 0, nullptr, 0), 0);
        ASSERT_EQ(z.Get_First_Rec(), 0);
        char text[64] = "junk";
        EXPECT_EQ(z.Get_Rec_Field("NOTE", sizeof text, text, -1), c.code);
        EXPECT_STREQ(text, c.text);
        z.Close_File(0);
    }
}

// A memo written after the table was opened (the memo file grew) is read,
// and one whose file was cut short meanwhile answers a code.
TEST(DbfMemoFaults, MemoFileThatChangesWhileOpen) {
    TempDir dir;
    MemoTable t = memo_table("         1");
    write_bytes(dir.file("M.DBF"), t.dbf);
    write_bytes(dir.file("M.DBT"), t.dbt);
    TZajem z(KindDbfNdx, nullptr);
    ASSERT_EQ(z.Open_File(dir.file("M.DBF").c_str(), nullptr, 0, 0, nullptr, 0), 0);
    ASSERT_EQ(z.Get_First_Rec(), 0);
    char text[64];
    ASSERT_EQ(z.Get_Rec_Field("NOTE", sizeof text, text, -1), 0);
    EXPECT_STREQ(text, "Memo text");
    // A second memo at block 2, and the record pointing to it.
    std::string dbt = t.dbt + "Second\x1a\x1a";
    write_bytes(dir.file("M.DBT"), dbt);
    std::string dbf = t.dbf;
    dbf.replace(66, 10, "         2");
    write_bytes(dir.file("M.DBF"), dbf);
    ASSERT_EQ(z.Get_Rec_Field("NOTE", sizeof text, text, -1), 0);
    EXPECT_STREQ(text, "Second");
    write_bytes(dir.file("M.DBT"), dbt.substr(0, 1030));
    EXPECT_EQ(z.Get_Rec_Field("NOTE", sizeof text, text, -1), ErrMemoDamaged);
    z.Close_File(0);
}

// The memo reader alone, on memo files in memory: blocks of dBASE IV and
// FoxPro whose lengths run past the file, a block inside the header, and
// a picture in a FoxPro file.
TEST(DbfMemoFaults, BlockHeadersAreChecked) {
    using recsrc::memo::Format;
    using recsrc::memo::Status;
    std::string dbt4(512, '\0');
    dbt4[20] = 0;  // block size 512
    dbt4[21] = 2;
    dbt4 += std::string("\xff\xff\x08\x00", 4) + std::string("\x0d\x00\x00\x00", 4) + "Hello";
    dbt4.resize(1024, '\0');
    std::string fpt(512, '\0');
    fpt[7] = 64;  // blocks of 64 bytes
    fpt += std::string("\0\0\0\1\0\0\0\5", 8) + "Hello";
    fpt.resize(576, '\0');
    fpt += std::string("\0\0\0\0\0\0\0\3", 8) + "PIC";
    fpt.resize(640, '\0');
    struct Case {
        const char* name;
        std::string file;
        Format format;
        std::uint64_t block;
        Status status;
        const char* text;
        bool is_text;
    };
    const Case cases[] = {
        {"dBASE IV block", dbt4, Format::dbt, 1, Status::ok, "Hello", true},
        {"dBASE IV length past the end", dbt4.substr(0, 520), Format::dbt, 1, Status::damaged, "", true},
        {"FoxPro text", fpt, Format::fpt, 8, Status::ok, "Hello", true},
        {"FoxPro picture", fpt, Format::fpt, 9, Status::ok, "PIC", false},
        {"FoxPro block in the header", fpt, Format::fpt, 2, Status::damaged, "", true},
        {"FoxPro length past the end", fpt.substr(0, 515), Format::fpt, 8, Status::damaged, "", true},
        {"FoxPro block past the end", fpt, Format::fpt, 10, Status::damaged, "", true},
        {"a file shorter than a header", std::string(10, '\0'), Format::fpt, 1, Status::damaged, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        bool is_text = true;
        EXPECT_EQ(recsrc::memo::read(recsrc::memo::BytesSource(c.file), c.format, 0x8B, c.block, 100, text, is_text),
                  c.status);
        EXPECT_EQ(text, c.status == Status::ok ? c.text : text);
        if (c.status == Status::ok) {
            EXPECT_EQ(is_text, c.is_text);
        }
    }
}

}  // namespace
