// One tag of an MDX file: its header, the tag lock, and the cursor, which is
// the shared B+ tree cursor over this tag's blocks.
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/seq.h>

#include "btree_path.h"
#include "image_cache.h"
#include "mdx_format.h"
#include "tag_cursor_impl.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

using namespace idxkit_detail;
using namespace mdx_format;

template class TagCursor<MdxTag, MdxBlock>;
namespace le = idxkit::le;

// Keys compare byte-wise, with the comparison that the shared seek inlines,
// until init() reads the tag's key type.
MdxTag::MdxTag(MdxIndex& owner) : index(&owner), compare(bytewise_compare) {}

MdxTag::~MdxTag() {
    free();
    spare_.clear();
}

int MdxTag::init(MdxIndex& owner, TAG_INFO& info, long lock_position, const char* name, std::size_t name_len) {
    index = &owner;
    lock_pos = lock_position;
    header_pos = static_cast<long>(info.header_block) * 512;
    root_ = -1;
    const long first = owner.tag_table_end();
    if (info.header_block <= 0 || header_pos < first) return -1;
    char buffer[1024];
    StrMax buffer_str(buffer, sizeof buffer);
    FileSeqRead reader;
    reader.init(owner.file, header_pos, buffer_str);
    StrSpan piece(reinterpret_cast<char*>(header), sizeof header);
    if (reader.read(piece)) return -1;
    // The block accessors rely on these: every entry of a full block and
    // the end pointer behind it lie inside the block.
    const int kl = le::i16(header + kAtKeyLen), es = le::i16(header + kAtEntrySize), km = le::i16(header + kAtKeysMax);
    if (kl < 1 || kl > kMaxKeyLen || es < kl + 4 || km < 1 || 8L + long(km) * es + 4 > owner.block_size()) return -1;
    key_len_ = kl;
    keys_max_ = km;
    // Numeric and date keys are ordered by value; every other type byte-wise.
    if (header[kAtKeyType] == 'N' && kl == static_cast<int>(idxkit::kMdxNumberKeyLen))
        compare = idxkit::compare_mdx_numbers;
    else if (header[kAtKeyType] == 'D' && kl == static_cast<int>(idxkit::kDateKeyLen))
        compare = idxkit::compare_double_keys;
    else
        compare = bytewise_compare;
    entry_size_ = es;
    block_bytes_ = owner.block_size();
    if (!name) {
        name = info.name;
        name_len = strnlen(info.name, sizeof info.name);
    }
    if (name_len > tag_name.len_max()) name_len = tag_name.len_max();
    tag_name.assign(StrSpan(name, static_cast<unsigned>(name_len)));
    tag_name.trim();
    tag_name.upper();
    return 0;
}

int MdxTag::lock() {
    if (index->file.failed()) return -1;
    if (index->locked || index->locked_tag == this) return 0;
    if (index->locked_tag && index->unlock()) return -1;
    if (int r = index->file.lock(lock_pos, 1)) return r;
    index->locked_tag = this;
    return index->version_check() ? -1 : 0;
}

// Hooks of the shared cursor code.

MdxBlock* MdxTag::new_block(long block) {
    if (MdxBlock* b = block_to_read(block)) {
        std::memset(b->image, 0, static_cast<std::size_t>(block_size()));
        return b;
    }
    return nullptr;
}

// As new_block, without zeroing a spare block's image: read_block fills it
// (or reads the cached image in place).
MdxBlock* MdxTag::block_to_read(long block) {
    MdxBlock* b = spare_.take();
    if (!b) return new (*this, block) MdxBlock(*this, block);
    b->own_image();
    b->file_block = block;
    b->key_on = 0;
    b->changed_flag = 0;
    return b;
}

void MdxTag::release_block(MdxBlock* b) {
    b->own_image();  // no longer reads a cached image
    spare_.give(b);
}

bool MdxTag::block_ok(long block) const {
    const long first = (index->tag_table_end() + 511) / 512;
    return block >= first && block < index->next_free();
}

int MdxTag::root_target(long& block) {
    if (root_ <= 0) {
        char bytes[4];
        StrSpan piece(bytes, 4);
        if (index->file.read(header_pos, piece))
            return note_fault(IndexFault::Kind::io, header_pos / 512, "the tag header cannot be read");
        root_ = le::i32(bytes);
        le::put32(header + kAtRoot, root_);
    }
    block = root_;
    return block_ok(block) ? 0 : note_malformed(block, "the root lies outside the used part of the file");
}

int MdxTag::child_target(MdxBlock& branch, long& block) {
    block = branch.pointer(branch.key_on);
    return block_ok(block) ? 0
                           : note_malformed(block, "lies outside the used part of the file (a child of block " +
                                                       std::to_string(branch.file_block) + ")");
}

int MdxTag::read_block(MdxBlock& b, long block) {
    ImageCache* cache = index->cache;
    if (const char* held = cache ? cache->fetch(block) : nullptr) {
        // Read where it is; copied only when the block is about to change.
        b.view(held);
    } else {
        char* image = reinterpret_cast<char*>(b.own_image());
        const long got = index->file.read_at(block * 512, image, static_cast<unsigned>(block_size()));
        if (got != block_size())
            return got < 0 ? note_fault(IndexFault::Kind::io, block, "cannot be read")
                           : note_malformed(block, "passes the end of the file");
        if (cache) cache->put_clean(block, image, b.data_bytes());
    }
    b.file_block = block;
    b.changed_flag = 0;
    if (b.n() > keys_max())
        return note_malformed(block, std::to_string(b.n()) + " keys, more than keys_max " + std::to_string(keys_max()));
    return 0;
}

int MdxTag::write_root() {
    char bytes[4];
    le::put32(bytes, root_);
    le::put32(header + kAtRoot, root_);
    return index->file.write(header_pos, StrSpan(bytes, 4));
}

// The cursor.

int MdxTag::seek(const Str& key) {
    // A key compared by value is read whole.
    if (compare != &bytewise_compare && key.len() < static_cast<unsigned>(key_len_)) return -1;
    return bplus_seek<MdxBlock>(*this, key);
}
long MdxTag::skip(long n) {
    // Within go(): more steps than the file has room for entries means that
    // damaged branches lead into the same blocks again and again.
    if (go_budget_ >= 0 && go_budget_-- == 0) return -n;
    return bplus_skip<MdxBlock>(*this, n);
}
double MdxTag::position() const {
    return path_position<MdxBlock>(*this, false);
}

long MdxTag::recno() const {
    const MdxBlock* b = block();
    if (!b || !b->leaf()) return idxkit::result::kNoRecord;
    return b->recno();
}

char* MdxTag::key() const {
    const MdxBlock* b = block();
    return b ? b->key(b->key_on) : nullptr;
}
