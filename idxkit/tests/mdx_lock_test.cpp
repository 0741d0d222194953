// The two lock levels of an MDX file: the tag lock that moves between tags
// with a header read, the whole-file lock, the change counter seen by a
// second reader, and changes made while only a tag lock was held.
#include "mdx_testing.h"
#include "samples_dir.h"

using namespace mdx_testing;

namespace {

// Counts the reads of the 52-byte file header and all writes.
class Trace : public FileTrace {
public:
    void reached(bool write, long position, unsigned asked, long) override {
        if (write)
            ++writes;
        else if (position == 0 && asked == 52)
            ++header_reads;
    }
    int header_reads = 0;
    int writes = 0;
};

class MdxLock : public MdxDir {};

TEST_F(MdxLock, TagLockMovesBetweenTagsWithAHeaderRead) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("TEST.MDX");
    MdxIndex mdx(path.c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    Trace trace;
    mdx.file.trace(&trace);
    MdxTag* t1 = mdx.tag("TEST1");
    MdxTag* t2 = mdx.tag("TEST2");

    ASSERT_EQ(t1->top(), 0);
    EXPECT_EQ(mdx.locked_tag, t1);
    EXPECT_EQ(trace.header_reads, 1);
    ASSERT_EQ(t1->skip(1), 1);
    ASSERT_EQ(t1->seek(StrText("test")), 0);
    EXPECT_EQ(trace.header_reads, 1);  // the lock is held: no header read

    ASSERT_EQ(t2->top(), 0);
    EXPECT_EQ(mdx.locked_tag, t2);
    EXPECT_EQ(trace.header_reads, 2);
    ASSERT_EQ(t1->bottom(), 0);
    EXPECT_EQ(mdx.locked_tag, t1);
    EXPECT_EQ(trace.header_reads, 3);

    // The whole-file lock covers every tag until unlock().
    ASSERT_EQ(mdx.lock_file(), 0);
    EXPECT_EQ(mdx.locked, 1);
    EXPECT_EQ(mdx.locked_tag, nullptr);
    EXPECT_EQ(trace.header_reads, 4);
    ASSERT_EQ(t2->top(), 0);
    ASSERT_EQ(t1->top(), 0);
    EXPECT_EQ(trace.header_reads, 4);
    EXPECT_EQ(mdx.locked_tag, nullptr);
    ASSERT_EQ(mdx.unlock(), 0);
    EXPECT_EQ(mdx.locked, 0);
    EXPECT_EQ(trace.writes, 0);  // nothing changed, nothing written
    mdx.file.trace(nullptr);
}

TEST_F(MdxLock, AnotherWritersChangeIsSeenAtTheNextLock) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("TEST.MDX");
    MdxIndex reader(path.c_str());
    MdxIndex writer(path.c_str());
    ASSERT_EQ(reader.open_ok, 1);
    ASSERT_EQ(writer.open_ok, 1);
    MdxTag* r1 = reader.tag("TEST1");
    ASSERT_EQ(walk(*r1).size(), 3u);  // cached, tag lock held

    MdxTag* w1 = writer.tag("TEST1");
    ASSERT_EQ(writer.lock_file(), 0);
    ASSERT_EQ(w1->add(StrText("aaa"), 4), 0);
    ASSERT_EQ(writer.unlock(), 0);

    // Moving the lock to the other tag reads the header and drops the cache.
    ASSERT_EQ(reader.tag("TEST2")->top(), 0);
    const auto entries = walk(*r1);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].second, 4);  // "0test3" < "aaa" < "test1"
    EXPECT_EQ(entries[1].first, pad("aaa", 50));
    EXPECT_TRUE(sound(path));
}

// A change made while the caller holds only a tag lock takes the whole-file
// lock, so that moving the tag lock or opening the file elsewhere neither
// loses nor misplaces it; it reaches the file at unlock() or close().
TEST_F(MdxLock, ChangesUnderATagLockAloneAreKept) {
    const std::string path = at("L.MDX");
    MdxTagSpec specs[] = {{"A", 40, 0}, {"B", 40, 0}};
    ASSERT_EQ(MdxIndex::create(path.c_str(), specs, 2, 1), 0);
    {
        MdxIndex mdx(path.c_str());
        MdxTag* a = mdx.tag("A");
        MdxTag* b = mdx.tag("B");
        ASSERT_EQ(a->top(), 0);
        EXPECT_EQ(mdx.locked_tag, a);
        // Enough keys to split the root of each tag several times.
        for (int i = 0; i < 40; ++i) {
            const std::string key = "key" + std::to_string(i * 7 % 40);
            ASSERT_EQ(a->add(StrText(key.c_str()), i + 1), 0);
            ASSERT_EQ(b->top(), 0);  // positioning the other tag in between
            ASSERT_EQ(b->add(StrText(key.c_str()), 100 + i), 0);
            ASSERT_EQ(a->seek(StrText("key")), 0);
        }
        EXPECT_EQ(mdx.locked, 1);
        EXPECT_EQ(mdx.locked_tag, nullptr);
        // close() writes the header, the roots and every changed block.
    }
    MdxIndex mdx(path.c_str());
    EXPECT_EQ(walk(*mdx.tag("A")).size(), 40u);
    EXPECT_EQ(walk(*mdx.tag("B")).size(), 40u);
    MdxCheckReport report;
    ASSERT_TRUE(sound(path, &report));
    EXPECT_GE(report.tags[0].depth, 2);
    EXPECT_GE(report.tags[1].depth, 2);
}

TEST_F(MdxLock, CloseWritesAndReleasesAndASecondCloseTouchesNothing) {
    SKIP_WITHOUT_SAMPLES();
    const std::string path = copy_sample("TEST.MDX");
    MdxIndex mdx(path.c_str());
    ASSERT_EQ(mdx.tag("TEST1")->add(StrText("zzz"), 4), 0);
    Trace trace;
    mdx.file.trace(&trace);
    ASSERT_EQ(mdx.close(), 0);
    EXPECT_GT(trace.writes, 0);
    EXPECT_EQ(mdx.locked, 0);
    const int writes = trace.writes;
    EXPECT_EQ(mdx.close(), 0);
    EXPECT_EQ(trace.writes, writes);
    const auto f = read_bytes(path);
    EXPECT_EQ(get32(f, 48), 51);  // the change counter moved by one
    EXPECT_EQ(f[30], 0);          // bytes 30 and 31 carried
    EXPECT_EQ(f[31], 0x1B);
    EXPECT_EQ(f[28] | f[29] << 8, 2);
    EXPECT_TRUE(sound(path));
}

}  // namespace
