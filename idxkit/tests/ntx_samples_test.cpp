// NTX files written by other programs: each opens, walks in key order with
// the record numbers of its data file, seeks every key it holds, passes the
// whole-file check, and 10kDate.ntx shows the page structure of the page
// dump written by the program that made it.
#include "ntx_test_support.h"
#include "samples_dir.h"

#include <tarvello/idxkit/ntx_check.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

using namespace ntx_test;

namespace {

struct Sample {
    const char* index;
    const char* dbf;                  // null: keys are not the data file's
    std::vector<std::string> fields;  // fields whose values make the key
    long entries;
    long records_indexed;  // records 1 to this are in the index
    bool numeric = false;  // a number: leading blanks are stored as "0"
};

void PrintTo(const Sample& s, std::ostream* os) {
    *os << s.index;
}

// The key of a positive number: its text with the leading blanks as zeros.
std::string numeric_key(std::string v) {
    for (char& c : v) {
        if (c != ' ') break;
        c = '0';
    }
    return v;
}

const Sample all_samples[] = {
    {"10kDate.ntx", "TEST10K.DBF", {"HIREDATE"}, 10000, 10000},
    {"10kSalary.ntx", nullptr, {}, 10000, 0},
    {"10kState.ntx", nullptr, {}, 10000, 0},
    {"Custname.ntx", "Customer.dbf", {"LASTNAME", "FIRSTNAME"}, 20, 20},
    {"Custnum.ntx", "Customer.dbf", {"CUSTNUM"}, 20, 20, true},
    {"Ordcust.ntx", "Orders.dbf", {"CUSTNUM"}, 93, 93, true},
    {"Ordernum.ntx", "Orders.dbf", {"ORDERNUM"}, 93, 93, true},
};

class NtxSample : public NtxDirWithParam<Sample> {};

TEST_P(NtxSample, OpensWalksSeeksAndPassesTheCheck) {
    SKIP_WITHOUT_SAMPLES();
    const Sample& s = GetParam();
    const std::string path = copy_sample(s.index);
    NtxIndex index(path.c_str());
    ASSERT_EQ(index.open_ok, 1);

    const auto entries = walk(index);
    ASSERT_EQ(static_cast<long>(entries.size()), s.entries);
    for (size_t i = 1; i < entries.size(); ++i)
        ASSERT_LE(entries[i - 1].first, entries[i].first) << "entry " << i;

    auto back = walk_back(index);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, entries);

    if (s.dbf) {
        const auto values = dbf_values(samples(s.dbf), s.fields);
        std::vector<int> seen(values.size() + 1, 0);
        for (const auto& [key, rec] : entries) {
            ASSERT_GE(rec, 1);
            ASSERT_LE(rec, s.records_indexed);
            const std::string& field = values[static_cast<size_t>(rec - 1)];
            EXPECT_EQ(key, s.numeric ? numeric_key(field) : field) << "record " << rec;
            ++seen[static_cast<size_t>(rec)];
        }
        for (long r = 1; r <= s.records_indexed; ++r)
            EXPECT_EQ(seen[static_cast<size_t>(r)], 1) << "record " << r;
    }
    if (std::string(s.index) == "10kState.ntx") {
        for (size_t i = 0; i < entries.size(); ++i)
            ASSERT_EQ(entries[i], std::make_pair(std::string("IL"), static_cast<long>(i + 1)));
    }

    // Seeking each distinct key lands on its first entry in key order.
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0 && entries[i].first == entries[i - 1].first) continue;
        StrSpan key(entries[i].first.data(), static_cast<unsigned>(entries[i].first.size()));
        ASSERT_EQ(index.seek(key), 0) << entries[i].first;
        ASSERT_EQ(index.recno(), entries[i].second) << entries[i].first;
    }
    // A text beyond every key answers 2 at the end.
    const std::string high(static_cast<size_t>(index.key_len), '\xff');
    StrSpan beyond(high.data(), static_cast<unsigned>(high.size()));
    EXPECT_EQ(index.seek(beyond), 2);
    EXPECT_EQ(index.eof(), 1);
    EXPECT_EQ(index.close(), 0);

    std::string fault;
    NtxCheckStats stats;
    EXPECT_EQ(ntx_check(path.c_str(), fault, &stats), 0) << fault;
    EXPECT_EQ(stats.entries, s.entries);
    // Reading changed nothing.
    EXPECT_EQ(read_bytes(path), read_bytes(samples(s.index)));
}

