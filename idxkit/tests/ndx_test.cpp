// NDX indexes: real files written by other programs, the cursor's edge
// cases, maintenance edge cases, malformed files, and two objects sharing
// one file.

#include <tarvello/idxkit/ndx.h>

#include "ndx_test_util.h"
#include "samples_dir.h"
#include "test_dir.h"

#include <algorithm>
#include <filesystem>
#include <set>

using namespace ndx_test;

namespace {

struct Sample {
    const char* index;
    const char* dbf;
    std::vector<std::string> fields;
};

const Sample samples[] = {
    {"test_ix.NDX", "test_ix.DBF", {"aaa"}},
    {"classId.ndx", "class.dbf", {"classid"}},
    {"TchrClass.ndx", "class.dbf", {"teacherid", "classid"}},
    {"testupdidx.ndx", "testupdidx.dbf", {"first"}},
};

std::string sample_path(const char* name) {
    return sample_file("ndx", name);
}

class NdxSamples : public TestDir {};

// Each real file opens, walks in key order in both directions with the
// record numbers of its data file, finds every key by seek and passes the
// independent check.
TEST_F(NdxSamples, OpenWalkSeekAndCheck) {
    SKIP_WITHOUT_SAMPLES();
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.index);
        std::string path = at(s.index);
        std::filesystem::copy_file(sample_path(s.index), path);
        auto expected = dbf_keys(sample_path(s.dbf), s.fields);
        ASSERT_FALSE(expected.empty());

        NdxIndex ndx(path.c_str());
        ASSERT_EQ(ndx.open_ok, 1);
        auto forward = walk_forward(ndx);
        EXPECT_EQ(forward.size(), expected.size());
        std::set<long> records;
        for (size_t i = 0; i < forward.size(); ++i) {
            const auto& [key, recno] = forward[i];
            ASSERT_TRUE(expected.count(recno)) << recno;
            EXPECT_EQ(key, expected[recno].substr(0, key.size())) << "record " << recno;
            records.insert(recno);
            if (i > 0) {
                EXPECT_LE(forward[i - 1].first, forward[i].first);
            }
        }
        EXPECT_EQ(records.size(), expected.size());
        EXPECT_EQ(walk_backward(ndx), forward);

        for (size_t i = 0; i < forward.size(); ++i) {
            if (i > 0 && forward[i - 1].first == forward[i].first) continue;
            StrSpan k(forward[i].first.data(), static_cast<unsigned>(forward[i].first.size()));
            EXPECT_EQ(ndx.seek(k), 0);
            EXPECT_EQ(ndx.recno(), forward[i].second);
            EXPECT_EQ(ndx.go(k, forward[i].second), 0);
        }
        EXPECT_EQ(check_file(path, false), "");
    }
}

// A name without extension gets "NDX", and the file is found whatever the
// case of its name on disk; the tag name is the upper-cased base name.
TEST_F(NdxSamples, OpenByBaseNameAndTagName) {
    SKIP_WITHOUT_SAMPLES();
    std::filesystem::copy_file(sample_path("classId.ndx"), at("classId.ndx"));
    NdxIndex ndx(at("classId").c_str());
    ASSERT_EQ(ndx.open_ok, 1);
    EXPECT_STREQ(ndx.name.ptr(), "CLASSID");
    EXPECT_EQ(ndx.header.key_len, 9);
    EXPECT_EQ(ndx.top(), 0);
    EXPECT_FALSE(ndx.eof());
}

