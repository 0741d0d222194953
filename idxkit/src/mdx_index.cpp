// The open MDX file: header and checks, the tag table, the two lock levels,
// the change counter and the chain of free blocks.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include "image_cache.h"
#include "lock_range.h"
#include "mdx_format.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

using namespace idxkit_detail;
using namespace mdx_format;
namespace le = idxkit::le;

MdxIndex::MdxIndex(const char* name) {
    file.set_journal(idxkit::journal_default());
    if (name && open(name)) open_ok = 0;
}

MdxIndex::~MdxIndex() {
    close();
}

void MdxIndex::set_cache_limit(std::size_t bytes) {
    cache_limit_ = bytes;
    if (!cache) return;
    // The cached images go: blocks that read them in place take copies.
    for (LinkIterator t(tags); Link* l = t();) {
        MdxTag* tag = static_cast<MdxTag*>(l);
        for (LinkList* list : {&tag->blocks, &tag->saved}) {
            LinkIterator it(*list);
            while (Link* b = it())
                static_cast<MdxBlock*>(b)->own();
        }
    }
    cache->set_limit(bytes);
}

long MdxIndex::next_free() const {
    return le::i32(header + kAtNextFree);
}
long MdxIndex::free_block() const {
    return le::i32(header + kAtFreeBlock);
}
long MdxIndex::version() const {
    return le::i32(header + kAtVersion);
}

void MdxIndex::set_header_long(int offset, long value) {
    le::put32(header + offset, value);
}

// Reads the header; after open() it must tell the block size and tag count
// that the open found, or the cached tags would no longer fit the file.
int MdxIndex::read_header() {
    unsigned char fresh[kHeaderSize];
    StrSpan piece(reinterpret_cast<char*>(fresh), kHeaderSize);
    if (file.read(0, piece)) return -1;
    const int units = le::i16(fresh + kAtBlockUnits);
    const int count = static_cast<int>(le::u16(fresh + kAtTagCount));
    if (units_ && (units != units_ || le::u16(fresh + kAtBlockSize) != units * 512u || count != tag_count_)) return -1;
    std::memcpy(header, fresh, sizeof header);
    chain_checked_ = false;
    return 0;
}

int MdxIndex::open(const char* name) {
    // An object whose write failed is opened anew: the failure was answered.
    const bool failed = file.failed();
    if (int r = close(); r && !failed) return r;
    if (name) {
        if (file.assign(name) || file.extension("MDX", 0)) return -1;
    }
    if (int r = file.open()) return r;
    // From here on a failure closes the file again.
    auto fail = [this] {
        close();
        return -1;
    };
    if (read_header()) return fail();
    const int units = le::i16(header + kAtBlockUnits);
    const int tags_in_file = static_cast<int>(le::u16(header + kAtTagCount));
    if (units < 1 || units > 32 || le::u16(header + kAtBlockSize) != units * 512u || tags_in_file > kMaxTags ||
        next_free() <= 0)
        return fail();
    const int entry_len = static_cast<unsigned char>(header[kAtTagEntryLen]);
    if (entry_len != kTagEntrySize && entry_len != kTagEntrySizeLevel7) return fail();
    units_ = units;
    tag_count_ = tags_in_file;
    entry_len_ = entry_len;
    // Only the entries in use are read: a file without tags may end behind
    // its header.
    const int count = tag_count();
    std::vector<char> table(static_cast<std::size_t>(count) * entry_len + 1);
    StrSpan table_piece(table.data(), static_cast<unsigned>(count) * entry_len);
    if (count > 0 && file.read(kTagTableBase + entry_len, table_piece)) return fail();
    for (int i = 0; i < count; ++i) {
        MdxTag* t = new (std::nothrow) MdxTag(*this);
        if (!t) return fail();
        tags.add(t);
        const char* entry = table.data() + i * entry_len;
        TAG_INFO info;
        std::memcpy(&info, entry, sizeof info);
        info.header_block = static_cast<std::int32_t>(le::i32(entry));
        const std::size_t name_len = strnlen(entry + 4, static_cast<std::size_t>(tag_name_bytes(entry_len)));
        if (t->init(*this, info, kLockStart + i, entry + 4, name_len)) return fail();
    }
    // Behind each image one entry of zero bytes, as behind a block's own
    // copy: key() of the end position of a full block read in place stays
    // inside the cache.
    int slack = 0;
    for (LinkIterator it(tags); Link* l = it();)
        slack = std::max(slack, static_cast<MdxTag*>(l)->entry_size());
    cache = new (std::nothrow)
        ImageCache(file, static_cast<unsigned>(block_size()), cache_limit_, static_cast<unsigned>(slack));
    return 0;
}

