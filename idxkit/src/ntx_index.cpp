// Opening and closing an NTX file, its header and the whole-index lock with
// the change-counter protocol.
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ntx.h>

#include "image_cache.h"
#include "lock_range.h"
#include "ntx_geometry.h"

#include <cstring>

namespace le = idxkit::le;
using idxkit_detail::kLockLength;
using idxkit_detail::kLockStart;

namespace {

// Bytes of the header the library reads and writes, and the unique flag.
constexpr int kHeaderSpan = 22;
// The key expression has the 256 bytes from offset 22 on, so the flag follows at 22 + 256 = 278.
constexpr long kUniquePos = 278;
constexpr long kConditionPos = 282;
constexpr int kConditionRoom = 256;
// Never a widened short: the first lock always adopts the file's counter.
constexpr long kVersionUnseen = 0x10000L;

}  // namespace

NtxIndex::NtxIndex(const char* name) {
    version_seen = kVersionUnseen;
    file.set_journal(idxkit::journal_default());
    file.assign(name);
    file.extension("NTX", 0);
    open_ok = open() == 0 ? 1 : 0;
}

// The result of close is dropped here; a caller who must know whether the last changes reached the
// file calls close first.
NtxIndex::~NtxIndex() {
    close();
}

int NtxIndex::open(const char*) {
    return open();
}

// Closes whatever is open, then reads the header afresh; a failing close ends the call unless the
// file had already failed.
int NtxIndex::open() {
    // An object whose write failed is opened anew: the failure was answered.
    const bool failed = file.failed();
    int r = close();
    if (r != 0 && !failed) return r;
    clear_fault();
    if (tag_name.len() == 0 || tag_name.ptr()[0] == 0) {
        file.piece(tag_name, 0, 0);
        tag_name.trim();
        tag_name.upper();
    }
    file.extension("NTX", 0);
    r = file.open();
    if (r != 0) return r;
    // The index is its own tag: NtxTag::lock goes through this pointer and returns -1 while it is
    // null.
    index = this;
    header_pos = 0;
    key_type = 0;
    block_size = NtxBlock::page_size;
    if (read_header() != 0) return -1;
    // Clears the text of an earlier open, which an index without a condition would otherwise keep.
    std::memset(condition_, 0, sizeof condition_);
    if (conditional()) {
        StrMax text(condition_, kConditionRoom);
        if (file.read(kConditionPos, text) != 0) return -1;
        // The stored text may fill all 256 bytes without a zero, so the terminator goes behind
        // them.
        condition_[kConditionRoom] = 0;
    }
    version_seen = kVersionUnseen;
    return 0;
}

// Each step runs even when an earlier one failed, and the result reports any failure. unlock comes
// first because it still needs the blocks, the cache and the open file.
int NtxIndex::close() {
    int failed = 0;
    if (unlock() != 0) failed = 1;
    if (free() != 0) failed = 1;
    if (cache) cache->clear();
    if (file.handle() >= 0 && file.close() != 0) failed = 1;
    return failed ? -1 : 0;
}

// Returns 0 at once when the lock is held, so cursor methods can ask for it on every call. A new
// lock clears chain_checked_, since other programs may have changed the free chain meanwhile;
// extend then walks it again.
int NtxIndex::lock_file() {
    if (file.failed()) return -1;
    if (locked) return 0;
    if (const int r = idxkit_detail::take_whole_file_lock(*this)) return r;
    chain_checked_ = 0;
    return 0;
}

// Header, blocks and cached pages are written and committed before the lock goes, so that the next
// holder finds a complete tree. When a write fails, the lock stays held.
int NtxIndex::unlock() {
    // After a failed write nothing is acknowledged until the file is reopened.
    if (file.failed()) return -1;
    if (!locked) return 0;
    if (update_header() != 0 || flush() != 0 || (cache && cache->write_back() != 0) || file.commit() != 0) return -1;
    // Must follow update_header, which stores the real root. A root of 0 or less makes root_target
    // read it from the header again.
    root = -1;
    if (file.unlock(kLockStart, kLockLength) != 0) return -1;
    locked = 0;
    return 0;
}

int NtxIndex::version_check() {
    if (file.handle() < 0) return -1;
    // Another program may have rewritten the header: the page geometry the
    // cache and the callers rely on must stay what it was at open.
    const short old_key_len = key_len, old_keys_max = keys_max;
    if (read_header() != 0) return -1;
    if (key_len != old_key_len || keys_max != old_keys_max)
        return note_fault(IndexFault::Kind::malformed, 0, "the header's key length or keys_max changed");
    return idxkit_detail::adopt_change_counter(*this, static_cast<long>(version));
}

// The counter decides whether anything is written: add and remove set version to version_seen + 1,
// so several changes under one lock move it by one, say from 41 to 42. A new root or free_page
// reaches the file only along with such a step.
int NtxIndex::update_header() {
    if (static_cast<long>(version) == version_seen) return 0;
    unsigned char head[kHeaderSpan];
    unsigned char flag[2];
    header_bytes(head);
    le::put16(flag, unique);
    StrSpan head_piece(reinterpret_cast<const char*>(head), kHeaderSpan);
    StrSpan flag_piece(reinterpret_cast<const char*>(flag), 2);
    if (file.write(0, head_piece) != 0 || file.write(kUniquePos, flag_piece) != 0) return -1;
    // Set only after both writes succeeded, so a failed update is tried in full the next time.
    version_seen = version;
    return 0;
}