INSTANTIATE_TEST_SUITE_P(RealFiles, NtxSample, ::testing::ValuesIn(all_samples), [](const auto& info) {
    std::string n = info.param.index;
    return n.substr(0, n.find('.'));
});

struct DumpItem {
    long child, recno;
    std::string key_hex;
    bool operator==(const DumpItem&) const = default;
};

struct DumpPage {
    long offset = 0;
    int n = 0;
    std::vector<DumpItem> items;
    long right = -1;  // -1: the dump stops inside the page
};

std::vector<DumpPage> parse_dump(const std::string& path) {
    std::ifstream in(path);
    std::vector<DumpPage> pages;
    const std::regex page_line(R"(^Page (\d+), # of keys: (\d+))");
    const std::regex item_line(R"(^Item +(\d+), Page +(\d+) Record +(\d+) : ([0-9A-F]+) )");
    const std::regex right_line(R"(^Right page reference (\d+))");
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, page_line)) {
            pages.push_back({std::stol(m[1]), std::stoi(m[2]), {}, -1});
        } else if (!pages.empty() && std::regex_search(line, m, item_line)) {
            EXPECT_EQ(std::stoul(m[1]), pages.back().items.size());
            pages.back().items.push_back({std::stol(m[2]), std::stol(m[3]), m[4]});
        } else if (!pages.empty() && std::regex_search(line, m, right_line)) {
            pages.back().right = std::stol(m[1]);
        }
    }
    return pages;
}

std::string hex(const char* p, int n) {
    std::string out;
    char buf[3];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(p[i]));
        out += buf;
    }
    return out;
}

// The pages in the order the dump lists them (the root, then each subtree
// in key order), as the cursor's cached pages show them.
void visit(NtxIndex& index, std::vector<DumpPage>& out) {
    NtxBlock* b = index.block();
    DumpPage p;
    p.offset = b->file_block * 512;
    p.n = b->n();
    for (int i = 0; i < p.n; ++i)
        p.items.push_back({b->child(i), b->recno(i), hex(b->key_data(i), index.key_len)});
    p.right = b->child(p.n);
    out.push_back(p);
    if (b->leaf()) return;
    for (int i = 0; i <= p.n; ++i) {
        index.block()->key_on = static_cast<short>(i);
        ASSERT_EQ(index.down(), 0);
        visit(index, out);
        ASSERT_EQ(index.up(), 0);
    }
}

TEST(NtxDump, PageStructureOf10kDateEqualsTheDump) {
    SKIP_WITHOUT_SAMPLES();
    const auto dump = parse_dump(samples("10kDate.ntx.DMP"));
    ASSERT_GT(dump.size(), 100u);
    NtxIndex index(samples("10kDate.ntx").c_str());
    ASSERT_EQ(index.open_ok, 1);
    ASSERT_EQ(index.top(), 0);
    ASSERT_EQ(index.up_to_root(), 0);
    std::vector<DumpPage> seen;
    visit(index, seen);
    ASSERT_GE(seen.size(), dump.size());
    for (size_t i = 0; i < dump.size(); ++i) {
        const DumpPage& d = dump[i];
        const DumpPage& s = seen[i];
        ASSERT_EQ(s.offset, d.offset) << "page " << i;
        EXPECT_EQ(s.n, d.n) << "page at " << d.offset;
        if (d.right < 0) {
            // The dump of this page stops early: its items so far.
            ASSERT_LE(d.items.size(), s.items.size());
            EXPECT_TRUE(std::equal(d.items.begin(), d.items.end(), s.items.begin())) << "page at " << d.offset;
        } else {
            EXPECT_EQ(s.items, d.items) << "page at " << d.offset;
            EXPECT_EQ(s.right, d.right) << "page at " << d.offset;
        }
    }
    // Only the page the dump stops inside is incomplete, and it is the last
    // one the dump reaches.
    for (size_t i = 0; i + 1 < dump.size(); ++i)
        EXPECT_GE(dump[i].right, 0) << "page at " << dump[i].offset;
    EXPECT_EQ(dump.back().offset, 111616);
    EXPECT_EQ(dump.back().items.size(), 17u);
}

}  // namespace
