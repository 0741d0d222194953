// NdxTag: the cursor over an NDX index and the block reads and writes below
// it. The moves themselves are the shared B+ tree code of btree_path.h; this
// file gives it the NDX block layout and checks every image it reads.

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ndx.h>

#include "btree_path.h"
#include "image_cache.h"
#include "tag_cursor_impl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

using namespace idxkit_detail;

// Changed NDX blocks go to the image cache, which flush() writes back.
static_assert(PathAccess::kWritesBack<NdxTag>);
template class TagCursor<NdxTag, NdxBlock>;
namespace le = idxkit::le;

namespace {

constexpr std::size_t kDefaultCacheLimit = idxkit::cache_follows_file;
constexpr std::size_t kImageSlack = 128;  // one entry: at most 126 bytes

}  // namespace

void* NdxBlock::operator new(std::size_t size, NdxTag& tag, long block) noexcept {
    // Zero bytes behind the image: a caller that reads the key at the end
    // position (behind the last entry of a full block) stays inside the
    // allocation and reads zeros.
    void* p = std::calloc(1, size + static_cast<std::size_t>(tag.block_size) + kImageSlack);
    if (!p) return nullptr;
    NdxBlock* b = static_cast<NdxBlock*>(p);
    b->own_image();
    b->index = tag.index;
    b->file_block = block;
    b->key_on = 0;
    b->changed_flag = 0;
    return p;
}

void NdxBlock::operator delete(void* p) {
    std::free(p);
}

void NdxBlock::own() {
    char* own_copy = reinterpret_cast<char*>(this + 1);
    if (image_ != own_copy) {
        std::memcpy(own_copy, image_, static_cast<std::size_t>(index->block_size));
        image_ = own_copy;
    }
}

long NdxBlock::recno() const {
    long at = 4 + long(key_on) * index->header.entry_size;
    if (key_on < 0 || at + 8 > index->block_size) return idxkit::result::kNoRecord;
    return le::i32(image() + at + 4);
}

int NdxBlock::flush() {
    if (!changed_flag) return 0;
    changed_flag = 0;
    if (index->cache) return index->cache->put_dirty(file_block, image(), data_bytes());
    long at = file_block * 512;
    return index->file.write_at(at, image(), index->block_size) == index->block_size ? 0 : -1;
}

NdxTag::NdxTag()
    : compare(bytewise_compare),
      index(nullptr),
      header_changed(0),
      header_pos(0),
      key_type(0),
      block_size(512),
      version(0),
      cache(nullptr) {}

NdxTag::~NdxTag() {
    while (Link* l = blocks.pop())
        delete static_cast<NdxBlock*>(l);
    while (Link* l = saved.pop())
        delete static_cast<NdxBlock*>(l);
    spare_.clear();
    delete cache;
}

void NdxTag::set_cache_limit(std::size_t bytes) {
    if (!cache) {
        cache = new (std::nothrow)
            ImageCache(file, static_cast<unsigned>(block_size), bytes, static_cast<unsigned>(kImageSlack));
        return;
    }
    // The cached images go: blocks that read them in place take copies.
    for (LinkList* list : {&blocks, &saved}) {
        LinkIterator it(*list);
        while (Link* l = it())
            static_cast<NdxBlock*>(l)->own();
    }
    cache->set_limit(bytes);
}

NdxBlock* NdxTag::new_block(long file_block) {
    NdxBlock* b = block_to_read(file_block);
    if (b) std::memset(b->image(), 0, static_cast<std::size_t>(block_size));
    return b;
}

// As new_block, without zeroing a spare block's image: read_block fills it
// (or reads the cached image in place).
NdxBlock* NdxTag::block_to_read(long file_block) {
    NdxBlock* b = spare_.take();
    if (!b) return new (*this, file_block) NdxBlock;
    b->own_image();
    b->index = index;
    b->file_block = file_block;
    b->key_on = 0;
    b->changed_flag = 0;
    return b;
}

void NdxTag::release_block(NdxBlock* b) {
    b->own_image();  // no longer reads a cached image
    spare_.give(b);
}

int NdxTag::root_target(long& target) {
    if (header.root <= 0) {
        char bytes[4];
        if (file.read_at(header_pos, bytes, 4) != 4)
            return note_fault(IndexFault::Kind::io, 0, "the header cannot be read");
        header.root = le::i32(bytes);
    }
    target = header.root;
    return 0;
}

int NdxTag::child_target(NdxBlock& branch, long& target) {
    if (branch.key_on < 0 || branch.key_on > branch.n()) return -1;
    target = branch.child(branch.key_on);
    if (target <= 0)
        return note_malformed(branch.file_block, "branch entry " + std::to_string(branch.key_on) + " without a child");
    return 0;
}

int NdxTag::read_block(NdxBlock& b, long number) {
    if (!index) return -1;
    if (!cache) set_cache_limit(kDefaultCacheLimit);
    long at = number * 512;
    if (number <= 0 || at > INT32_MAX - block_size) return note_malformed(number, "block number outside a 32-bit file");
    const char* held = cache ? cache->fetch(number) : nullptr;
    if (held) {
        // Read where it is (with zero bytes behind it, as behind an own
        // copy); copied only when the block is about to change.
        b.view(held);
    } else {
        const long got = file.read_at(at, b.own_image(), block_size);
        if (got != block_size)
            return got < 0 ? note_fault(IndexFault::Kind::io, number, "the block cannot be read")
                           : note_malformed(number, "block number outside the file");
        if (cache) cache->put_clean(number, b.image(), b.data_bytes());
    }
    b.file_block = number;
    b.changed_flag = 0;
    // Every entry the cursor may reach lies inside the image: n entries in a
    // leaf, n entries and the rightmost child pointer in a branch.
    int n = b.n();
    long end = 4 + long(n) * header.entry_size + (b.leaf() ? 0 : 4);
    if (n > header.keys_max)
        return note_malformed(number,
                              "key count " + std::to_string(n) + " above keys_max " + std::to_string(header.keys_max));
    if (end > block_size) return note_malformed(number, "entries pass the end of the block");
    return 0;
}

int NdxTag::write_root() {
    char bytes[4];
    le::put32(bytes, header.root);
    return file.write_at(header_pos, bytes, 4) == 4 ? 0 : -1;
}

int NdxTag::lock() {
    return index ? index->lock_file() : -1;
}

int NdxTag::seek(const Str& key) {
    // A number is sought by all of its 8 bytes.
    if (header.numeric() && key.len() < 8) return -1;
    return bplus_seek<NdxBlock>(*this, key);
}

long NdxTag::skip(long n) {
    return bplus_skip<NdxBlock>(*this, n);
}

long NdxTag::recno() const {
    const NdxBlock* b = block();
    return b ? b->recno() : idxkit::result::kNoRecord;
}

const char* NdxTag::key() const {
    const NdxBlock* b = block();
    return b ? b->key(b->key_on) : nullptr;
}

double NdxTag::position() const {
    return path_position<NdxBlock>(*this, false);
}

int NdxTag::write_back_images() {
    return cache ? cache->write_back() : 0;
}
