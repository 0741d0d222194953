// The fault record of the cursors: a damaged copy of a real index (a key
// count, a child pointer) makes the positioning calls fail, and the cursor
// then tells the kind, the block (the page offset for NTX) and what was
// wrong, in the words of the checkers.

#include "file_bytes.h"
#include "samples_dir.h"
#include "test_dir.h"

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using file_bytes::get16;
using file_bytes::get32;
using file_bytes::put16;
using file_bytes::put32;
using file_bytes::read_bytes;
using file_bytes::write_bytes;

class Faults : public TestDir {
protected:
    void SetUp() override {
        TestDir::SetUp();
        SKIP_WITHOUT_SAMPLES();
    }
    // A writable copy of a sample, changed by `damage` on its bytes.
    template <class Damage>
    std::string damaged(const std::string& subdir, const std::string& name, Damage damage) {
        const std::string path = copy_writable(sample_file(subdir, name), name);
        std::vector<unsigned char> bytes = read_bytes(path);
        damage(bytes);
        write_bytes(path, bytes);
        return path;
    }
};

StrSpan span(const std::string& s) {
    return StrSpan(s.data(), static_cast<unsigned>(s.size()));
}

TEST_F(Faults, NdxKeyCountAboveKeysMax) {
    // test_ix.NDX: root block 5 over four leaves, keys_max 4.
    long leaf = 0;
    const std::string path = damaged("ndx", "test_ix.NDX", [&](std::vector<unsigned char>& b) {
        ASSERT_EQ(get32(b, 0), 5);
        leaf = get32(b, 5 * 512 + 4);  // the child of the root's first entry
        put16(b, static_cast<std::size_t>(leaf) * 512, 300);
    });
    NdxIndex ndx(path.c_str());
    ASSERT_TRUE(ndx.open_ok);
    EXPECT_FALSE(ndx.fault());
    EXPECT_EQ(ndx.top(), -1);
    const IndexFault& f = ndx.fault();
    EXPECT_EQ(f.kind, IndexFault::Kind::malformed);
    EXPECT_EQ(f.block, leaf);
    EXPECT_FALSE(f.page_offset);
    EXPECT_EQ(f.what, "key count 300 above keys_max 4");
    EXPECT_EQ(f.text(), "block " + std::to_string(leaf) + ": malformed: key count 300 above keys_max 4");

    // The record is the first fault; it stays until cleared, and a new open
    // starts without one.
    EXPECT_EQ(ndx.bottom(), 0);
    EXPECT_EQ(ndx.fault().block, leaf);
    ndx.clear_fault();
    EXPECT_FALSE(ndx.fault());
    EXPECT_EQ(ndx.top(), -1);
    EXPECT_TRUE(ndx.fault());
    EXPECT_EQ(ndx.open(), 0);
    EXPECT_FALSE(ndx.fault());
}

TEST_F(Faults, NdxChildPointers) {
    // The rightmost child of the root (entry n of block 5), reached by
    // bottom().
    struct Case {
        long child;
        const char* what;
    } cases[] = {
        {65535, "block number outside the file"},
        {0, "branch entry 3 without a child"},
        {5, "reached twice (a cycle)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        const std::string path = damaged("ndx", "test_ix.NDX", [&](std::vector<unsigned char>& b) {
            const int n = get16(b, 5 * 512);
            ASSERT_EQ(n, 3);
            put32(b, static_cast<std::size_t>(5 * 512 + 4 + n * get16(b, 18)), c.child);
        });
        NdxIndex ndx(path.c_str());
        ASSERT_TRUE(ndx.open_ok);
        EXPECT_EQ(ndx.bottom(), -1);
        EXPECT_EQ(ndx.fault().kind, IndexFault::Kind::malformed);
        EXPECT_EQ(ndx.fault().block, c.child == 0 ? 5 : c.child);
        EXPECT_EQ(ndx.fault().what, c.what);
        ndx.close();
        std::filesystem::remove(path);
    }
}

TEST_F(Faults, NdxReadThatFailsIsAnIoFault) {
    const std::string path = copy_writable(sample_file("ndx", "test_ix.NDX"), "test_ix.NDX");
    NdxIndex ndx(path.c_str());
    ASSERT_TRUE(ndx.open_ok);
    // The index's descriptor now names a directory: every read fails.
    const int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir_fd, 0);
    ASSERT_GE(::dup2(dir_fd, ndx.file.handle()), 0);
    ::close(dir_fd);
    EXPECT_NE(ndx.top(), 0);
    EXPECT_EQ(ndx.fault().kind, IndexFault::Kind::io);
    EXPECT_EQ(ndx.fault().text(), "block 0: I/O error: the header cannot be read");
}

TEST_F(Faults, NtxPagesNameTheirOffsets) {
    // 10kState.ntx: three levels. The root's first child page gets a key
    // count above keys_max; another copy a child offset inside a page.
    long root = 0, child = 0, keys_max = 0;
    const auto find = [&](const std::vector<unsigned char>& b) {
        root = get32(b, 4);
        keys_max = get16(b, 18);
        child = get32(b, static_cast<std::size_t>(root + get16(b, static_cast<std::size_t>(root) + 2)));
    };
    const std::string count = damaged("ntx", "10kState.ntx", [&](std::vector<unsigned char>& b) {
        find(b);
        put16(b, static_cast<std::size_t>(child), 300);
    });
    {
        NtxIndex ntx(count.c_str());
        ASSERT_TRUE(ntx.open_ok);
        EXPECT_EQ(ntx.top(), -1);
        EXPECT_EQ(ntx.fault().kind, IndexFault::Kind::malformed);
        EXPECT_TRUE(ntx.fault().page_offset);
        EXPECT_EQ(ntx.fault().block, child);
        EXPECT_EQ(ntx.fault().text(), "page at offset " + std::to_string(child) +
                                          ": malformed: key count 300 above keys_max " + std::to_string(keys_max));
    }
    const std::string pointer = damaged("ntx", "Custnum.ntx", [&](std::vector<unsigned char>& b) {
        find(b);
        put32(b, static_cast<std::size_t>(root + get16(b, static_cast<std::size_t>(root) + 2)), root + 100);
    });
    NtxIndex ntx(pointer.c_str());
    ASSERT_TRUE(ntx.open_ok);
    EXPECT_EQ(ntx.seek(span("0")), -1);
    EXPECT_EQ(ntx.fault().block, root + 100);
    EXPECT_EQ(ntx.fault().what, "child offset " + std::to_string(root + 100) + " is no page of the file");
}

TEST_F(Faults, MdxTagRootWithTooManyKeys) {
    // TEST.MDX: tag TEST1 is one leaf at block 6, keys_max 18.
    const std::string path = damaged("mdx", "TEST.MDX", [](std::vector<unsigned char>& b) { put16(b, 6 * 512, 40); });
    MdxIndex mdx(path.c_str());
    ASSERT_TRUE(mdx.open_ok);
    MdxTag* t = mdx.tag("TEST1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->top(), -1);
    EXPECT_EQ(t->fault().kind, IndexFault::Kind::malformed);
    EXPECT_EQ(t->fault().text(), "block 6: malformed: 40 keys, more than keys_max 18");
    // The other tag is sound and has no fault.
    MdxTag* other = mdx.tag("TEST2");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->top(), 0);
    EXPECT_FALSE(other->fault());
}

}  // namespace