// Another program's file keeps the equal keys "11" in descending record
// number (3, 2, 1): every pair is still found, removed and refused as a
// duplicate.
TEST_F(NdxSamples, PairsAmongEqualKeysInAnyOrder) {
    SKIP_WITHOUT_SAMPLES();
    std::string path = copy_writable(sample_path("testupdidx.ndx"), "testupdidx.ndx");
    NdxIndex ndx(path.c_str());
    ASSERT_EQ(ndx.open_ok, 1);
    EXPECT_EQ(ndx.go(StrText("11"), 2), 0);
    EXPECT_EQ(ndx.recno(), 2);
    EXPECT_EQ(ndx.go(StrText("11"), 1), 0);
    EXPECT_EQ(ndx.add(StrText("11"), 1), -340);
    EXPECT_EQ(ndx.go(StrText("11"), 7), 1);
    EXPECT_EQ(ndx.remove(StrText("11"), 2), 0);
    EXPECT_EQ(ndx.remove(StrText("11"), 2), 5);
    ASSERT_EQ(ndx.close(), 0);
    EXPECT_EQ(check_file(path, false), "");
    ASSERT_EQ(ndx.open(), 0);
    std::vector<Entry> left = {{"11", 3}, {"11", 1}};
    EXPECT_EQ(walk_forward(ndx), left);
}

class NdxCursor : public TestDir {
protected:
    // A new index with the given (key, record) pairs added in this order.
    std::string build(const std::vector<Entry>& entries, int key_len = 8, int unique = 0) {
        std::string path = at("t.ndx");
        EXPECT_EQ(NdxIndex::create(path.c_str(), key_len, unique), 0);
        NdxIndex ndx(path.c_str());
        EXPECT_EQ(ndx.open_ok, 1);
        for (const auto& [k, r] : entries)
            EXPECT_EQ(ndx.add(StrText(k.c_str()), r), 0) << k;
        EXPECT_EQ(ndx.close(), 0);
        EXPECT_EQ(check_file(path), "");
        return path;
    }
};

TEST_F(NdxCursor, EmptyIndex) {
    std::string path = build({});
    EXPECT_EQ(check_file(path), "");
    NdxIndex ndx(path.c_str());
    ASSERT_EQ(ndx.open_ok, 1);
    EXPECT_EQ(ndx.recno(), -2);
    EXPECT_EQ(ndx.top(), 0);
    EXPECT_TRUE(ndx.eof());
    EXPECT_EQ(ndx.bottom(), 0);
    EXPECT_TRUE(ndx.eof());
    EXPECT_EQ(ndx.skip(1), 0);
    EXPECT_EQ(ndx.seek(StrText("A")), 2);
}

TEST_F(NdxCursor, SkipPastEndsSeekPrefixAndDuplicates) {
    std::string path = build({{"CC", 3}, {"AA", 1}, {"BB", 2}, {"DD", 4}, {"BB", 9}, {"BB", 5}});
    NdxIndex ndx(path.c_str());
    ASSERT_EQ(ndx.top(), 0);
    // Equal keys in ascending record number.
    std::vector<Entry> want = {{"AA      ", 1}, {"BB      ", 2}, {"BB      ", 5},
                               {"BB      ", 9}, {"CC      ", 3}, {"DD      ", 4}};
    EXPECT_EQ(walk_forward(ndx), want);

    ASSERT_EQ(ndx.seek(StrText("BB      ")), 0);
    ASSERT_EQ(ndx.skip(2), 2);  // on (BB, 9); three entries behind the second BB
    ASSERT_EQ(ndx.seek(StrText("BB      ")), 0);
    ASSERT_EQ(ndx.skip(1), 1);
    EXPECT_EQ(ndx.skip(5), 3);
    EXPECT_EQ(ndx.recno(), 4);
    ASSERT_EQ(ndx.top(), 0);
    ASSERT_EQ(ndx.skip(1), 1);
    EXPECT_EQ(ndx.skip(-5), -1);
    EXPECT_EQ(ndx.recno(), 1);

    EXPECT_EQ(ndx.seek(StrText("C")), 0);  // a prefix finds the first key with it
    EXPECT_EQ(ndx.recno(), 3);
    EXPECT_EQ(ndx.seek(StrText("BC")), 2);
    EXPECT_EQ(ndx.recno(), 3);
    EXPECT_EQ(ndx.seek(StrText("ZZ")), 2);
    EXPECT_TRUE(ndx.eof());
}

