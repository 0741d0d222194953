// Opening a Paradox table: the header and its field descriptions, the data
// block chain, decryption and the code page (see paradox_table.h for the
// layout). Every number is checked before it is used; a fault names where.
#include "../paradox_table.h"

#include "bytes.h"
#include "crypt.h"

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

namespace paradox {
namespace {

using bytes::s16;
using bytes::u16;
using bytes::u32;
using bytes::u8;

constexpr std::size_t kMinHeader = 0x58;       // the header of every version
constexpr std::size_t kExtendedHeader = 0x78;  // versions from 4.0: code page, checksum
constexpr int kMaxFields = 255;
constexpr std::uint32_t kNoChecksum = 0xFF00FF00;  // the old checksum field of newer versions

// The letter and the sizes allowed of each type code.
struct TypeInfo {
    unsigned code;
    char letter;
    int min_size, max_size;
};
constexpr TypeInfo kTypes[] = {
    {0x01, 'A', 1, 255},  {0x02, 'D', 4, 4},    {0x03, 'S', 2, 2},    {0x04, 'I', 4, 4},    {0x05, '$', 8, 8},
    {0x06, 'N', 8, 8},    {0x09, 'L', 1, 1},    {0x0C, 'M', 11, 250}, {0x0D, 'B', 11, 250}, {0x0E, 'F', 11, 250},
    {0x0F, 'O', 11, 250}, {0x10, 'G', 11, 250}, {0x14, 'T', 4, 4},    {0x15, '@', 8, 8},    {0x16, '+', 4, 4},
    {0x17, '#', 17, 17},  {0x18, 'Y', 1, 255},
};

const TypeInfo* type_of(unsigned code) {
    for (const TypeInfo& t : kTypes)
        if (t.code == code) return &t;
    return nullptr;
}

bool valid_block_kib(unsigned k) {
    return k == 1 || k == 2 || k == 3 || k == 4 || k == 8 || k == 16 || k == 32;
}

bool read_whole(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    if (in.bad()) return false;
    out = all.str();
    return true;
}

// The blob file beside path: its .MB, any case of the extension.
std::string blob_path(const std::string& path) {
    std::size_t dot = path.rfind('.');
    std::size_t slash = path.rfind('/');
    std::string stem =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    for (const char* ext : {".MB", ".mb", ".Mb", ".mB"}) {
        std::ifstream probe(stem + ext);
        if (probe) return stem + ext;
    }
    return {};
}

// The UTF-8 text of every byte of a single-byte code page.
bool byte_table(int code_page, std::vector<std::string>& out) {
    std::string name = "CP" + std::to_string(code_page);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.assign(256, std::string());
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b), buf[8];
        char* ip = &in;
        char* op = buf;
        std::size_t il = 1, ol = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0)
            out[static_cast<std::size_t>(b)] = "\xEF\xBF\xBD";  // U+FFFD
        else
            out[static_cast<std::size_t>(b)].assign(buf, static_cast<std::size_t>(op - buf));
    }
    iconv_close(cd);
    return true;
}

}  // namespace

bool Table::open_file(const std::string& path, std::string& why) {
    std::string db, mb;
    if (!read_whole(path, db)) {
        why = "cannot read the file";
        return false;
    }
    std::string blob = blob_path(path);
    if (!blob.empty() && !read_whole(blob, mb)) {
        why = "cannot read its blob file " + blob;
        return false;
    }
    return open_bytes(std::move(db), std::move(mb), why);
}

bool Table::open_bytes(std::string db, std::string mb, std::string& why) {
    db_ = std::move(db);
    mb_ = std::move(mb);
    header_ = Header();
    chain_.clear();
    return check_header(why) && check_blocks(why);
}

bool Table::password_matches(const std::string& password) const {
    if (!is_protected()) return true;
    return static_cast<std::uint32_t>(px_passwd_checksum(password.c_str())) == header_.checksum;
}

std::string Table::to_utf8(const unsigned char* text, std::size_t size) const {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size; ++i)
        out += text[i] < 0x80 ? std::string(1, static_cast<char>(text[i])) : byte_text_[text[i]];
    return out;
}

