// The checkers find what a lost change leaves: a block that holds entries
// but is neither in the tree nor free (the new half of a split whose parent
// never learnt of it), and a free chain that leads into the tree.
#include "../file_bytes.h"
#include "maintenance_script.h"

#include <tarvello/test_support/temp_dir.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace faults;
using file_bytes::get32;
using file_bytes::put32;
using Bytes = std::vector<unsigned char>;

namespace {

// Appends a copy of the `size` bytes at `from` behind the end of the file.
void append_copy(Bytes& b, long from, long size) {
    const Bytes piece(b.begin() + from, b.begin() + from + size);
    b.insert(b.end(), piece.begin(), piece.end());
}

struct Damage {
    const char* what;
    const Format* format;
    std::function<void(Bytes&)> apply;
    const char* fault;  // a part of the checker's text
};

const NdxFormat ndx;
const MdxFormat mdx;

// NDX: header 0 root, 4 next_free (blocks of 512). MDX: header 32
// next_free, 36 free_block (units of 512), 22 block size; the tag header
// named at 544 starts with the root.
const Damage kDamage[] = {
    {"an NDX block with entries outside the tree", &ndx,
     [](Bytes& b) {
         const long next = get32(b, 4);
         b.resize(static_cast<std::size_t>(next) * 512);
         append_copy(b, get32(b, 0) * 512, 512);
         // Its first entries point nowhere the walk goes; the count stays.
         put32(b, 4, next + 1);
     },
     "not in the tree"},
    {"an MDX block with keys outside the trees", &mdx,
     [](Bytes& b) {
         const long next = get32(b, 32);
         const long bytes = file_bytes::get16(b, 22);
         const long root = get32(b, static_cast<std::size_t>(get32(b, 544)) * 512);
         b.resize(static_cast<std::size_t>(next) * 512);
         append_copy(b, root * 512, bytes);
         put32(b, 32, next + bytes / 512);
     },
     "neither in a tree nor on the free chain"},
    {"an MDX free chain that leads into a tree", &mdx,
     [](Bytes& b) { put32(b, 36, get32(b, static_cast<std::size_t>(get32(b, 544)) * 512)); },
     "in use or the free chain loops"},
};

TEST(LostBlocks, TheCheckersReportWhatALostChangeLeaves) {
    test_support::TempDir dir("idxkit-lost");
    for (const Damage& d : kDamage) {
        SCOPED_TRACE(d.what);
        const std::string path = dir.file(std::string("x") + d.format->file_name());
        ASSERT_EQ(make_initial(*d.format, path, 400), "");
        ASSERT_EQ(d.format->check(path), "");
        Bytes b = file_bytes::read_bytes(path);
        d.apply(b);
        file_bytes::write_bytes(path, b);
        EXPECT_NE(d.format->check(path).find(d.fault), std::string::npos) << d.format->check(path);
    }
}

}  // namespace