TEST_F(NdxCursor, Position) {
    std::string path = build({{"ONLY", 7}});
    {
        NdxIndex ndx(path.c_str());
        ASSERT_EQ(ndx.top(), 0);
        EXPECT_DOUBLE_EQ(ndx.position(), 0.5);
    }
    std::vector<Entry> many;
    for (int i = 0; i < 500; ++i) {
        char k[16];
        std::snprintf(k, sizeof k, "K%05d", (i * 7919) % 500);
        many.emplace_back(k, i + 1);
    }
    path = build(many);
    NdxIndex ndx(path.c_str());
    ASSERT_EQ(ndx.position(1.0), 0);
    EXPECT_EQ(key_of(ndx).substr(0, 6), "K00499");
    ASSERT_EQ(ndx.position(0.0), 0);
    EXPECT_EQ(key_of(ndx).substr(0, 6), "K00000");
    ASSERT_EQ(ndx.position(0.5), 0);
    EXPECT_NEAR(ndx.position(), 0.5, 0.05);
    EXPECT_EQ(key_of(ndx).substr(0, 3), "K00");
    EXPECT_NEAR(std::stoi(key_of(ndx).substr(1, 5)), 250, 25);
}

// Headers that fail the open checks are refused.
TEST_F(NdxCursor, RefusedHeaders) {
    struct Case {
        long offset;
        std::string bytes;
    };
    const Case cases[] = {
        {14, le16(3)},   {14, le16(51)}, {12, le16(0)},
        {12, le16(101)}, {4, le32(0)},   {18, le16(10)},  // entry_size below key_len + 8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        std::string path = build({{"A", 1}});
        patch(path, c.offset, c.bytes);
        NdxIndex ndx(path.c_str());
        EXPECT_EQ(ndx.open_ok, 0);
        EXPECT_EQ(ndx.top(), -1);
        EXPECT_NE(check_file(path), "");
    }
    NdxIndex missing(at("none.ndx").c_str());
    EXPECT_EQ(missing.open_ok, 0);
}