bool Table::check_header(std::string& why) {
    const auto* p = reinterpret_cast<const unsigned char*>(db_.data());
    const std::size_t size = db_.size();
    auto fault = [&](const std::string& what) {
        why = "header: " + what;
        return false;
    };
    if (size < kMinHeader) return fault("the file has " + std::to_string(size) + " bytes, fewer than a header");
    Header& h = header_;
    h.record_size = static_cast<int>(u16(p));
    h.header_size = static_cast<int>(u16(p + 2));
    h.file_type = static_cast<int>(u8(p + 4));
    h.version = static_cast<int>(u8(p + 0x39));
    h.record_count = u32(p + 6);
    h.block_count = static_cast<int>(u16(p + 0x0C));
    h.first_block = static_cast<int>(u16(p + 0x0E));
    const unsigned field_count = u16(p + 0x21);
    h.key_fields = static_cast<int>(u16(p + 0x23));
    if (h.file_type != 0 && h.file_type != 2)
        return fault("file type " + std::to_string(h.file_type) + " is not a table (an index or another file)");
    if (h.version < 3 || h.version > 12) return fault("unknown version " + std::to_string(h.version));
    if (!valid_block_kib(u8(p + 5))) return fault("block size of " + std::to_string(u8(p + 5)) + " KiB");
    h.block_size = static_cast<int>(u8(p + 5)) * 1024;
    if (static_cast<std::size_t>(h.header_size) < kMinHeader || static_cast<std::size_t>(h.header_size) > size)
        return fault("header size " + std::to_string(h.header_size) + " outside the file of " + std::to_string(size) +
                     " bytes");
    if (field_count < 1 || field_count > kMaxFields) return fault(std::to_string(field_count) + " fields");
    if (h.key_fields > static_cast<int>(field_count) || (h.file_type == 2 && h.key_fields != 0))
        return fault(std::to_string(h.key_fields) + " key fields of " + std::to_string(field_count));

    const bool extended = h.version >= 5;
    if (extended && static_cast<std::size_t>(h.header_size) < kExtendedHeader)
        return fault("header size " + std::to_string(h.header_size) + " for version " + std::to_string(h.version));
    const std::uint32_t old_sum = u32(p + 0x25);
    h.checksum = extended ? u32(p + 0x5C) : old_sum;
    if (extended && h.checksum == 0 && old_sum != kNoChecksum) h.checksum = old_sum;
    h.code_page = extended ? static_cast<int>(u16(p + 0x6A)) : 437;
    if (h.code_page == 0) h.code_page = 437;
    if (!byte_table(h.code_page, byte_text_)) return fault("code page " + std::to_string(h.code_page) + " unknown");

    // Field types and sizes, then the names after the pointers and the table name.
    const std::size_t hs = static_cast<std::size_t>(h.header_size);
    std::size_t at = extended ? kExtendedHeader : kMinHeader;
    if (at + 2 * field_count > hs) return fault("the field descriptions pass the header's end");
    int offset = 0;
    for (unsigned i = 0; i < field_count; ++i) {
        const unsigned code = u8(p + at + 2 * i), fsize = u8(p + at + 2 * i + 1);
        const TypeInfo* t = type_of(code);
        if (!t) return fault("field " + std::to_string(i + 1) + ": unknown type code " + std::to_string(code));
        if (static_cast<int>(fsize) < t->min_size || static_cast<int>(fsize) > t->max_size)
            return fault("field " + std::to_string(i + 1) + ": type " + t->letter + " of " + std::to_string(fsize) +
                         " bytes");
        Field f;
        f.type = t->letter;
        f.size = static_cast<int>(fsize);
        f.offset = offset;
        offset += f.size;
        h.fields.push_back(f);
    }
    if (offset != h.record_size || h.record_size < 1)
        return fault("record size " + std::to_string(h.record_size) + ", its fields take " + std::to_string(offset));
    if (h.record_size > h.block_size - 6)
        return fault("a record of " + std::to_string(h.record_size) + " bytes does not fit a block");
    at += 2 * field_count + 4 + 4 * field_count + (h.version >= 12 ? 261 : 79);
    for (unsigned i = 0; i < field_count; ++i) {
        std::size_t end = at;
        while (end < hs && p[end] != 0)
            ++end;
        if (end >= hs) return fault("the name of field " + std::to_string(i + 1) + " passes the header's end");
        h.fields[i].name = to_utf8(p + at, end - at);
        at = end + 1;
    }

    const std::uint64_t needed =
        hs + static_cast<std::uint64_t>(h.block_count) * static_cast<std::uint64_t>(h.block_size);
    if (size < needed)
        return fault("the file is cut short: " + std::to_string(h.block_count) + " blocks of " +
                     std::to_string(h.block_size) + " bytes need " + std::to_string(needed) + " bytes, it has " +
                     std::to_string(size));
    const std::uint64_t room =
        static_cast<std::uint64_t>(h.block_count) * static_cast<std::uint64_t>((h.block_size - 6) / h.record_size);
    if (h.record_count > room)
        return fault(std::to_string(h.record_count) + " records do not fit " + std::to_string(h.block_count) +
                     " blocks");
    return true;
}

