// Writing a new, empty MDX file.
//
// Layout: the header and the tag table fill the first 2048 bytes (units 0 to
// 3); then, per tag, a header block and an empty root block of block_units
// units each. The header carries the fields that other dBASE IV readers
// expect (version byte 2, the data file's name, the production flag, the
// table geometry 48 x 32) and the tag table the key type and a binary tree
// of the tag names, as dBASE IV keeps it.
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include "mdx_format.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

using namespace idxkit_detail;
using namespace mdx_format;
namespace le = idxkit::le;

namespace {

// A date as dBASE stores it in a header: years since 1900 (127 for 2027),
// month, day.
void put_date(unsigned char* at) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    at[0] = static_cast<unsigned char>(local.tm_year);
    at[1] = static_cast<unsigned char>(local.tm_mon + 1);
    at[2] = static_cast<unsigned char>(local.tm_mday);
}

bool name_ok(const char* name) {
    if (!name) return false;
    std::size_t n = std::strlen(name);
    if (n < 1 || n > 10) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (name[i] == ' ') return false;
    return true;
}

}  // namespace

int MdxIndex::create(const char* name, const MdxTagSpec* specs, int count, int units) {
    if (!name || count < 0 || count > kMaxTags || (count > 0 && !specs) || units < 1 || units > 32) return -1;
    const long block_bytes = units * 512L;
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        const MdxTagSpec& t = specs[i];
        if (!name_ok(t.name) || t.key_len < 1 || t.key_len > kMaxKeyLen) return -1;
        // Numeric and date keys have their fixed sizes (keys.h).
        if ((t.type == 'N' && t.key_len != static_cast<int>(idxkit::kMdxNumberKeyLen)) ||
            (t.type == 'D' && t.key_len != static_cast<int>(idxkit::kDateKeyLen)))
            return -1;
        std::string upper(t.name);
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (const std::string& other : names)
            if (other == upper) return -1;
        names.push_back(upper);
        // Entries are key_len + 4 bytes, rounded up to a multiple of 4; a
        // block holds at least two of them.
        const int entry = (t.key_len + 4 + 3) / 4 * 4;
        if ((block_bytes - 12) / entry < 2) return -1;
    }

    File file;
    if (file.assign(name) || file.extension("MDX", 0)) return -1;
    if (int r = file.create()) return r;

    const long first_unit = 4;  // behind the header and the full tag table
    std::vector<unsigned char> head(2048, 0);
    head[0] = 2;
    put_date(head.data() + 1);
    {
        FileName base;
        base.assign(name);
        Str255 bare;
        base.piece(bare, 0, 0);
        std::memcpy(head.data() + 4, bare.ptr(), std::min<unsigned>(bare.len(), 16));
    }
    le::put16(head.data() + kAtBlockUnits, units);
    le::put16(head.data() + kAtBlockSize, block_bytes);
    head[24] = 1;   // production index
    head[25] = 48;  // tag table entries
    head[26] = 32;  // bytes per tag table entry
    le::put16(head.data() + kAtTagCount, count);
    le::put32(head.data() + kAtNextFree, first_unit + 2L * units * count);
    le::put32(head.data() + kAtFreeBlock, 0);
    put_date(head.data() + 44);
    le::put32(head.data() + kAtVersion, 0);

    // Tag table: each name is a node of a binary search tree over the names
    // (bytes 16 and 17 the left and right child, 18 the parent, 1-based).
    for (int i = 0; i < count; ++i) {
        unsigned char* e = head.data() + kTagTableBase + kTagEntrySize * (i + 1);
        le::put32(e, first_unit + 2L * units * i);
        std::memcpy(e + 4, names[static_cast<std::size_t>(i)].data(), names[static_cast<std::size_t>(i)].size());
        e[15] = 0x10;
        e[19] = 0x02;
        e[20] = static_cast<unsigned char>(specs[i].type);
        if (i == 0) continue;
        int node = 0;
        for (;;) {
            unsigned char* at = head.data() + kTagTableBase + kTagEntrySize * (node + 1);
            const int side = names[static_cast<std::size_t>(i)] < names[static_cast<std::size_t>(node)] ? 16 : 17;
            if (at[side] == 0) {
                at[side] = static_cast<unsigned char>(i + 1);
                e[18] = static_cast<unsigned char>(node + 1);
                break;
            }
            node = at[side] - 1;
        }
    }
    int result = file.write(0, StrSpan(reinterpret_cast<char*>(head.data()), 2048)) ? -1 : 0;

    std::vector<unsigned char> block(static_cast<std::size_t>(2 * block_bytes));
    for (int i = 0; i < count && result == 0; ++i) {
        const MdxTagSpec& t = specs[i];
        std::fill(block.begin(), block.end(), 0);
        const long header_unit = first_unit + 2L * units * i;
        const int entry = (t.key_len + 4 + 3) / 4 * 4;
        unsigned char* h = block.data();
        le::put32(h + kAtRoot, header_unit + units);
        h[8] = 0x10;
        h[kAtKeyType] = static_cast<unsigned char>(t.type);
        le::put16(h + kAtKeyLen, t.key_len);
        le::put16(h + kAtKeysMax, (block_bytes - 12) / entry);
        le::put16(h + kAtEntrySize, entry);
        if (t.unique) h[kAtUnique] = 1;
        const char* expression = t.expression ? t.expression : names[static_cast<std::size_t>(i)].c_str();
        std::size_t len = std::min<std::size_t>(std::strlen(expression), 220);
        std::memcpy(h + 24, expression, len);
        // The second half of `block` is the empty root leaf.
        if (file.write(header_unit * 512,
                       StrSpan(reinterpret_cast<char*>(block.data()), static_cast<unsigned>(2 * block_bytes))))
            result = -1;
    }
    if (file.close()) result = -1;
    return result;
}