TEST_F(NdxCursor, AddEdgeCases) {
    std::string path = at("u.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), 4, 1), 0);
    {
        NdxIndex ndx(path.c_str());
        EXPECT_EQ(ndx.add(StrText("ABCD"), 1), 0);
        EXPECT_EQ(ndx.add(StrText("ABCD"), 1), -340);
        EXPECT_EQ(ndx.add(StrText("ABCD"), 2), 20);
    }
    path = at("n.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), 4, 0), 0);
    NdxIndex ndx(path.c_str());
    const int keys_max = ndx.header.keys_max;
    ASSERT_EQ(keys_max, 42);
    for (int i = 0; i < keys_max; ++i) {
        char k[8];
        std::snprintf(k, sizeof k, "%04d", i * 2);
        ASSERT_EQ(ndx.add(StrText(k), i + 1), 0);
    }
    EXPECT_EQ(ndx.header.next_free, 2);
    EXPECT_EQ(ndx.add(StrText("0002"), 100), 0);  // after (0002, 2)
    // The full root leaf split: a new root with one key and two children.
    EXPECT_EQ(ndx.header.next_free, 4);
    EXPECT_EQ(ndx.header.root, 3);
    ASSERT_EQ(ndx.seek(StrText("0002")), 0);
    EXPECT_EQ(ndx.recno(), 2);
    EXPECT_EQ(ndx.skip(1), 1);
    EXPECT_EQ(ndx.recno(), 100);
    ASSERT_EQ(ndx.close(), 0);
    EXPECT_EQ(check_file(path), "");

    std::string raw;
    {
        std::ifstream in(path, std::ios::binary);
        raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_EQ(raw.size(), 4u * 512);
    const char* root = raw.data() + 3 * 512;
    EXPECT_EQ(root[0], 1);  // one key
    EXPECT_EQ(std::string(root + 4, 4), le32(1));
    EXPECT_EQ(std::string(root + 4 + 12, 4), le32(2));  // rightmost child
    // The root key is the greatest key of the left half (block 1).
    const int left_n = raw[512];
    EXPECT_EQ(left_n, 22);
    EXPECT_EQ(std::string(root + 12, 4), raw.substr(512 + 4 + (left_n - 1) * 12 + 8, 4));
}

TEST_F(NdxCursor, RemoveEdgeCases) {
    std::string path = build({{"K1", 1}});
    {
        NdxIndex ndx(path.c_str());
        EXPECT_EQ(ndx.remove(StrText("K1      "), 2), 5);
        EXPECT_EQ(ndx.remove(StrText("K9      "), 1), 5);
        EXPECT_EQ(ndx.remove(StrText("K1      "), 1), 0);
        EXPECT_EQ(ndx.header.root, 1);
        EXPECT_EQ(ndx.header.next_free, 2);
        EXPECT_EQ(ndx.top(), 0);
        EXPECT_TRUE(ndx.eof());
    }
    EXPECT_EQ(check_file(path), "");

    // Two leaves; removing the last entry of the left leaf moves its branch key.
    std::vector<Entry> entries;
    for (int i = 0; i < 43; ++i) {
        char k[8];
        std::snprintf(k, sizeof k, "%03d", i);
        entries.emplace_back(k, i + 1);
    }
    path = build(entries, 4);
    auto root_key = [&path] {
        std::ifstream in(path, std::ios::binary);
        char k[4];
        in.seekg(3 * 512 + 4 + 8);
        in.read(k, 4);
        return std::string(k, 4);
    };
    ASSERT_EQ(root_key(), "020 ");  // the left leaf holds 000 to 020
    NdxIndex ndx(path.c_str());
    ASSERT_EQ(ndx.header.root, 3);
    ASSERT_EQ(ndx.remove(StrText("005 "), 6), 0);  // inside the leaf: no branch key moves
    ASSERT_EQ(ndx.unlock(), 0);
    EXPECT_EQ(root_key(), "020 ");
    ASSERT_EQ(ndx.remove(StrText("020 "), 21), 0);  // its last entry: the branch key follows
    ASSERT_EQ(ndx.remove(StrText("000 "), 1), 0);
    ASSERT_EQ(ndx.close(), 0);
    EXPECT_EQ(root_key(), "019 ");
    EXPECT_EQ(check_file(path), "");
    ASSERT_EQ(ndx.open(), 0);
    auto all = walk_forward(ndx);
    ASSERT_EQ(all.size(), 40u);
    EXPECT_EQ(all.front().first, "001 ");
    EXPECT_TRUE(std::none_of(all.begin(), all.end(), [](const Entry& e) { return e.first == "020 "; }));
}

// Malformed trees answer -1 (at once, or when a walk reaches the fault) and
// are named by the check.
TEST_F(NdxCursor, MalformedFiles) {
    std::vector<Entry> entries;
    for (int i = 0; i < 200; ++i) {
        char k[8];
        std::snprintf(k, sizeof k, "%04d", i);
        entries.emplace_back(k, i + 1);
    }
    struct Case {
        const char* what;
        long root_offset;  // offset in the root block
        long value;        // -1: the root's own number
        int fails;         // 1: top() fails; 2: a walk fails; 0: only the check sees it
    };
    const Case cases[] = {
        {"child past the end", 4, 9999, 1},
        {"key count above keys_max", 0, 43, 1},
        {"second child is the header", 4 + 12, 0, 2},
        {"second child is the root (cycle)", 4 + 12, -1, 2},
        {"first child is the second (reached twice)", 4, -2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = build(entries, 4);
        long root, second;
        {
            NdxIndex ndx(path.c_str());
            root = ndx.header.root;
            std::ifstream in(path, std::ios::binary);
            char b[16];
            in.seekg(root * 512 + 16);
            in.read(b, 4);
            second = static_cast<unsigned char>(b[0]) | static_cast<unsigned char>(b[1]) << 8;
        }
        long value = c.value == -1 ? root : c.value == -2 ? second : c.value;
        patch(path, root * 512 + c.root_offset, le32(value));
        NdxIndex ndx(path.c_str());
        ASSERT_EQ(ndx.open_ok, 1);
        int top = ndx.top();
        if (c.fails == 1) {
            EXPECT_EQ(top, -1);
            EXPECT_EQ(ndx.seek(StrText("0000")), -1);
        } else {
            ASSERT_EQ(top, 0);
            long walked = 0, last;
            while ((last = ndx.skip(1)) == 1 && walked < 10000)
                ++walked;
            EXPECT_EQ(last, c.fails == 2 ? -1 : 0);
            EXPECT_LT(walked, 10000);
        }
        EXPECT_NE(check_file(path), "");
    }
}

// A second object on the same file sees a change after its next lock.
// The blocks of the path, root first, by block number.
std::vector<long> path_blocks(const NdxIndex& ndx) {
    std::vector<long> numbers;
    for (LinkIterator it(ndx.blocks); Link* l = it();)
        numbers.push_back(static_cast<NdxBlock*>(l)->file_block);
    return numbers;
}

// A seek leaves the path from the root to the leaf of its key and nothing
// saved, whatever the path before it: another subtree, the same key, a
// path that a skip left with blocks saved, a tree that grew a level, and a
// path with changed blocks (which reach the file).
TEST_F(NdxCursor, ASeekLeavesThePathOfItsKey) {
    std::vector<Entry> entries;
    for (int i = 0; i < 3000; ++i)
        entries.push_back({"K" + std::to_string(100000 + (i * 7919) % 3000), i + 1});
    std::string path = build(entries);
    NdxIndex ndx(path.c_str());
    ASSERT_EQ(ndx.open_ok, 1);
    auto seek_and_check = [&](int i) {
        const std::string key = "K" + std::to_string(100000 + i);
        ASSERT_EQ(ndx.seek(StrText(key.c_str())), 0) << key;
        const std::vector<long> numbers = path_blocks(ndx);
        EXPECT_GE(numbers.size(), 3u) << key;
        EXPECT_EQ(std::set<long>(numbers.begin(), numbers.end()).size(), numbers.size()) << key;
        EXPECT_EQ(ndx.saved.first(), nullptr) << key;
        EXPECT_TRUE(ndx.block()->leaf()) << key;
        EXPECT_EQ(std::string(ndx.block()->key_data(ndx.block()->key_on), key.size()), key);
    };
    for (int i : {0, 2999, 1500, 1500, 1, 2998})
        seek_and_check(i);
    // A walk backwards over a leaf boundary saves blocks.
    ASSERT_EQ(ndx.seek(StrText("K101500")), 0);
    ASSERT_EQ(ndx.skip(-40), -40);
    ASSERT_EQ(ndx.skip(80), 80);
    seek_and_check(1500);
    seek_and_check(10);
    const std::size_t depth = path_blocks(ndx).size();
    // Changed blocks on the path, and a tree that grows a level.
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(ndx.add(StrText(("L" + std::to_string(100000 + i)).c_str()), 5000 + i), 0);
    seek_and_check(2000);
    EXPECT_GT(path_blocks(ndx).size(), depth);
    ASSERT_EQ(ndx.seek(StrText("L119999")), 0);
    EXPECT_EQ(ndx.recno(), 24999);
    ASSERT_EQ(ndx.close(), 0);
    EXPECT_EQ(check_file(path), "");
}

TEST_F(NdxCursor, SecondObjectSeesChangesAfterLock) {
    std::string path = build({{"B", 2}});
    NdxIndex reader(path.c_str());
    NdxIndex writer(path.c_str());
    ASSERT_EQ(reader.top(), 0);
    EXPECT_EQ(walk_forward(reader).size(), 1u);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(writer.add(StrText("A"), 100 + i), 0);
    ASSERT_EQ(writer.unlock(), 0);
    // Still locked: the reader's cached view stands.
    EXPECT_EQ(walk_forward(reader).size(), 1u);
    ASSERT_EQ(reader.unlock(), 0);
    auto seen = walk_forward(reader);
    ASSERT_EQ(seen.size(), 101u);
    EXPECT_EQ(seen.front().second, 100);
    EXPECT_EQ(seen.back().second, 2);
    ASSERT_EQ(reader.remove(StrText("B"), 2), 0);
    ASSERT_EQ(reader.unlock(), 0);
    ASSERT_EQ(writer.unlock(), 0);
    EXPECT_EQ(walk_forward(writer).size(), 100u);
    EXPECT_EQ(check_file(path), "");
}

}  // namespace
