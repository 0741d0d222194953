// NdxIndex: opening, header checks, the whole-index lock with the change
// counter, closing, and writing a new empty index.
//
// States: closed (no file), open and unlocked, open and locked. The lock is
// taken by the first positioning call or change and held until unlock() or
// close(). Taking it re-reads and re-checks the header (another program may
// have rewritten it) and drops every cached block when the change counter
// at offset 280 has moved; releasing it writes the header, the counter and
// every changed block.

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/seq.h>

#include "btree_path.h"
#include "image_cache.h"
#include "lock_range.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

using namespace idxkit_detail;
namespace le = idxkit::le;

namespace {

constexpr long kVersionOffset = 280;
// version_seen before the first lock: no 32-bit counter equals it, so the
// first lock always adopts the file's value.
constexpr long kVersionUnseen = LONG_MIN;

// The open checks; besides, four entries and a branch's rightmost child
// must fit a block (entry_size at most 126), so that a full block always
// has entries to split.
bool header_sound(const NdxHeader& h) {
    return h.key_len >= 1 && h.key_len <= 100 && h.entry_size >= h.key_len + 8 && h.entry_size <= 126 &&
           h.keys_max >= 4 && h.keys_max <= 50 && h.next_free > 0 && (!h.numeric() || h.key_len == 8);
}

// A double from the 8 bytes of a key (little- or big-endian).
double load_double(const void* at, bool big_endian) {
    return std::bit_cast<double>(big_endian ? le::u64_be(at) : le::u64(at));
}

// Numbers by value. A NaN (no writer stores one) orders behind every
// number, so that the order stays total.
int compare_numbers(double a, double b) {
    if (a < b) return -1;
    if (a > b) return 1;
    if (a == b) return 0;
    return std::isnan(a) ? (std::isnan(b) ? 0 : 1) : -1;
}

int compare_little_endian(const void* entry_key, const void* text, std::size_t) {
    return compare_numbers(load_double(entry_key, false), load_double(text, false));
}

int compare_big_endian(const void* entry_key, const void* text, std::size_t) {
    return compare_numbers(load_double(entry_key, true), load_double(text, true));
}

// The comparison and the type letter that the header's key type asks for.
void take_key_kind(NdxTag& t) {
    if (t.header.key_kind == NdxHeader::number_keys)
        t.compare = compare_little_endian;
    else if (t.header.key_kind == NdxHeader::number_keys_big_endian)
        t.compare = compare_big_endian;
    else
        t.compare = bytewise_compare;
    t.key_type = t.header.numeric() ? 'N' : 'C';
}

}  // namespace

void NdxHeader::decode(const char* b) {
    root = le::i32(b);
    next_free = le::i32(b + 4);
    std::memcpy(carried8, b + 8, 4);
    key_len = le::i16(b + 12);
    keys_max = le::i16(b + 14);
    key_kind = le::i16(b + 16);
    entry_size = le::i16(b + 18);
    std::memcpy(carried20, b + 20, 2);
    unique = le::i16(b + 22);
}

void NdxHeader::encode(char* b) const {
    le::put32(b, root);
    le::put32(b + 4, next_free);
    std::memcpy(b + 8, carried8, 4);
    le::put16(b + 12, key_len);
    le::put16(b + 14, keys_max);
    le::put16(b + 16, key_kind);
    le::put16(b + 18, entry_size);
    std::memcpy(b + 20, carried20, 2);
    le::put16(b + 22, unique);
}

NdxIndex::NdxIndex(const char* file_name) : in_group(0), locked(0), version_seen(kVersionUnseen), open_ok(1) {
    file.set_journal(idxkit::journal_default());
    if (open(file_name ? file_name : "")) open_ok = 0;
}

NdxIndex::~NdxIndex() {
    close();
}

int NdxIndex::open(const char* file_name) {
    // An object whose write failed is opened anew: the failure was answered.
    const bool failed = file.failed();
    if (int r = close(); r && !failed) return r;
    clear_fault();
    if (file_name) {
        if (file.assign(file_name)) return -1;
        name.set_len(0);
    }
    if (name.len() == 0 || name.ptr()[0] == 0) {
        DBString base;
        file.piece(base, 0, 0);
        base.trim();
        base.upper();
        name.assign(base.substr(0, 10));
    }
    if (file.extension("NDX", 0)) return -1;
    if (int r = file.open()) return r;
    index = this;
    version_seen = kVersionUnseen;
    char bytes[NdxHeader::size];
    char buffer[1024];
    StrMax buffer_str(buffer, sizeof buffer);
    FileSeqRead reader;
    reader.init(file, 0, buffer_str);
    StrMax piece(bytes, sizeof bytes);
    if (reader.read(piece)) return -1;
    header.decode(bytes);
    header_pos = 0;
    block_size = 512;
    if (!header_sound(header)) return -1;
    take_key_kind(*this);
    return 0;
}

