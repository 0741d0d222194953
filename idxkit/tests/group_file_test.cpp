// NDX and NTX group files: what create writes, what open reads back and
// opens, and the malformed and missing cases.
#include "ntx_test_support.h"

#include <tarvello/idxkit/group.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace ntx_test;

namespace {

// Round-trips lists of index file names through the group file classes, once for the NDX types and
// once for the NTX types. Each Kind bundles the three types that belong together, and the fixture
// creates real, empty index files for a group to refer to. The tests pass an array of infos to
// create, look at the bytes on disk, then open the group and check its names and indexes. An info
// holds only the pointer from c_str(), so the name string has to outlive the array.
template <class Group, class Info, class Index>
struct Kind {
    using GroupType = Group;
    using InfoType = Info;
    using IndexType = Index;
    // The description of one index: only the name is used.
    static Info info(const std::string& name) { return Info{name.c_str(), nullptr, nullptr, 0, 0}; }
    // A null name marks the end of the array; create is given no count, so each array needs this
    // entry last.
    static Info end() { return Info{nullptr, nullptr, nullptr, 0, 0}; }
};

using NdxKind = Kind<NdxIndexGroupFile, NdxTagInfo, NdxIndex>;
using NtxKind = Kind<NtxIndexGroupFile, NtxTagInfo, NtxIndex>;

template <class K>
class GroupFile : public TestDir {
protected:
    // A new empty index of this kind.
    std::string make_index(const std::string& base) {
        // The whole path goes into the name, so the group file stores it as given here and the
        // length checks use the size of the full path.
        const std::string name = at(base + ".idx");
        EXPECT_EQ(K::IndexType::create(name.c_str(), 10, 0), 0);
        return name;
    }
};

using Kinds = ::testing::Types<NdxKind, NtxKind>;
TYPED_TEST_SUITE(GroupFile, Kinds);

// The layout is a two-byte count, then for each name a two-byte length and the bytes without a
// terminator. So the count is at offset 0, the first length at 2 and the first name at 4.
TYPED_TEST(GroupFile, ThreeNamesWrittenByCreateReadBackWithOpen) {
    const std::string a = this->make_index("first"), b = this->make_index("second"), c = this->make_index("third");
    typename TypeParam::InfoType info[] = {TypeParam::info(a), TypeParam::info(b), TypeParam::info(c),
                                           TypeParam::end()};
    typename TypeParam::GroupType group;
    const std::string name = this->at("trio");
    ASSERT_EQ(group.create(nullptr, name.c_str(), info, 0), 0);
    const std::string file = name + ".CGP";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(std::filesystem::file_size(file), 2 + 3 * 2 + a.size() + b.size() + c.size());
    const auto bytes = read_bytes(file);
    EXPECT_EQ(get16(bytes, 0), 3);
    EXPECT_EQ(get16(bytes, 2), static_cast<int>(a.size()));
    EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 4 + static_cast<long>(a.size())), a);

    typename TypeParam::GroupType again;
    ASSERT_EQ(again.open(name.c_str()), 0);
    ASSERT_EQ(again.count(), 3);
    EXPECT_STREQ(again.name(0), a.c_str());
    EXPECT_STREQ(again.name(1), b.c_str());
    EXPECT_STREQ(again.name(2), c.c_str());
    EXPECT_EQ(again.name(3), nullptr);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(again.index(i), nullptr);
        EXPECT_EQ(again.index(i)->open_ok, 1);
        EXPECT_EQ(again.index(i)->in_group, 1);
        // The indexes hold no keys, so top succeeds and leaves the index at its end at once.
        EXPECT_EQ(again.index(i)->top(), 0);
        EXPECT_EQ(again.index(i)->eof(), 1);
    }
    EXPECT_EQ(again.close(), 0);
    EXPECT_EQ(again.index(0), nullptr);
}

TYPED_TEST(GroupFile, EmptyListWritesTwoZeroBytes) {
    typename TypeParam::InfoType info[] = {TypeParam::end()};
    typename TypeParam::GroupType group;
    const std::string name = this->at("LIST.TXT");
    ASSERT_EQ(group.create(nullptr, name.c_str(), info, 0), 0);
    // Another extension is replaced by CGP.
    const std::string file = this->at("LIST.CGP");
    EXPECT_EQ(read_bytes(file), (std::vector<unsigned char>{0, 0}));
    EXPECT_FALSE(std::filesystem::exists(name));
    typename TypeParam::GroupType again;
    EXPECT_EQ(again.open(file.c_str()), 0);
    EXPECT_EQ(again.count(), 0);
}

// The missing index comes first in the list, which shows that open carries on after a failure. The
// result is -1, yet both entries stay, and open_ok tells which one is usable.
TYPED_TEST(GroupFile, AMissingIndexAnswersMinusOneAndTheOthersOpen) {
    const std::string a = this->make_index("there");
    const std::string missing = this->at("gone");
    typename TypeParam::InfoType info[] = {TypeParam::info(missing), TypeParam::info(a), TypeParam::end()};
    typename TypeParam::GroupType group;
    const std::string name = this->at("pair");
    ASSERT_EQ(group.create(nullptr, name.c_str(), info, 0), 0);
    ASSERT_EQ(group.open(name.c_str()), -1);
    EXPECT_EQ(group.count(), 2);
    EXPECT_EQ(group.index(0)->open_ok, 0);
    EXPECT_EQ(group.index(1)->open_ok, 1);
}

TYPED_TEST(GroupFile, AFileThatEndsEarlyAnswersMinusOne) {
    const std::string a = this->make_index("aa"), b = this->make_index("bb");
    typename TypeParam::InfoType info[] = {TypeParam::info(a), TypeParam::info(b), TypeParam::end()};
    typename TypeParam::GroupType group;
    const std::string name = this->at("cut");
    ASSERT_EQ(group.create(nullptr, name.c_str(), info, 0), 0);
    const std::string file = name + ".CGP";
    const auto whole = read_bytes(file);
    // Inside the count, inside a length, inside a name.
    for (size_t keep : {size_t{1}, size_t{3}, size_t{4} + a.size() / 2, whole.size() - 1}) {
        // Keeping 1 byte splits the count, 3 splits the first length, 4 plus half of a.size()
        // splits the first name, and one byte less than the whole cuts the second name.
        write_bytes(file, std::vector<unsigned char>(whole.begin(), whole.begin() + static_cast<long>(keep)));
        typename TypeParam::GroupType again;
        EXPECT_EQ(again.open(name.c_str()), -1) << keep;
        // Even when the first name was complete, as in the last cut, no index is left in the
        // group.
        EXPECT_EQ(again.index(0), nullptr) << keep;
    }
    // A negative count or length.
    auto bad = whole;
    put16(bad, 0, -1);
    write_bytes(file, bad);
    typename TypeParam::GroupType negative;
    EXPECT_EQ(negative.open(name.c_str()), -1);
    typename TypeParam::GroupType none;
    // A group file that does not exist answers 70, apart from the -1 for a malformed one.
    EXPECT_EQ(none.open(this->at("nothing").c_str()), 70);
}

}  // namespace