int MdxIndex::close() {
    int result = unlock() ? -1 : 0;
    while (Link* l = tags.pop()) {
        MdxTag* t = static_cast<MdxTag*>(l);
        if (t->free()) result = -1;
        delete t;
    }
    if (cache && cache->write_back()) result = -1;
    delete cache;
    cache = nullptr;
    if (file.handle() >= 0 && file.close()) result = -1;
    std::memset(header, 0, sizeof header);
    units_ = 0;
    tag_count_ = 0;
    entry_len_ = kTagEntrySize;
    locked_tag = nullptr;
    locked = 0;
    version_known_ = false;
    chain_checked_ = false;
    return result;
}

MdxTag* MdxIndex::tag(const char* name) const {
    if (!name) return nullptr;
    StrText wanted(name);
    LinkIterator it(tags);
    while (Link* l = it()) {
        MdxTag* t = static_cast<MdxTag*>(l);
        if (t->tag_name == wanted) return t;
    }
    return nullptr;
}

int MdxIndex::lock_file() {
    if (file.failed()) return -1;
    return locked ? 0 : take_whole_file_lock(*this);
}

int MdxIndex::unlock() {
    // After a failed write nothing is acknowledged until the file is reopened.
    if (file.failed()) return -1;
    if (locked) {
        int result = update_header();
        LinkIterator it(tags);
        while (Link* l = it()) {
            MdxTag* t = static_cast<MdxTag*>(l);
            if (t->flush()) result = -1;
            t->root_ = -1;
        }
        if (cache && cache->write_back()) result = -1;
        if (file.commit()) result = -1;
        if (file.unlock(kLockStart, kLockLength)) result = -1;
        locked = 0;
        return result;
    }
    if (locked_tag) {
        MdxTag* t = locked_tag;
        t->root_ = -1;
        locked_tag = nullptr;
        return file.unlock(t->lock_pos, 1) ? -1 : 0;
    }
    return 0;
}

int MdxIndex::version_check() {
    if (read_header()) return -1;
    if (!version_known_ || version() != version_seen) {
        version_seen = version();
        version_known_ = true;
        int result = 0;
        LinkIterator it(tags);
        while (Link* l = it())
            if (static_cast<MdxTag*>(l)->free()) result = -1;
        if (cache) {
            if (cache->write_back()) result = -1;
            cache->clear();
        }
        return result;
    }
    return 0;
}

int MdxIndex::update_header() {
    // Without a header read under a lock there is nothing of ours to write.
    if (!version_known_ || version() == version_seen) return 0;
    StrSpan piece(reinterpret_cast<char*>(header), kHeaderSize);
    if (file.write(0, piece)) return -1;
    version_seen = version();
    version_known_ = true;
    return 0;
}

int MdxIndex::shrink(long block) {
    unsigned char link[4];
    le::put32(link, free_block());
    if (file.write(block * 512 + 4, StrSpan(reinterpret_cast<char*>(link), 4))) return -1;
    // A cached image of the block would write its old bytes 4 to 7 back.
    if (cache) {
        std::vector<char> image(static_cast<std::size_t>(block_size()));
        if (cache->get(block, image.data())) {
            std::memcpy(image.data() + 4, link, 4);
            if (cache->put_dirty(block, image.data())) return -1;
        }
    }
    set_header_long(kAtFreeBlock, block);
    return 0;
}

// Walks the free chain once after each header read: every block inside the
// used part of the file, none twice. A chain that loops or leaves the file
// would hand out one block to two owners.
int MdxIndex::check_free_chain() {
    std::unordered_set<long> seen;
    const long first = (tag_table_end() + 511) / 512;
    for (long block = free_block(); block != 0;) {
        if (block < first || block >= next_free() || !seen.insert(block).second) return -1;
        char link[4];
        StrSpan piece(link, 4);
        unsigned count = 4;
        if (file.read(block * 512 + 4, piece, &count)) return -1;
        if (count == 0) break;  // behind the end of the file: extend() starts anew there
        if (count < 4) return -1;
        block = le::i32(link);
    }
    chain_checked_ = true;
    return 0;
}

long MdxIndex::extend() {
    if (free_block() != 0) {
        if (!chain_checked_ && check_free_chain()) return -1;
        const long head = free_block();
        char link[4];
        StrSpan piece(link, 4);
        unsigned count = 4;
        if (int r = file.read(head * 512 + 4, piece, &count)) return r;
        if (count == 4) {
            set_header_long(kAtFreeBlock, le::i32(link));
            return head;
        }
        if (count != 0) return file.read_error();
        set_header_long(kAtFreeBlock, 0);
    }
    const long block = next_free();
    const long units = block_units();
    if (block <= 0 || block > 0x7FFFFFFFL / 512 - units) return -1;
    set_header_long(kAtNextFree, block + units);
    return block;
}