bool Table::check_blocks(std::string& why) {
    Header& h = header_;
    auto* base = reinterpret_cast<unsigned char*>(db_.data()) + h.header_size;
    std::vector<bool> seen(static_cast<std::size_t>(h.block_count) + 1, false);
    std::uint64_t records = 0;
    int previous = 0;
    for (int b = h.first_block; b != 0;) {
        const std::string where = "block " + std::to_string(b) + ": ";
        if (b < 1 || b > h.block_count) {
            why = where + "outside the file's " + std::to_string(h.block_count) + " blocks";
            return false;
        }
        if (seen[static_cast<std::size_t>(b)]) {
            why = where + "the block chain comes back to it";
            return false;
        }
        seen[static_cast<std::size_t>(b)] = true;
        unsigned char* block = base + static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(h.block_size);
        if (is_protected()) px_decrypt_db_block(block, block, static_cast<long>(h.checksum), h.block_size, b);
        const int next = static_cast<int>(u16(block)), prev = static_cast<int>(u16(block + 2));
        const int last = s16(block + 4);
        if (prev != previous) {
            why = where + "its previous block is " + std::to_string(prev) + ", not " + std::to_string(previous);
            return false;
        }
        int count = last < 0 ? 0 : last / h.record_size + 1;
        if ((last >= 0 && last % h.record_size != 0) || 6 + count * h.record_size > h.block_size) {
            why = where + "a last record at " + std::to_string(last) + " for records of " +
                  std::to_string(h.record_size) + " bytes";
            return false;
        }
        if (count > 0) chain_.emplace_back(b, count);
        records += static_cast<std::uint64_t>(count);
        previous = b;
        b = next;
    }
    if (records != h.record_count) {
        why = "header: " + std::to_string(h.record_count) + " records, the blocks hold " + std::to_string(records);
        return false;
    }
    return true;
}

bool Table::read_records(std::vector<std::vector<Value>>& out, const std::vector<bool>& skip, std::string& why) const {
    const Header& h = header_;
    const auto* base = reinterpret_cast<const unsigned char*>(db_.data()) + h.header_size;
    out.clear();
    out.reserve(h.record_count);
    std::size_t number = 0;
    for (std::size_t c = 0; c < chain_.size(); ++c) {
        const auto [b, count] = chain_[c];
        const unsigned char* block = base + static_cast<std::size_t>(b - 1) * static_cast<std::size_t>(h.block_size);
        for (int r = 0; r < count; ++r) {
            const unsigned char* rec =
                block + 6 + static_cast<std::size_t>(r) * static_cast<std::size_t>(h.record_size);
            ++number;
            std::vector<Value> values(h.fields.size());
            for (std::size_t f = 0; f < h.fields.size(); ++f) {
                if (f < skip.size() && skip[f]) continue;
                if (!decode(rec, f, values[f], why)) {
                    why = "record " + std::to_string(number) + ", field " + h.fields[f].name + ": " + why;
                    return false;
                }
            }
            out.push_back(std::move(values));
        }
    }
    return true;
}

}  // namespace paradox
