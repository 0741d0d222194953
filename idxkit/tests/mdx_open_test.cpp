// Opening MDX files: the real sample files, the header checks, the tag table
// and tag headers, and tag lookup.
#include "mdx_testing.h"
#include "samples_dir.h"

#include <algorithm>
#include <map>

using namespace mdx_testing;

namespace {

// Records of TEST.DBF as (field value, record number), read straight from
// the data file.
std::vector<std::pair<std::string, long>> dbf_field(const std::string& path, const std::string& field) {
    std::vector<std::pair<std::string, long>> out;
    long recno = 0;
    // Record numbers come from the position alone: the first value gets 1, the next 2. Each string
    // is moved out of the temporary vector, which the loop keeps alive until it ends.
    for (std::string& value : file_bytes::dbf_values(path, {field}))
        out.emplace_back(std::move(value), ++recno);
    return out;
}

class MdxOpen : public MdxDir {};

TEST_F(MdxOpen, RealFileListsBothTagsAndWalksTheCharacterTagInKeyOrder) {
    SKIP_WITHOUT_SAMPLES();
    MdxIndex mdx(samples("TEST.MDX").c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    EXPECT_EQ(mdx.tag_count(), 2);  // byte 31 holds 0x1B: the count is 16 bits
    EXPECT_EQ(mdx.block_size(), 1024);
    std::vector<std::string> names;
    // The iterator answers null after the last link, which ends the loop. The cast relies on this
    // list holding MdxTag objects only.
    for (LinkIterator it(mdx.tags); Link* l = it();)
        names.push_back(static_cast<MdxTag*>(l)->tag_name.ptr());
    EXPECT_EQ(names, (std::vector<std::string>{"TEST1", "TEST2"}));

    MdxTag* t1 = mdx.tag("TEST1");
    ASSERT_NE(t1, nullptr);
    EXPECT_EQ(t1->type(), 'C');
    EXPECT_EQ(t1->key_len(), 50);
    EXPECT_EQ(t1->recno(), -2);  // no current block yet
    // Pairs sort by text and then by record number, the order in which the tag holds equal keys.
    // The comparison includes trailing blanks, so the field values must be as wide as the 50-byte
    // keys.
    auto expected = dbf_field(samples("TEST.DBF"), "TEST1");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walk(*t1), expected);

    // Seek by a prefix of the key, and past every key.
    EXPECT_EQ(t1->seek(StrText("test2")), 0);
    EXPECT_EQ(t1->recno(), 2);
    // "tesu" is greater than "test1" and "test2" at its fourth byte, so no key follows it: seek
    // answers 2 and the tag stands at the end, until bottom() gives it a current entry again.
    EXPECT_EQ(t1->seek(StrText("tesu")), 2);
    EXPECT_EQ(t1->eof(), 1);
    EXPECT_EQ(t1->bottom(), 0);
    EXPECT_EQ(t1->recno(), 2);
    // Only two entries precede the last of the three, so skip answers the steps really made, -2
    // and not -5, and stops on the first key, "0test3" of record 3.
    EXPECT_EQ(t1->skip(-5), -2);
    EXPECT_EQ(t1->recno(), 3);

    EXPECT_TRUE(sound(samples("TEST.MDX")));
}

TEST_F(MdxOpen, RealNumericTagWalksInTreeOrder) {
    SKIP_WITHOUT_SAMPLES();
    MdxIndex mdx(samples("TEST.MDX").c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    MdxTag* t2 = mdx.tag("TEST2");
    ASSERT_NE(t2, nullptr);
    EXPECT_EQ(t2->type(), 'N');
    EXPECT_EQ(t2->key_len(), 12);
    // BCD keys of 10, 15 and 20: the order of the numbers in the data file.
    auto numbers = dbf_field(samples("TEST.DBF"), "TEST2");
    // The field values are text, so they are compared as numbers; as text, "9" would sort after
    // "10".
    std::sort(numbers.begin(), numbers.end(), [](auto& a, auto& b) { return std::stol(a.first) < std::stol(b.first); });
    std::vector<long> expected, got;
    for (auto& [value, recno] : numbers)
        expected.push_back(recno);
    // The keys are BCD bytes and cannot be compared with the field text, so only the record
    // numbers are collected.
    for (auto& [key, recno] : walk(*t2))
        got.push_back(recno);
    EXPECT_EQ(got, expected);
}

TEST_F(MdxOpen, HeaderOnlyFileOpensWithoutTags) {
    SKIP_WITHOUT_SAMPLES();
    MdxIndex mdx(samples("test.mdx").c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    EXPECT_EQ(mdx.tag_count(), 0);
    EXPECT_EQ(mdx.tags.first(), nullptr);
    EXPECT_EQ(mdx.tag("TEST"), nullptr);
    EXPECT_EQ(mdx.close(), 0);
    EXPECT_TRUE(sound(samples("test.mdx")));
}

TEST_F(MdxOpen, DefaultExtensionAndTagNamesMatchExactly) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("TEST.MDX");
    std::vector<unsigned char> b = read_bytes(path);
    // The tag table's first entry starts at 544: four bytes for the block of the tag header, then
    // ten for the name. The lookups below show that the stored name is folded to upper case and
    // loses its padding, while the argument is compared as given.
    std::memcpy(&b[544 + 4], "test1     ", 10);  // stored lower case, blank-padded
    write_bytes(path, b);
    MdxIndex mdx(at("TEST").c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    EXPECT_NE(mdx.tag("TEST1"), nullptr);
    EXPECT_EQ(mdx.tag("test1"), nullptr);
    EXPECT_EQ(mdx.tag("TEST"), nullptr);
    EXPECT_EQ(mdx.tag(nullptr), nullptr);
}

TEST_F(MdxOpen, BadHeadersAndTagTablesAreRefused) {
    SKIP_WITHOUT_SAMPLES();
    struct Case {
        const char* what;
        // A plain function pointer is enough because none of the lambdas below captures anything.
        void (*spoil)(std::vector<unsigned char>&);
    };
    // Each case breaks one rule. For example, 1536 is 3 x 512 while block_units stays 2, and 19
    // entries of at least 54 bytes need 1026 bytes, more than a 1024-byte block. A length of 560
    // ends inside the first 32-byte table entry.
    const Case cases[] = {
        {"block_units 0", [](auto& b) { put16(b, 20, 0); }},
        {"block_units 33",
         [](auto& b) {
             put16(b, 20, 33);
             // The size is changed along with the units so that the two still agree, and only the
             // upper limit of 32 units can refuse the file.
             put16(b, 22, 33 * 512);
         }},
        {"size not units x 512", [](auto& b) { put16(b, 22, 1536); }},
        {"48 tags", [](auto& b) { put16(b, 28, 48); }},
        {"next_free 0", [](auto& b) { put32(b, 32, 0); }},
        {"tag header outside the file", [](auto& b) { put32(b, 544, 400); }},
        {"tag header on the tag table", [](auto& b) { put32(b, 544, 1); }},
        {"tag header block negative", [](auto& b) { put32(b, 544, -4); }},
        {"key length 0", [](auto& b) { put16(b, 4 * 512 + 12, 0); }},
        {"entry size below key length", [](auto& b) { put16(b, 4 * 512 + 18, 20); }},
        {"keys_max beyond the block", [](auto& b) { put16(b, 4 * 512 + 14, 19); }},
        {"file cut in the tag table", [](auto& b) { b.resize(560); }},
        {"file cut in the header", [](auto& b) { b.resize(40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The sample is read afresh for each case, so that damage does not add up.
        std::vector<unsigned char> b = read_bytes(samples("TEST.MDX"));
        c.spoil(b);
        write_bytes(at("BAD.MDX"), b);
        MdxIndex mdx(at("BAD.MDX").c_str());
        // A refused open leaves the object as if closed: no tags and no file handle.
        EXPECT_EQ(mdx.open_ok, 0);
        EXPECT_EQ(mdx.tags.first(), nullptr);
        EXPECT_EQ(mdx.file.handle(), -1);
        MdxCheckReport report;
        EXPECT_NE(mdx_check(at("BAD.MDX").c_str(), report), 0);
        EXPECT_FALSE(report.problem.empty());
    }
    MdxIndex missing(at("NONE.MDX").c_str());
    // A constructor has no result, so its failure shows in open_ok; calling open() directly gives
    // the reason.
    EXPECT_EQ(missing.open_ok, 0);
    EXPECT_EQ(missing.open(at("NONE.MDX").c_str()), File::open_failed);
}

TEST_F(MdxOpen, WithoutNameNothingOpensAndCloseTwiceIsHarmless) {
    SKIP_WITHOUT_SAMPLES();
    MdxIndex none;
    // open_ok is 1 here although no file is open, so it tells only that no open has failed.
    EXPECT_EQ(none.open_ok, 1);
    EXPECT_EQ(none.close(), 0);

    MdxIndex mdx(samples("TEST.MDX").c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    // Positioning takes the tag lock, so the close() below has a lock to release.
    ASSERT_EQ(mdx.tag("TEST1")->top(), 0);
    EXPECT_EQ(mdx.close(), 0);
    EXPECT_EQ(mdx.file.handle(), -1);
    EXPECT_EQ(mdx.tags.first(), nullptr);
    EXPECT_EQ(mdx.close(), 0);
    // The object can open again.
    EXPECT_EQ(mdx.open(samples("TEST.MDX").c_str()), 0);
    // close() emptied the tag list, so tags must be looked up again after reopening.
    EXPECT_NE(mdx.tag("TEST2"), nullptr);
}

}  // namespace
