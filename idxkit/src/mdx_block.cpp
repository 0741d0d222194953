// The cached block of an MDX tag: its image, entry accessors and the
// block-level moves and changes.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include "btree_path.h"
#include "image_cache.h"

#include <cstring>
#include <new>

using namespace idxkit_detail;
namespace le = idxkit::le;

// Keeps one tree block in a single allocation, the object followed by room for its image, and
// edits the entries there. The image pointer may instead refer to bytes held elsewhere, so each
// method that changes bytes calls own() first. Changes stay in memory, marked by changed_flag,
// until flush() passes them to the image cache or, without one, to the file.
void* MdxBlock::operator new(std::size_t size, MdxTag& tag, long) noexcept {
    // Behind the image one more entry of zero bytes, so that key() of the
    // end position of a full block still points into the allocation.
    const std::size_t image = static_cast<std::size_t>(tag.block_size() + tag.entry_size());
    // On failure the null result makes the new expression skip the constructor and yield null, so
    // callers must test it.
    void* p = ::operator new(size + image, std::nothrow);
    if (p) std::memset(static_cast<char*>(p) + size, 0, image);
    return p;
}

void MdxBlock::operator delete(void* p) {
    ::operator delete(p);
}

// Runs only when a constructor throws after the matching placement new.
void MdxBlock::operator delete(void* p, MdxTag&, long) {
    ::operator delete(p);
}

void MdxBlock::own() {
    unsigned char* own_copy = reinterpret_cast<unsigned char*>(this) + sizeof(MdxBlock);
    if (image != own_copy) {
        std::memcpy(own_copy, image, static_cast<std::size_t>(len()));
        image = own_copy;
    }
}

void MdxBlock::set_n(int count) {
    own();
    // The 32-bit write also zeroes the two bytes behind the 16-bit count.
    le::put32(image, count & 0xFFFF);
}

void MdxBlock::set_pointer(int i, long value) {
    own();
    le::put32(key(i), value);
}

int MdxBlock::len() const {
    return static_cast<int>(tag->block_size());
}

int MdxBlock::room() const {
    return n() < tag->keys_max();
}

int MdxBlock::flush() {
    if (!changed_flag) return 0;
    MdxIndex& index = *tag->index;
    const int r = index.cache ? index.cache->put_dirty(file_block, reinterpret_cast<const char*>(image), data_bytes())
                              : index.file.write(file_block * 512, StrSpan(reinterpret_cast<char*>(image), len()));
    // changed_flag stays set on failure, so a later flush() tries again.
    if (r) return -1;
    changed_flag = 0;
    return 0;
}

int MdxBlock::seek(const char* s, unsigned m) {
    return block_seek(*this, tag->compare, s, m);
}

int MdxBlock::skip(int d) {
    return static_cast<int>(block_skip(*this, d));
}

void MdxBlock::insert(const void* key_bytes, long ptr) {
    // Must come before key(), or the address would lie in the image being left.
    own();
    const long es = tag->entry_size();
    char* at = key(key_on);
    char* end = reinterpret_cast<char*>(image) + len();
    // The last es bytes fall off the end, so room() must hold beforehand. With 512-byte blocks and
    // es 16, inserting at offset 40 moves 456 bytes to offset 56.
    if (end - at - es > 0) std::memmove(at + es, at, static_cast<std::size_t>(end - at - es));
    le::put32(at, ptr);
    std::memcpy(at + 4, key_bytes, static_cast<std::size_t>(tag->key_len()));
    set_n(n() + 1);
    changed_flag = 1;
}

void MdxBlock::remove() {
    own();
    const long es = tag->entry_size();
    char* at = key(key_on);
    char* end = reinterpret_cast<char*>(image) + len();
    // Everything behind the entry moves down, the end pointer included, and the freed last es
    // bytes are zeroed.
    char* tail = end - es;
    if (tail > at)
        std::memmove(at, at + es, static_cast<std::size_t>(tail - at));
    else
        tail = at;
    std::memset(tail, 0, static_cast<std::size_t>(end - tail));
    set_n(n() - 1);
    changed_flag = 1;
}
