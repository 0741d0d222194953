// The exported index classes keep the members that callers rely on in the
// order the format's classes have always had them, and keep the hooks of the
// shared path code from their callers.

#include "test_dir.h"

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// The hooks cannot be called from outside the classes.
template <class Tag, class Block>
constexpr bool kHooksReachable = requires(Tag& t, Block& b, long& n) {
    t.root_target(n);
}
|| requires(Tag& t, Block& b, long& n) {
    t.child_target(b, n);
}
|| requires(Tag& t, Block& b, long n) {
    t.read_block(b, n);
}
|| requires(Tag& t, long n) {
    t.new_block(n);
}
|| requires(Tag& t) {
    t.write_root();
};
static_assert(!kHooksReachable<NdxTag, NdxBlock>);
static_assert(!kHooksReachable<NtxTag, NtxBlock>);
static_assert(!kHooksReachable<MdxTag, MdxBlock>);
// What callers do use stays public.
static_assert(requires(const NdxIndex& t) {
    t.key_length();
    t.fault();
});

static_assert(sizeof(TAG_INFO) == 32);
static_assert(NdxHeader::size == 24);
static_assert(NtxBlock::page_size == 1024 && NtxBlock::block_unit == 512);

// True when the addresses rise in the order given.
bool rising(std::initializer_list<const void*> members) {
    const char* last = nullptr;
    for (const void* m : members) {
        const char* at = static_cast<const char*>(m);
        if (last && at <= last) return false;
        last = at;
    }
    return true;
}

class Layout : public TestDir {};

TEST_F(Layout, NdxMembersStandInTheirOrder) {
    const std::string path = at("x.ndx");
    ASSERT_EQ(NdxIndex::create(path.c_str(), 4, 0), 0);
    NdxIndex x(path.c_str());
    EXPECT_TRUE(
        rising({&x.compare, &x.name, &x.blocks, &x.saved, &x.index, &x.header_changed, &x.header_pos, &x.key_type,
                &x.block_size, &x.header, &x.version, &x.file, &x.in_group, &x.locked, &x.version_seen, &x.open_ok}));
    ASSERT_EQ(x.top(), 0);
    const NdxBlock* b = x.block();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(rising({static_cast<const Link*>(b), &b->changed_flag, &b->index, &b->file_block, &b->key_on}));
}

TEST_F(Layout, NtxMembersStandInTheirOrder) {
    NtxIndex x("");
    EXPECT_TRUE(rising({&x.compare,    &x.tag_name,  &x.blocks,     &x.saved,     &x.index,        &x.header_changed,
                        &x.header_pos, &x.key_type,  &x.block_size, &x.signature, &x.version,      &x.root,
                        &x.free_page,  &x.item_size, &x.key_len,    &x.key_dec,   &x.keys_max,     &x.half_page,
                        &x.unique,     &x.file,      &x.in_group,   &x.locked,    &x.version_seen, &x.open_ok}));
    NtxBlock b(x, 2);
    EXPECT_TRUE(rising({static_cast<Link*>(&b), &b.changed_flag, &b.index, &b.file_block, &b.key_on}));
}

TEST_F(Layout, MdxMembersStandInTheirOrder) {
    MdxIndex x;
    EXPECT_TRUE(rising({&x.file, &x.tags, &x.header, &x.locked_tag, &x.locked, &x.version_seen, &x.open_ok}));
    MdxTag t(x);
    EXPECT_TRUE(rising({static_cast<Link*>(&t), &t.index, &t.compare, &t.tag_name, &t.blocks, &t.saved, &t.header,
                        &t.header_pos, &t.header_changed, &t.lock_pos}));
}

}  // namespace