int NdxIndex::close() {
    int result = 0;
    if (unlock()) result = -1;
    if (free()) result = -1;
    if (cache) cache->clear();
    if (file.handle() >= 0 && file.close()) result = -1;
    return result;
}

int NdxIndex::lock_file() {
    if (file.failed()) return -1;
    return locked ? 0 : take_whole_file_lock(*this);
}

int NdxIndex::version_check() {
    char bytes[NdxHeader::size];
    char counter[4];
    if (file.read_at(0, bytes, sizeof bytes) != static_cast<long>(sizeof bytes) ||
        file.read_at(kVersionOffset, counter, sizeof counter) != static_cast<long>(sizeof counter))
        return note_fault(IndexFault::Kind::io, 0, "the header cannot be read");
    NdxHeader fresh;
    fresh.decode(bytes);
    // The header may have been rewritten by another program since the open:
    // the sizes that every block access relies on are checked again.
    if (!header_sound(fresh) || fresh.key_kind != header.key_kind)
        return note_malformed(0, "the header no longer passes its checks");
    header = fresh;
    version = le::i32(counter);
    return idxkit_detail::adopt_change_counter(*this, version);
}

int NdxIndex::unlock() {
    // After a failed write nothing is acknowledged until the file is reopened.
    if (file.failed()) return -1;
    if (!locked) return 0;
    int result = 0;
    if (update_header()) result = -1;
    if (flush()) result = -1;
    if (file.commit()) result = -1;
    header.root = -1;
    if (file.unlock(kLockStart, kLockLength)) result = -1;
    locked = 0;
    return result;
}

int NdxIndex::update_header() {
    if (version == version_seen) return 0;
    char bytes[NdxHeader::size];
    char counter[4];
    header.encode(bytes);
    le::put32(counter, version);
    if (file.write_at(0, bytes, sizeof bytes) != static_cast<long>(sizeof bytes)) return -1;
    if (file.write_at(kVersionOffset, counter, sizeof counter) != static_cast<long>(sizeof counter)) return -1;
    version_seen = version;
    return 0;
}

long NdxIndex::extend() {
    // Block numbers stay within a 32-bit file offset.
    if (header.next_free <= 0 || header.next_free >= INT32_MAX / 512) return -1;
    return header.next_free++;
}

int NdxIndex::iget_last_key(char* buffer, long block_number) {
    NdxBlock* b = new_block(block_number);
    if (!b) return -1;
    int result;
    if (read_block(*b, block_number)) {
        result = -1;
    } else if (b->leaf()) {
        result = 2;
    } else {
        b->key_on = static_cast<short>(b->n());
        result = b->get_last_key(buffer);
    }
    delete b;
    return result;
}

void NdxTag::number_key(double value, int key_kind, char out[8]) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    if (key_kind == NdxHeader::number_keys_big_endian)
        le::put64_be(out, bits);
    else
        le::put64(out, bits);
}

double NdxTag::key_number(const char* key, int key_kind) {
    return load_double(key, key_kind == NdxHeader::number_keys_big_endian);
}

int NdxIndex::create(const char* file_name, int key_len, int unique, const char* expression, int key_kind) {
    if (key_len < 1 || key_len > 100) return -1;
    if (key_kind != NdxHeader::character_keys && key_kind != NdxHeader::number_keys &&
        key_kind != NdxHeader::number_keys_big_endian)
        return -1;
    if (key_kind != NdxHeader::character_keys && key_len != 8) return -1;
    NdxHeader h;
    h.key_kind = static_cast<short>(key_kind);
    h.root = 1;
    h.next_free = 2;
    h.key_len = static_cast<short>(key_len);
    h.entry_size = static_cast<short>((key_len + 8 + 3) / 4 * 4);
    // Room for keys_max keyed entries and the rightmost pointer of a branch.
    h.keys_max = static_cast<short>((512 - 4 - 4) / h.entry_size);
    if (h.keys_max > 50) h.keys_max = 50;
    h.unique = static_cast<short>(unique ? 0x0100 : 0);  // byte 23
    char image[1024] = {};
    h.encode(image);
    if (expression) {
        size_t n = std::strlen(expression);
        std::memcpy(image + 24, expression, n < 255 ? n : 255);
    }
    File f;
    if (f.assign(file_name)) return -1;
    if (int r = f.create()) return r;
    int result = f.write_at(0, image, sizeof image) == static_cast<long>(sizeof image) ? 0 : -1;
    if (f.close()) result = -1;
    return result;
}
