// Reading memo blocks of .DBT and .FPT files (see memo_file.h).
#include "memo_file.h"

#include <tarvello/idxkit/little_endian.h>

#include <algorithm>
#include <cstring>

namespace recsrc::memo {
namespace {

constexpr std::uint64_t kHeaderSize = 512;
// The header bytes the reader looks at (the block sizes at 6 and 20).
constexpr std::size_t kHeaderFields = 24;
constexpr unsigned char kDbaseIvMark[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::size_t kBlockHead = 8;
constexpr char kEnd = 0x1A;

std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Appends the `n` bytes at offset to text while it is shorter than limit.
bool keep(const Source& file, std::uint64_t offset, std::uint64_t n, std::size_t limit, std::string& text) {
    const std::uint64_t room = limit > text.size() ? limit - text.size() : 0;
    const std::size_t take = static_cast<std::size_t>(std::min(n, room));
    if (take == 0) return true;
    const std::size_t at = text.size();
    text.resize(at + take);
    return file.read_at(offset, text.data() + at, take);
}

// dBASE III: the text runs from offset to the first 0x1A.
Status read_terminated(const Source& file, std::uint64_t offset, std::size_t limit, std::string& text) {
    char chunk[4096];
    for (std::uint64_t at = offset; at < file.size();) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof chunk, file.size() - at));
        if (!file.read_at(at, chunk, n)) return Status::damaged;
        const char* end = static_cast<const char*>(std::memchr(chunk, kEnd, n));
        const std::size_t used = end ? static_cast<std::size_t>(end - chunk) : n;
        const std::size_t take = std::min(used, limit > text.size() ? limit - text.size() : 0);
        text.append(chunk, take);
        if (end) return Status::ok;
        at += n;
    }
    return Status::damaged;  // no end mark before the end of the file
}

}  // namespace

bool BytesSource::read_at(std::uint64_t offset, void* buf, std::size_t n) const {
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    std::memcpy(buf, bytes_.data() + offset, n);
    return true;
}

bool block_number(const unsigned char* field, unsigned length, bool four_bytes, std::uint64_t& block) {
    block = 0;
    if (four_bytes) {
        if (length < 4) return false;
        block = idxkit::le::u32(field);
        return true;
    }
    unsigned i = 0;
    while (i < length && (field[i] == ' ' || field[i] == 0))
        ++i;
    bool digits = false;
    for (; i < length && field[i] >= '0' && field[i] <= '9'; ++i) {
        block = block * 10 + static_cast<unsigned>(field[i] - '0');
        digits = true;
    }
    while (i < length && (field[i] == ' ' || field[i] == 0))
        ++i;
    return i == length && (digits || block == 0);
}

Status read_layout(const Source& file, Format format, unsigned char version, Layout& layout) {
    unsigned char head[kHeaderFields];
    if (file.size() < kHeaderFields || !file.read_at(0, head, kHeaderFields)) return Status::damaged;
    layout.format = format;
    if (format == Format::fpt) {
        layout.block_size = static_cast<std::uint64_t>(head[6]) << 8 | head[7];
    } else {
        // dBASE III writes no block size; dBASE IV and later put it at 20.
        const bool level3 = version == 0x83 || version == 0x87;
        layout.block_size = level3 ? 0 : idxkit::le::u16(head + 20);
    }
    if (layout.block_size == 0) layout.block_size = kHeaderSize;
    return Status::ok;
}

Status read(const Source& file, const Layout& layout, std::uint64_t block, std::size_t limit, std::string& text,
            bool& is_text) {
    text.clear();
    is_text = true;
    if (block == 0) return Status::ok;
    const std::uint64_t size = file.size();
    const std::uint64_t block_size = layout.block_size;
    if (block_size == 0 || block > size / block_size) return Status::damaged;
    const std::uint64_t offset = block * block_size;
    // Blocks inside the header (a .FPT's first 512 bytes, a .DBT's block 0)
    // hold no memo.
    if (offset < kHeaderSize || offset >= size) return Status::damaged;

    // The memo's first block, or what the file holds of it, in one read.
    char first[4096];
    const std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>({block_size, sizeof first, size - offset}));
    if (!file.read_at(offset, first, got)) return Status::damaged;
    const auto* b = reinterpret_cast<const unsigned char*>(first);
    // Takes `length` bytes at `from` (inside the file): from the first read
    // when they lie in it.
    const auto take = [&](std::uint64_t from, std::uint64_t length) {
        const std::uint64_t in_first = from - offset;
        if (in_first + std::min<std::uint64_t>(length, limit) <= got) {
            text.assign(first + in_first, static_cast<std::size_t>(std::min<std::uint64_t>(length, limit)));
            return Status::ok;
        }
        return keep(file, from, length, limit, text) ? Status::ok : Status::damaged;
    };

    if (layout.format == Format::fpt) {
        if (got < kBlockHead) return Status::damaged;
        const std::uint64_t length = be32(b + 4);
        if (length > size - offset - kBlockHead) return Status::damaged;
        is_text = be32(b) == 1;
        return take(offset + kBlockHead, length);
    }
    if (got >= kBlockHead && std::memcmp(b, kDbaseIvMark, sizeof kDbaseIvMark) == 0) {
        const std::uint64_t length = idxkit::le::u32(b + 4);
        if (length < kBlockHead || length - kBlockHead > size - offset - kBlockHead) return Status::damaged;
        return take(offset + kBlockHead, length - kBlockHead);
    }
    if (const void* end = std::memchr(first, kEnd, got)) {
        text.assign(first, std::min(static_cast<std::size_t>(static_cast<const char*>(end) - first), limit));
        return Status::ok;
    }
    return read_terminated(file, offset, limit, text);
}

Status read(const Source& file, Format format, unsigned char version, std::uint64_t block, std::size_t limit,
            std::string& text, bool& is_text) {
    text.clear();
    is_text = true;
    if (block == 0) return Status::ok;
    Layout layout;
    if (read_layout(file, format, version, layout) != Status::ok) return Status::damaged;
    return read(file, layout, block, limit, text, is_text);
}

}  // namespace recsrc::memo
