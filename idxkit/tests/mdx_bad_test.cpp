// Damaged MDX files: every cursor call and every change answers -1 (or
// fewer steps) and returns, and the checker names the fault.
#include "mdx_testing.h"

#include <functional>

using namespace mdx_testing;

namespace {

class MdxBad : public MdxDir {
protected:
    // A tag of 100-byte keys in 512-byte blocks (4 keys per block), with
    // keys k000 to k019: three levels. Answers the file's bytes.
    std::vector<unsigned char> build(const std::string& path) {
        MdxTagSpec tag_spec{"K", 100, 0};
        EXPECT_EQ(MdxIndex::create(path.c_str(), &tag_spec, 1, 1), 0);
        MdxIndex mdx(path.c_str());
        for (int i = 0; i < 20; ++i) {
            char key[8];
            std::snprintf(key, sizeof key, "k%03d", i);
            EXPECT_EQ(mdx.tag("K")->add(StrText(key), i + 1), 0);
        }
        EXPECT_EQ(mdx.close(), 0);
        return read_bytes(path);
    }
};

TEST_F(MdxBad, DamagedTreesAndFreeChainsFailCleanly) {
    const std::string good = at("GOOD.MDX");
    const std::vector<unsigned char> base = build(good);
    ASSERT_TRUE(sound(good));
    const long root = get32(base, 4 * 512);
    const int root_n = base[static_cast<std::size_t>(root * 512)];
    ASSERT_GE(root_n, 1);
    // Every pointer of block b (entries 0 to n) set to `to`.
    auto repoint = [](std::vector<unsigned char>& b, long block, long to) {
        const int n = b[static_cast<std::size_t>(block * 512)];
        for (int i = 0; i <= n; ++i)
            put32(b, static_cast<std::size_t>(block * 512 + 8 + i * 104), to);
    };

    struct Case {
        const char* what;
        bool opens_cursor;  // top() still works (the fault lies elsewhere)
        std::function<void(std::vector<unsigned char>&)> spoil;
    };
    const Case cases[] = {
        {"root points at itself", false, [&](auto& b) { repoint(b, root, root); }},
        {"children point back at the root", false,
         [&](auto& b) {
             for (int i = 0; i <= root_n; ++i)
                 repoint(b, get32(base, static_cast<std::size_t>(root * 512 + 8 + i * 104)), root);
         }},
        {"children behind next_free", false, [&](auto& b) { repoint(b, root, 5000); }},
        {"children in the header", false, [&](auto& b) { repoint(b, root, 1); }},
        {"root outside the file", false, [](auto& b) { put32(b, 4 * 512, 99999); }},
        {"root negative", false, [](auto& b) { put32(b, 4 * 512, -7); }},
        {"count above keys_max", false, [&](auto& b) { put16(b, static_cast<std::size_t>(root * 512), 5); }},
        {"count of 65535", false, [&](auto& b) { put16(b, static_cast<std::size_t>(root * 512), 0xFFFF); }},
        {"free chain loops", true,
         [](auto& b) {
             put32(b, 36, 5);
             put32(b, 5 * 512 + 4, 5);
         }},
        {"free chain leaves the file", true, [](auto& b) { put32(b, 36, 77777); }},
        {"free chain runs into the tag table", true, [](auto& b) { put32(b, 36, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> b = base;
        c.spoil(b);
        const std::string path = at("BAD.MDX");
        write_bytes(path, b);
        MdxCheckReport report;
        EXPECT_EQ(mdx_check(path.c_str(), report), -1);
        EXPECT_FALSE(report.problem.empty());

        MdxIndex mdx(path.c_str());
        ASSERT_EQ(mdx.open_ok, 1);
        MdxTag* t = mdx.tag("K");
        if (!c.opens_cursor) {
            EXPECT_EQ(t->top(), -1);
            EXPECT_EQ(t->bottom(), -1);
            EXPECT_EQ(t->seek(StrText("k005")), -1);
            EXPECT_EQ(t->position(0.5), -1);
            EXPECT_EQ(t->skip(3), -3);
            EXPECT_LT(t->add(StrText("k100"), 99), 0);
        } else {
            // Adding keys until a split needs a block from the chain.
            int r = 0;
            for (int i = 20; i < 40 && r == 0; ++i) {
                char key[8];
                std::snprintf(key, sizeof key, "k%03d", i);
                r = t->add(StrText(key), i + 1);
            }
            EXPECT_EQ(r, -1);
        }
        // A walk ends.
        long steps = 0;
        if (t->top() == 0)
            while (t->skip(1) == 1 && steps < 1000)
                ++steps;
        EXPECT_LT(steps, 1000);
        mdx.close();
    }
}

}  // namespace

namespace {

// A chain of ten branch blocks whose five pointers each lead into the next
// block: a walk over the equal keys below would take 5^9 x 4 steps; go()
// gives up after as many steps as the file can hold entries.
TEST_F(MdxBad, SharedSubtreesDoNotKeepGoBusy) {
    const std::string path = at("DAG.MDX");
    MdxTagSpec tag_spec{"K", 100, 0};
    ASSERT_EQ(MdxIndex::create(path.c_str(), &tag_spec, 1, 1), 0);
    std::vector<unsigned char> b = read_bytes(path);  // units 0 to 5
    const long first = 6, levels = 10;
    const std::string same = pad("same", 100);
    b.resize(static_cast<std::size_t>((first + levels) * 512), 0);
    for (long i = 0; i < levels; ++i) {
        const std::size_t at = static_cast<std::size_t>((first + i) * 512);
        put16(b, at, 4);
        for (int e = 0; e < 5; ++e) {
            const std::size_t entry = at + 8 + static_cast<std::size_t>(e) * 104;
            if (e < 4) std::memcpy(&b[entry + 4], same.data(), same.size());
            // Branch pointers to the next block; the last block is a leaf.
            put32(b, entry, i + 1 < levels ? first + i + 1 : (e < 4 ? e + 1 : 0));
        }
    }
    put32(b, 4 * 512, first);  // root
    put32(b, 32, first + levels);
    write_bytes(path, b);
    MdxCheckReport report;
    EXPECT_EQ(mdx_check(path.c_str(), report), -1);
    MdxIndex mdx(path.c_str());
    ASSERT_EQ(mdx.open_ok, 1);
    EXPECT_EQ(mdx.tag("K")->go(StrText("same"), 999), -1);
    EXPECT_LT(mdx.tag("K")->add(StrText("same"), 999), 0);
    EXPECT_EQ(mdx.tag("K")->seek(StrText("same")), 0);
}

}  // namespace