int NtxTag::read_header() {
    unsigned char head[kHeaderSpan];
    unsigned char flag[2];
    StrMax head_piece(reinterpret_cast<char*>(head), kHeaderSpan);
    StrMax flag_piece(reinterpret_cast<char*>(flag), 2);
    if (file.read(0, head_piece) != 0 || file.read(kUniquePos, flag_piece) != 0)
        return note_fault(IndexFault::Kind::io, 0, "the header cannot be read");
    if (header_from(head) != 0) return note_fault(IndexFault::Kind::malformed, 0, "the header fails its checks");
    unique = static_cast<short>(le::i16(flag));
    // page_offset_ok and extend measure against this size, so it is taken anew with each header
    // read.
    file_size_ = file.file_len();
    return 0;
}

void NtxTag::header_bytes(unsigned char out[22]) const {
    le::put16(out + 0, signature);
    le::put16(out + 2, version);
    le::put32(out + 4, root);
    le::put32(out + 8, free_page);
    le::put16(out + 12, item_size);
    le::put16(out + 14, key_len);
    le::put16(out + 16, key_dec);
    le::put16(out + 18, keys_max);
    le::put16(out + 20, half_page);
}

// All checks run on local values before the first member is set, so a refused header leaves the
// tag unchanged.
int NtxTag::header_from(const unsigned char in[22]) {
    const int sig = le::i16(in + 0);
    const int item = le::i16(in + 12);
    const int klen = le::i16(in + 14);
    const int kmax = le::i16(in + 18);
    const int half = le::i16(in + 20);
    // Bit 0 marks a conditional index.
    if ((sig & ~1) != 6 && (sig & ~1) != 262) return -1;
    // An item is a 4-byte child offset, a 4-byte record number and the key: a key of 10 bytes
    // gives 18.
    if (klen < 1 || klen > 338 || item != klen + 8) return -1;
    if (half <= 0 || kmax != 2 * half) return -1;
    // A page must hold its count, the keys_max + 1 offsets and one item.
    if (2 + 2 * (kmax + 1) + item > NtxBlock::page_size) return -1;
    signature = static_cast<short>(sig);
    version = static_cast<short>(le::i16(in + 2));
    root = le::i32(in + 4);
    free_page = le::i32(in + 8);
    item_size = static_cast<short>(item);
    key_len = static_cast<short>(klen);
    key_dec = static_cast<short>(le::i16(in + 16));
    keys_max = static_cast<short>(kmax);
    half_page = static_cast<short>(half);
    return 0;
}

int NtxIndex::create(const char* name, int key_len, int unique, const char* expression, int key_dec,
                     const char* condition) {
    const bool conditional = condition && *condition;
    if (key_len < 1 || key_len > 338) return -1;
    const int item = key_len + 8;
    // With 1024-byte pages and 18-byte items this gives 50: the slots start at 104, and 51 of them
    // end at 1022.
    const int kmax = ntx_keys_max_for(item);
    if (kmax == 0) return -1;
    File out;
    if (out.assign(name) != 0 || out.extension("NTX", 0) != 0) return -1;
    int r = out.create();
    if (r != 0) return r;
    unsigned char image[2 * NtxBlock::page_size] = {};
    le::put16(image + 0, conditional ? 7 : 6);
    le::put16(image + 2, 1);
    // The root is the page right behind the header, built below as an empty page.
    le::put32(image + 4, NtxBlock::page_size);
    le::put32(image + 8, 0);
    le::put16(image + 12, item);
    le::put16(image + 14, key_len);
    le::put16(image + 16, key_dec);
    le::put16(image + 18, kmax);
    le::put16(image + 20, kmax / 2);
    if (expression != nullptr) {
        const std::size_t n = std::strlen(expression);
        // At most 255 bytes are copied, up to offset 276, so the zero at 277 still ends the text
        // before the unique flag.
        std::memcpy(image + 22, expression, n < 255 ? n : 255);
    }
    le::put16(image + kUniquePos, unique ? 1 : 0);
    if (conditional) {
        const std::size_t n = std::strlen(condition);
        std::memcpy(image + kConditionPos, condition, n < kConditionRoom - 1 ? n : kConditionRoom - 1);
    }
    unsigned char* page = image + NtxBlock::page_size;
    const int base = ntx_slot_base(kmax);
    // The table is filled although the page has no keys: read_block refuses a page with any offset
    // outside the slot area, and insertions take these slots later.
    for (int i = 0; i <= kmax; ++i)
        le::put16(page + 2 + 2 * i, base + i * item);
    StrSpan piece(reinterpret_cast<const char*>(image), sizeof image);
    r = out.write(0, piece);
    // The file is closed even after a failed write, and either failure gives -1.
    const int c = out.close();
    return (r != 0 || c != 0) ? -1 : 0;
}
