// Decoding the fields of a Paradox record, and reading memo and blob data
// from the record's leader or from the blob file (.MB).
//
// A memo or blob field of n bytes holds the first n - 10 bytes of its data,
// then where the data lies in the blob file (4 bytes: the offset of its
// 4 KiB block, the low byte the slot in a block of small blobs, 0xFF for a
// block of its own; 0 when the whole data is in the record), its length
// (4 bytes) and a modification number (2 bytes). A blob file block of
// type 2 holds one blob: chunk count (2), length (4), modification (2),
// the data. A block of type 3 holds up to 64 small ones; slot i at 12 + 5 i
// gives the data offset in 16-byte units, the length in 16-byte units
// rounded up, the modification (2) and the length modulo 16.
#include "../paradox_table.h"

#include "bytes.h"
#include "crypt.h"

#include <cmath>
#include <vector>

namespace paradox {
namespace {

using bytes::all_zero;
using bytes::record_double;
using bytes::record_integer;
using bytes::u16;
using bytes::u32;

constexpr std::size_t kBlobBlock = 4096;
constexpr std::int64_t kLastDay = 3652059;  // 31 December 9999
constexpr std::int64_t kDayMs = 86400000;
constexpr int kBlobSlots = 64;

}  // namespace

bool Table::decode(const unsigned char* rec, std::size_t field, Value& out, std::string& why) const {
    const Field& f = header_.fields[field];
    const unsigned char* p = rec + f.offset;
    const int n = f.size;
    out = Value();
    switch (f.type) {
        case 'A': {
            int len = 0;
            while (len < n && p[len] != 0)
                ++len;
            if (len == 0) return true;
            out.kind = Value::Kind::kText;
            out.text = to_utf8(p, static_cast<std::size_t>(len));
            return true;
        }
        case 'S':
        case 'I':
        case '+':
            if (all_zero(p, n)) return true;
            out.kind = Value::Kind::kInteger;
            out.integer = record_integer(p, n);
            return true;
        case 'D':
            if (all_zero(p, n)) return true;
            out.kind = Value::Kind::kDate;
            out.integer = record_integer(p, n);
            if (out.integer < 1 || out.integer > kLastDay) {
                why = "day number " + std::to_string(out.integer) + " is no date";
                return false;
            }
            return true;
        case 'T':
            if (all_zero(p, n)) return true;
            out.kind = Value::Kind::kTime;
            out.integer = record_integer(p, n);
            if (out.integer < 0 || out.integer >= kDayMs) {
                why = std::to_string(out.integer) + " ms is no time of day";
                return false;
            }
            return true;
        case 'N':
        case '$':
        case '@':
            if (all_zero(p, n)) return true;
            out.kind = f.type == '@' ? Value::Kind::kTimestamp : Value::Kind::kNumber;
            out.number = record_double(p);
            if (!std::isfinite(out.number) ||
                (f.type == '@' &&
                 (out.number < kDayMs || out.number >= static_cast<double>((kLastDay + 1) * kDayMs)))) {
                why = "the value is no " + std::string(f.type == '@' ? "timestamp" : "number");
                return false;
            }
            return true;
        case 'L':
            if (p[0] == 0) return true;
            if (p[0] != 0x80 && p[0] != 0x81) {
                why = "logical byte " + std::to_string(p[0]);
                return false;
            }
            out.kind = Value::Kind::kLogical;
            out.integer = p[0] == 0x81;
            return true;
        case 'M':
        case 'B':
        case 'F':
        case 'O':
        case 'G': {
            const int leader = n - 10;
            const std::uint32_t where = u32(p + leader), length = u32(p + leader + 4);
            if (length == 0) return true;
            std::string data;
            if (where == 0) {
                if (length > static_cast<std::uint32_t>(leader)) {
                    why = "a blob of " + std::to_string(length) + " bytes in a leader of " + std::to_string(leader);
                    return false;
                }
                data.assign(reinterpret_cast<const char*>(p), length);
            } else if (!read_blob(where, length, data, why)) {
                return false;
            }
            if (f.type == 'M') {
                out.kind = Value::Kind::kText;
                out.text = to_utf8(reinterpret_cast<const unsigned char*>(data.data()), data.size());
            } else {
                out.kind = Value::Kind::kBinary;
                out.text = std::move(data);
            }
            return true;
        }
        default:  // '#', 'Y': the bytes as stored
            if (all_zero(p, n)) return true;
            out.kind = Value::Kind::kBinary;
            out.text.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            return true;
    }
}

bool Table::read_blob(std::uint32_t where, std::uint32_t length, std::string& out, std::string& why) const {
    const std::size_t block = where & ~std::uint32_t{0xFF}, slot = where & 0xFF;
    if (mb_.empty()) {
        why = "its data is in the blob file (.MB), which is missing";
        return false;
    }
    if (block == 0 || block % kBlobBlock != 0 || block + kBlobBlock > mb_.size()) {
        why = "its blob at " + std::to_string(block) + " lies outside the blob file of " + std::to_string(mb_.size()) +
              " bytes";
        return false;
    }
    // Blob files of protected tables are found both encrypted and in the
    // clear: the blob is taken from the blocks as they are when they hold
    // it, else from the blocks decrypted.
    const auto* file = reinterpret_cast<const unsigned char*>(mb_.data());
    std::vector<unsigned char> chunk(file + block, file + block + kBlobBlock);
    if (blob_in(chunk, block, slot, length, false, out)) return true;
    if (is_protected()) {
        px_decrypt_mb_block(chunk.data(), chunk.data(), static_cast<long>(header_.checksum), kBlobBlock);
        if (blob_in(chunk, block, slot, length, true, out)) return true;
    }
    why = "its blob at " + std::to_string(block) + ", slot " + std::to_string(slot) + " is not there (" +
          std::to_string(length) + " bytes)";
    return false;
}

bool Table::blob_in(const std::vector<unsigned char>& chunk, std::size_t block, std::size_t slot, std::uint32_t length,
                    bool decrypt, std::string& out) const {
    if (slot == 0xFF) {
        const std::size_t chunks = u16(chunk.data() + 1), stored = u32(chunk.data() + 3);
        if (chunk[0] != 2 || stored != length || chunks < 1 || 9 + stored > chunks * kBlobBlock ||
            block + chunks * kBlobBlock > mb_.size())
            return false;
        const auto* file = reinterpret_cast<const unsigned char*>(mb_.data());
        std::vector<unsigned char> all(file + block, file + block + chunks * kBlobBlock);
        if (decrypt)
            px_decrypt_mb_block(all.data(), all.data(), static_cast<long>(header_.checksum),
                                static_cast<long>(all.size()));
        out.assign(reinterpret_cast<const char*>(all.data()) + 9, stored);
        return true;
    }
    if (chunk[0] != 3 || slot >= kBlobSlots) return false;
    const unsigned char* e = chunk.data() + 12 + 5 * slot;
    const std::size_t data_at = std::size_t{e[0]} * 16;
    std::size_t stored = std::size_t{e[1]} * 16;
    if (e[4] != 0) stored = stored < 16 ? 0 : stored - 16 + e[4];
    if (stored != length || data_at < 12 + 5 * kBlobSlots || data_at + stored > kBlobBlock) return false;
    out.assign(reinterpret_cast<const char*>(chunk.data()) + data_at, stored);
    return true;
}

}  // namespace paradox
