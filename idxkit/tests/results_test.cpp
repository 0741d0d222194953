// The named result codes of the three index formats: what add, go and
// remove answer for each case, and that a key shorter than the index's key
// length means the same key padded with blanks in every maintenance call.

#include "test_dir.h"

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/results.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace {

namespace result = idxkit::result;

StrSpan span(const std::string& s) {
    return StrSpan(s.data(), static_cast<unsigned>(s.size()));
}

// One index of key length 6 of each format; cursor() is the cursor with
// add, go and remove.
struct Ndx {
    explicit Ndx(const std::string& path, int unique) {
        EXPECT_EQ(NdxIndex::create(path.c_str(), 6, unique), 0);
        index = std::make_unique<NdxIndex>(path.c_str());
    }
    NdxIndex& cursor() { return *index; }
    std::unique_ptr<NdxIndex> index;
    static constexpr const char* name = "x.ndx";
    static constexpr int kKeyOffset = 8;
};

struct Ntx {
    explicit Ntx(const std::string& path, int unique) {
        EXPECT_EQ(NtxIndex::create(path.c_str(), 6, unique), 0);
        index = std::make_unique<NtxIndex>(path.c_str());
    }
    NtxIndex& cursor() { return *index; }
    std::unique_ptr<NtxIndex> index;
    static constexpr const char* name = "x.ntx";
    static constexpr int kKeyOffset = 8;
};

struct Mdx {
    explicit Mdx(const std::string& path, int unique) {
        MdxTagSpec tag_spec{"K", 6, unique};
        EXPECT_EQ(MdxIndex::create(path.c_str(), &tag_spec, 1), 0);
        index = std::make_unique<MdxIndex>(path.c_str());
    }
    MdxTag& cursor() { return *index->tag("K"); }
    std::unique_ptr<MdxIndex> index;
    static constexpr const char* name = "x.mdx";
    static constexpr int kKeyOffset = 4;
};

template <class Format>
class Results : public TestDir {};

using Formats = ::testing::Types<Ndx, Ntx, Mdx>;
TYPED_TEST_SUITE(Results, Formats);

TYPED_TEST(Results, AddGoAndRemoveAnswerTheirNamedCodes) {
    TypeParam index(this->at(TypeParam::name), 0);
    auto& t = index.cursor();
    ASSERT_EQ(t.add(span("ABC   "), 1), result::kOk);
    ASSERT_EQ(t.add(span("ABC   "), 2), result::kOk);
    EXPECT_EQ(t.add(span("ABC   "), 2), result::kPairPresent);
    EXPECT_EQ(t.go(span("ABC   "), 2), result::kOnPair);
    EXPECT_EQ(t.go(span("ABC   "), 7), result::kKeyElsewhere);
    EXPECT_EQ(t.go(span("ABD   "), 1), result::kKeyAbsent);
    EXPECT_EQ(t.remove(span("ABC   "), 7), result::kPairAbsent);
    EXPECT_EQ(t.seek(span("AB")), result::kFound);
    EXPECT_EQ(t.seek(span("ABD")), result::kNotFound);
    EXPECT_EQ(t.remove(span("ABC   "), 1), result::kOk);
}

TYPED_TEST(Results, AKeyOfAUniqueIndexTwiceAnswersTheFormatsCode) {
    TypeParam index(this->at(TypeParam::name), 1);
    auto& t = index.cursor();
    constexpr idxkit::IndexFormat format = std::remove_reference_t<decltype(t)>::format;
    ASSERT_EQ(t.add(span("ABC   "), 1), result::kOk);
    EXPECT_EQ(t.add(span("ABC   "), 2), result::unique_key_present(format));
    EXPECT_EQ(t.add(span("ABC   "), 1), result::kPairPresent);
}

TEST(Results, UniqueKeyCodesOfTheFormats) {
    EXPECT_EQ(result::unique_key_present(idxkit::IndexFormat::kNdx), 20);
    EXPECT_EQ(result::unique_key_present(idxkit::IndexFormat::kNtx), 20);
    EXPECT_EQ(result::unique_key_present(idxkit::IndexFormat::kMdx), -340);
}

// go() with a key shorter than key_len looks for the key padded with
// blanks, also behind the first equal key (it compares key_len bytes there).
TYPED_TEST(Results, AShortKeyIsTheKeyPaddedWithBlanks) {
    TypeParam index(this->at(TypeParam::name), 0);
    auto& t = index.cursor();
    for (long recno = 1; recno <= 3; ++recno)
        ASSERT_EQ(t.add(span("AB"), recno), result::kOk);
    EXPECT_EQ(t.go(span("AB"), 3), result::kOnPair);
    EXPECT_EQ(t.recno(), 3);
    EXPECT_EQ(std::string(t.key() + TypeParam::kKeyOffset, 6), "AB    ");
    EXPECT_EQ(t.go(span("AB"), 4), result::kKeyElsewhere);
    EXPECT_EQ(t.remove(span("AB"), 2), result::kOk);
    EXPECT_EQ(t.go(span("AB    "), 2), result::kKeyElsewhere);
}

}  // namespace
