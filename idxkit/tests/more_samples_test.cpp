// Index files of Clipper, CA-Visual Objects, Harbour, dBASE III+, dBASE Plus
// (dBASE 7), Delphi's TDbf and xBaseJ, read where they lie: the whole-file
// check says what their README says of them; the walk holds every record
// of the data file once (a conditional index: exactly those of its
// condition) with the key that the record's fields give, read straight from
// the data file's bytes (numbers compared by value); the first, a middle
// and the last key are found by seek; reading changes no byte.
#include "file_bytes.h"
#include "samples_dir.h"

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using file_bytes::dbf_values;
using file_bytes::read_bytes;

namespace {

using Row = std::map<std::string, std::string>;
using Entries = std::vector<std::pair<std::string, long>>;

// The named fields of every record, read from the file's bytes.
std::vector<Row> dbf_rows(const std::string& path, const std::vector<std::string>& fields) {
    std::vector<Row> rows;
    for (const std::string& f : fields) {
        const std::vector<std::string> column = dbf_values(path, {f});
        rows.resize(column.size());
        for (size_t r = 0; r < column.size(); ++r)
            rows[r][f] = column[r];
    }
    return rows;
}

// The leading numeric part of a field's text (0 when there is none), as
// Clipper takes the value of a numeric field that holds other text.
double leading_number(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ')
        ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    return end == p ? 0.0 : v;
}

// Clipper's STR(value, width, decimals).
std::string str(double v, int width, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%*.*f", width, decimals, v);
    std::string s(text);
    return static_cast<int>(s.size()) > width ? std::string(static_cast<size_t>(width), '*') : s;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A number as the tests compare numbers: by value.
std::string number_text(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

// The value of an NDX number key: an IEEE double, little- or big-endian.
double ndx_double(const std::string& key, bool big_endian) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(key[static_cast<size_t>(big_endian ? 7 - i : i)]);
    double v;
    std::memcpy(&v, b, 8);
    return v;
}

// The value of an MDX number key: byte 0 the exponent (0x34 + the digits
// before the decimal point), byte 1 the sign in its top bit, then packed
// decimal digits.
double mdx_bcd(const std::string& key) {
    const int exponent = static_cast<unsigned char>(key[0]) - 0x34;
    double v = 0, scale = 0.1;
    for (size_t i = 2; i < key.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(key[i]);
        v += (b >> 4) * scale;
        scale /= 10;
        v += (b & 15) * scale;
        scale /= 10;
    }
    v *= std::pow(10.0, exponent);
    return (static_cast<unsigned char>(key[1]) & 0x80) ? -v : v;
}

enum class Format { ndx, ntx, mdx };
enum Check { sound = 0, damaged = 1, either = 2 };

struct More {
    const char* index;                // under more/
    const char* dbf;                  // under the samples directory
    const char* tag;                  // the MDX tag
    std::vector<std::string> fields;  // the fields the key is made of
    // The key of a record as the index stores it, or (with as_value) its
    // value; null: the keys are not compared (a stale index).
    std::function<std::string(const Row&)> key;
    // An index key made comparable with key(): numbers to their value.
    std::function<std::string(const std::string&)> as_value = nullptr;
    // The records the index holds; null: every record.
    std::function<bool(long recno, const Row&)> holds = nullptr;
    Check check = sound;
    const char* fault = nullptr;  // a part of the fault named
    bool ordered = true;          // in this library's key order: seeks work
};

void PrintTo(const More& m, std::ostream* os) {
    *os << m.index << (m.tag ? std::string(" tag ") + m.tag : std::string());
}

Format format_of(const std::string& name) {
    const std::string ext = upper(name.substr(name.rfind('.')));
    return ext == ".NDX" ? Format::ndx : ext == ".NTX" ? Format::ntx : Format::mdx;
}

std::function<std::string(const Row&)> fields_joined(std::vector<std::string> names) {
    return [names](const Row& r) {
        std::string k;
        for (const std::string& n : names)
            k += r.at(n);
        return k;
    };
}

std::function<std::string(const Row&)> field_number(std::string name) {
    return [name](const Row& r) { return number_text(leading_number(r.at(name))); };
}

// NTX keys of numbers: the field's text with its leading blanks as zeros.
std::function<std::string(const Row&)> ntx_number(std::string name) {
    return [name](const Row& r) {
        std::string v = r.at(name);
        for (char& c : v) {
            if (c != ' ') break;
            c = '0';
        }
        return v;
    };
}

const auto ndx_le = [](const std::string& k) { return number_text(ndx_double(k, false)); };
const auto ndx_be = [](const std::string& k) { return number_text(ndx_double(k, true)); };
const auto bcd = [](const std::string& k) { return number_text(mdx_bcd(k)); };

// Clipper's COD_CLI+STR(EP,2,0)+STR(correl1,4,0)[+STR(correl2,2,0)].
std::function<std::string(const Row&)> menupat_key(bool with_correl2) {
    return [with_correl2](const Row& r) {
        std::string k =
            r.at("COD_CLI") + str(leading_number(r.at("EP")), 2, 0) + str(leading_number(r.at("CORREL1")), 4, 0);
        if (with_correl2) k += str(leading_number(r.at("CORREL2")), 2, 0);
        return k;
    };
}

const std::vector<std::string> menupat_fields = {"COD_CLI", "EP", "CORREL1", "CORREL2"};

const More all_more[] = {
    {"harbour-starttotvsip/CLI00001.ntx",
     "more/harbour-starttotvsip/CLIENTES.DBF",
     nullptr,
     {"NOME"},
     fields_joined({"NOME"})},
    {"harbour-starttotvsip/CLI00002.ntx",
     "more/harbour-starttotvsip/CLIENTES.DBF",
     nullptr,
     {"CIDADE"},
     fields_joined({"CIDADE"})},
    {"clipper-menupat/DETALLE.NTX", "more/clipper-menupat/DETALLE.DBF", nullptr, menupat_fields, menupat_key(true)},
    {"clipper-menupat/MOVIM.NTX", "more/clipper-menupat/MOVIM.DBF", nullptr, menupat_fields, menupat_key(false)},
    {"clipper-menupat/UF.NTX", "more/clipper-menupat/UF.DBF", nullptr, {"FECHA_UF"}, fields_joined({"FECHA_UF"})},
    {"clipper-menupat/PORPAGAR.NTX",
     "more/clipper-menupat/PORPAGAR.DBF",
     nullptr,
     {"COD_CLI", "PROVEEDOR"},
     fields_joined({"COD_CLI", "PROVEEDOR"})},
    // Stale: records 1 to 5 as they were long ago.
    {"clipper-menupat/DETALLE.NDX", "more/clipper-menupat/DETALLE.DBF", nullptr, menupat_fields, nullptr, nullptr,
     [](long recno, const Row&) { return recno <= 5; }},
    {"vo-xsharp/test2Ansi1.ntx", "more/vo-xsharp/TEST2ANSI.DBF", nullptr, {"CHARFIELD"}, fields_joined({"CHARFIELD"})},
    {"vo-xsharp/test2Ansi3.ntx", "more/vo-xsharp/TEST2ANSI.DBF", nullptr, {"DATEFIELD"}, fields_joined({"DATEFIELD"})},
    {"vo-xsharp/10kSalary.ntx", "ntx/TEST10K.DBF", nullptr, {"SALARY"}, ntx_number("SALARY")},
    {"vo-xsharp/10kState.ntx", "ntx/TEST10K.DBF", nullptr, {"STATE"}, fields_joined({"STATE"})},
    // Ordered by a German collation, not byte-wise.
    {"vo-xsharp/TEST1ANSI1.NTX",
     "more/vo-xsharp/TEST1ANSI.DBF",
     nullptr,
     {"CHARFIELD"},
     fields_joined({"CHARFIELD"}),
     nullptr,
     nullptr,
     either,
     nullptr,
     false},
    {"xsharp/10kName1.ntx",
     "ntx/TEST10K.DBF",
     nullptr,
     {"LAST", "FIRST"},
     [](const Row& r) { return upper(r.at("LAST") + r.at("FIRST")); }},
    // Conditional: FOR AGE>40.
    {"xsharp/10kName2.ntx",
     "ntx/TEST10K.DBF",
     nullptr,
     {"LAST", "FIRST", "AGE"},
     [](const Row& r) { return upper(r.at("LAST") + r.at("FIRST")); },
     nullptr,
     [](long, const Row& r) { return leading_number(r.at("AGE")) > 40; }},
    {"tdbf/title.ndx", "more/tdbf/disco.DBF", nullptr, {"TITLE"}, fields_joined({"TITLE"})},
    {"tdbf/price.ndx",
     "more/tdbf/disco.DBF",
     nullptr,
     {"PRICE", "TITLE"},
     [](const Row& r) { return str(leading_number(r.at("PRICE")), 7, 2) + r.at("TITLE"); }},
    {"tdbf/disco.mdx", "more/tdbf/disco.DBF", "AUTHOR", {"AUTHOR"}, fields_joined({"AUTHOR"})},
    {"tdbf/tdbf_demo.mdx", "more/tdbf/TDBF_DEMO.DBF", "ID", {"ID"}, fields_joined({"ID"})},
    // Damaged as written: keys_max 127 leaves no room for a branch's last
    // pointer.
    {"tdbf-2015-11-03/tdbf_demo.mdx",
     "more/tdbf-2015-11-03/TDBF_DEMO.DBF",
     "ID",
     {"ID"},
     nullptr,
     nullptr,
     nullptr,
     damaged,
     "keys_max 127 does not fit a block"},
    // Descending.
    {"tdbf-2015-11-03/disco.mdx",
     "more/tdbf-2015-11-03/disco.DBF",
     "AUTHOR",
     {"AUTHOR"},
     fields_joined({"AUTHOR"}),
     nullptr,
     nullptr,
     either,
     nullptr,
     false},
    {"xbasej/testIndexAfterAdding_elmno.ndx",
     "more/xbasej/testIndexAfterAdding.dbf",
     nullptr,
     {"ELMNO"},
     field_number("ELMNO"),
     ndx_be},
    {"dbaseplus/engineer.ndx",
     "more/dbaseplus/qaid.DBF",
     nullptr,
     {"Engineer_No"},
     field_number("Engineer_No"),
     ndx_le},
    {"dbaseplus/qaid.MDX",
     "more/dbaseplus/qaid.DBF",
     "IMPORTANCE_ENGINEER",
     {"Importance", "Engineer_No"},
     [](const Row& r) {
         return str(leading_number(r.at("Importance")), 10, 0) + str(leading_number(r.at("Engineer_No")), 10, 0);
     }},
    {"dbaseplus/qaid.MDX", "more/dbaseplus/qaid.DBF", "IMPORTANCE", {"Importance"}, field_number("Importance"), bcd},
    {"dbaseplus/qaid.MDX", "more/dbaseplus/qaid.DBF", "ENGINEER_NO", {"Engineer_No"}, field_number("Engineer_No"), bcd},
    {"dbaseplus/qaid.MDX", "more/dbaseplus/qaid.DBF", "QAID_NO", {"QAID_No"}, fields_joined({"QAID_No"})},
    {"dbaseplus/qaid.MDX",
     "more/dbaseplus/qaid.DBF",
     "ENGINEER_IMPORTANCE",
     {"Importance", "Engineer_No"},
     [](const Row& r) {
         return str(leading_number(r.at("Engineer_No")), 10, 0) + str(leading_number(r.at("Importance")), 10, 0);
     }},
    {"dbaseplus/engineer.MDX",
     "more/dbaseplus/engineer.dbf",
     "ENGINEER_NO",
     {"Engineer_No"},
     fields_joined({"Engineer_No"})},
    {"dbaseplus/engineer.MDX", "more/dbaseplus/engineer.dbf", "LASTNAME", {"LastName"}, fields_joined({"LastName"})},
};

// The whole-file check: 0 sound, 1 with the fault named in `fault`.
int check_file(const std::string& path, std::string& fault) {
    switch (format_of(path)) {
        case Format::ndx: {
            const int r = ndx_check(path.c_str(), fault);
            EXPECT_GE(r, 0) << "cannot read " << path;
            return r;
        }
        case Format::ntx: {
            const int r = ntx_check(path.c_str(), fault);
            EXPECT_GE(r, 0) << "cannot read " << path;
            return r;
        }
        case Format::mdx: {
            MdxCheckReport report;
            const int r = mdx_check(path.c_str(), report);
            EXPECT_LE(r, 0) << "cannot read " << path;
            fault = report.problem;
            return r < 0 ? 1 : 0;
        }
    }
    return -1;
}

// Walks a cursor with top() and skip(1); the key bytes lie at key() + at.
template <class Cursor>
Entries walk(Cursor& c, std::size_t at, std::size_t key_len) {
    Entries out;
    EXPECT_EQ(c.top(), 0);
    if (c.eof()) return out;
    do {
        out.emplace_back(std::string(c.key() + at, key_len), c.recno());
        if (out.size() > 1000000) {
            ADD_FAILURE() << "the walk does not end";
            break;
        }
    } while (c.skip(1) == 1);
    return out;
}

// Each of the keys of entries first, middle and last is found, on the first
// entry with that key in the walk.
template <class Cursor>
void seek_three(Cursor& c, const Entries& entries) {
    for (size_t pick : {size_t(0), entries.size() / 2, entries.size() - 1}) {
        const std::string& key = entries[pick].first;
        size_t first = 0;
        while (entries[first].first != key)
            ++first;
        ASSERT_EQ(c.seek(StrSpan(key.data(), static_cast<unsigned>(key.size()))), 0) << "entry " << pick;
        EXPECT_EQ(c.recno(), entries[first].second) << "entry " << pick;
    }
}

class MoreSamples : public ::testing::TestWithParam<More> {};

TEST_P(MoreSamples, CheckWalkKeysAndSeeks) {
    SKIP_WITHOUT_SAMPLES();
    const More& m = GetParam();
    const std::string path = sample_file("more", m.index);
    const std::vector<unsigned char> before = read_bytes(path);
    ASSERT_FALSE(before.empty()) << path;

    std::string fault;
    const int checked = check_file(path, fault);
    if (m.check == either)
        EXPECT_TRUE(checked == 0 || (checked == 1 && !fault.empty())) << checked << " " << fault;
    else
        EXPECT_EQ(checked, m.check) << fault;
    if (m.fault) {
        EXPECT_NE(fault.find(m.fault), std::string::npos) << fault;
    }

    Entries entries;
    std::function<void(const Entries&)> seeks;
    switch (format_of(path)) {
        case Format::ndx: {
            NdxIndex ndx(path.c_str());
            ASSERT_EQ(ndx.open_ok, 1);
            entries = walk(ndx, 8, static_cast<std::size_t>(ndx.header.key_len));
            if (m.ordered && !entries.empty()) seek_three(ndx, entries);
            break;
        }
        case Format::ntx: {
            NtxIndex ntx(path.c_str());
            ASSERT_EQ(ntx.open_ok, 1);
            entries = walk(ntx, 8, static_cast<std::size_t>(ntx.key_len));
            if (m.ordered && !entries.empty()) seek_three(ntx, entries);
            break;
        }
        case Format::mdx: {
            MdxIndex mdx(path.c_str());
            if (m.check == damaged) {
                // Refused at open, not read outside its blocks.
                EXPECT_EQ(mdx.open_ok, 0);
                EXPECT_EQ(read_bytes(path), before);
                return;
            }
            ASSERT_EQ(mdx.open_ok, 1);
            MdxTag* t = mdx.tag(m.tag);
            ASSERT_NE(t, nullptr);
            entries = walk(*t, 4, static_cast<std::size_t>(t->key_len()));
            if (m.ordered && !entries.empty()) seek_three(*t, entries);
            break;
        }
    }

    // Every record the index holds once, with its key.
    const std::vector<Row> rows = dbf_rows(sample_file("", m.dbf), m.fields);
    ASSERT_FALSE(rows.empty());
    std::set<long> expected, seen;
    for (size_t r = 0; r < rows.size(); ++r)
        if (!m.holds || m.holds(static_cast<long>(r + 1), rows[r])) expected.insert(static_cast<long>(r + 1));
    long wrong_keys = 0;
    for (const auto& [key, recno] : entries) {
        ASSERT_TRUE(recno >= 1 && recno <= static_cast<long>(rows.size())) << recno;
        EXPECT_TRUE(seen.insert(recno).second) << "record " << recno << " twice";
        if (m.key) {
            const std::string stored = m.as_value ? m.as_value(key) : key;
            const std::string want = m.key(rows[static_cast<size_t>(recno - 1)]);
            if (stored != want && ++wrong_keys <= 5)
                ADD_FAILURE() << "record " << recno << ": key \"" << stored << "\", its fields \"" << want << "\"";
        }
    }
    EXPECT_EQ(wrong_keys, 0);
    EXPECT_EQ(seen, expected);

    // Reading changed nothing.
    EXPECT_EQ(read_bytes(path), before);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, MoreSamples, ::testing::ValuesIn(all_more),
                         [](const ::testing::TestParamInfo<More>& info) {
                             std::string name = info.param.index;
                             if (info.param.tag) name += std::string("_") + info.param.tag;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
