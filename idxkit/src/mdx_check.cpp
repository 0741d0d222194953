// The whole-file checker of MDX files. It reads the file with plain system
// reads, block by block, and shares no code with MdxIndex, MdxTag or the
// block cache, so that it is a second, independent judge of what the index
// classes write.
//
// What a sound file looks like:
// - the header: block size = block_units x 512, block_units 1 to 32, at
//   most 47 tags (16 bits at offset 28), next_free > 0;
// - tag table entries of 32 bytes or (dBASE 7) 43 (header byte 26);
// - the tag table inside the file; every tag header and every tree block
//   inside the file, behind the tag table and below next_free;
// - the tag header: key length 1 to 100, entry size at least key length + 4,
//   keys_max at least 1, and keys_max entries plus the end pointer fit in a
//   block;
// - every tree: each block reached once only (no cycle, no block shared with
//   another tree, a tag header or the free chain), at most keys_max keys per
//   block, only the root may be an empty leaf, no branch block with a single
//   child, record numbers above 0. Leaves may stand at different depths:
//   taking a single-child branch out of the tree shortens the paths through
//   it;
// - in a character, numeric (N, 12 bytes) or date (D, 8 bytes) tag: the
//   leaf entries in ascending key order (bytes for C; by value for N and D,
//   keys.h; equal keys in ascending record number; no equal keys in a
//   unique tag), and each keyed branch entry carrying exactly the greatest
//   key of its subtree (the seek descends by these keys). Tags of other key
//   types are ordered by their writers' own rules, so only their structure
//   is checked;
// - the free chain: inside the file, no block twice;
// - (when every tag is checked) no block holding keys between the first
//   block in use and next_free outside the trees and the free chain.
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace le = idxkit::le;

namespace {

constexpr int kMaxTags = 47;
constexpr int kMaxDepth = 64;

class Checker {
public:
    Checker(int fd, long file_size, MdxCheckReport& report) : fd_(fd), file_size_(file_size), report_(report) {}

    int run(const char* only_tag);

private:
    struct Tag {
        long root = 0;
        char type = 0;
        int key_len = 0;
        int keys_max = 0;
        int entry_size = 0;
        bool unique = false;
        // Whether the key order is known, and how two keys compare.
        bool ordered() const {
            return type == 'C' || (type == 'N' && key_len == static_cast<int>(idxkit::kMdxNumberKeyLen)) ||
                   (type == 'D' && key_len == static_cast<int>(idxkit::kDateKeyLen));
        }
        int compare(const unsigned char* a, const unsigned char* b) const {
            if (type == 'N') return idxkit::compare_mdx_numbers(a, b, idxkit::kMdxNumberKeyLen);
            if (type == 'D') return idxkit::compare_double_keys(a, b, idxkit::kDateKeyLen);
            return std::memcmp(a, b, static_cast<size_t>(key_len));
        }
    };
    struct Walk {
        const Tag* tag = nullptr;
        int depth = 0;  // of the deepest leaf
        bool have_last = false;
        std::vector<unsigned char> last_key;
        long last_recno = 0;
        MdxTagReport* out = nullptr;
    };

    int fail(const std::string& text) {
        if (report_.problem.empty()) report_.problem = text;
        return -1;
    }
    bool read(long offset, unsigned char* into, long count) {
        if (offset < 0 || count < 0 || offset > file_size_ || count > file_size_ - offset) return false;
        return ::pread(fd_, into, static_cast<size_t>(count), offset) == count;
    }
    // A block number that may hold a tag header, a tree block or a free block.
    bool block_in_range(long block) const {
        return block > 0 && block < next_free_ && block * 512 >= first_block_offset_ &&
               block * 512 + block_size_ <= file_size_;
    }
    // Marks a block as used; false when it was used before.
    bool claim(long block) { return used_.insert(block).second; }

    int check_tag(const unsigned char* info, int index, bool walk_tree);
    int find_lost();
    // Walks the subtree at block; greatest receives its greatest key.
    int walk(Walk& w, long block, int depth, bool is_root, std::vector<unsigned char>& greatest);

    int fd_;
    long file_size_;
    MdxCheckReport& report_;
    long block_size_ = 0;
    long next_free_ = 0;
    long first_block_offset_ = 0;
    std::unordered_set<long> used_;
};

int Checker::run(const char* only_tag) {
    unsigned char header[52];
    if (!read(0, header, sizeof header)) return fail("the file is shorter than its 52-byte header");
    const int units = le::i16(header + 20);
    block_size_ = le::i16(header + 22) & 0xFFFF;
    const int tag_count = le::i16(header + 28) & 0xFFFF;
    next_free_ = le::i32(header + 32);
    const long free_block = le::i32(header + 36);
    if (units < 1 || units > 32) return fail("block_units " + std::to_string(units) + " is not 1 to 32");
    if (block_size_ != units * 512L)
        return fail("block size " + std::to_string(block_size_) + " is not block_units x 512");
    if (tag_count > kMaxTags) return fail("tag count " + std::to_string(tag_count) + " is above 47");
    if (next_free_ <= 0) return fail("next_free " + std::to_string(next_free_) + " is not above 0");
    report_.block_size = block_size_;
    report_.next_free = next_free_;

    // Tag table entries of 32 bytes (dBASE IV) or 43 (dBASE 7, names of up
    // to 32 characters), as header byte 26 says; the table starts at 512
    // with an entry of its own.
    unsigned char entry_len = 0;
    if (!read(26, &entry_len, 1)) return fail("the file is shorter than its header");
    if (entry_len != 32 && entry_len != 43)
        return fail("tag table entries of " + std::to_string(entry_len) + " bytes (header byte 26), not 32 or 43");
    const long table_at = 512 + entry_len;
    const size_t name_bytes = entry_len == 43 ? 32 : 10;
    first_block_offset_ = table_at + long(entry_len) * tag_count;
    std::vector<unsigned char> table(entry_len * static_cast<size_t>(tag_count));
    if (tag_count > 0 && !read(table_at, table.data(), static_cast<long>(table.size())))
        return fail("the tag table lies outside the file");

    bool found = only_tag == nullptr;
    for (int i = 0; i < tag_count; ++i) {
        char name[33] = {};
        std::memcpy(name, table.data() + entry_len * i + 4, name_bytes);
        std::string trimmed(name);
        while (!trimmed.empty() && trimmed.back() == ' ')
            trimmed.pop_back();
        for (char& c : trimmed)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool selected = only_tag == nullptr || trimmed == only_tag;
        found = found || selected;
        report_.tags.push_back(MdxTagReport{});
        report_.tags.back().name = trimmed;
        if (check_tag(table.data() + entry_len * i, i, selected) != 0) return -1;
    }
    if (!found) return fail(std::string("no tag named ") + only_tag);

    // The free chain: each block once, none that a tree or tag header uses.
    long steps = 0;
    for (long block = free_block; block != 0; ++steps) {
        if (!block_in_range(block))
            return fail("free block " + std::to_string(block) + " lies outside the used part of the file");
        if (!claim(block)) return fail("free block " + std::to_string(block) + " is in use or the free chain loops");
        unsigned char link[4];
        if (!read(block * 512 + 4, link, 4)) return fail("free block " + std::to_string(block) + " cannot be read");
        block = le::i32(link);
    }
    report_.free_blocks = steps;
    return only_tag ? 0 : find_lost();
}

// A block that left a tree without reaching the free chain (the trace of a
// change that was lost half made): a 512-byte unit from the first block in
// use up to next_free that no tag header, tree block or free block covers
// and that still holds a key count. (Writers leave units of their own
// zero-filled; those are no loss.)
int Checker::find_lost() {
    const long units = block_size_ / 512;
    const long end = std::min(next_free_, file_size_ / 512);
    if (used_.empty()) return 0;
    std::vector<long> claimed(used_.begin(), used_.end());
    std::sort(claimed.begin(), claimed.end());
    std::size_t next = 0;
    long covered_to = claimed.front();
    for (long unit = claimed.front(); unit < end; ++unit) {
        while (next < claimed.size() && claimed[next] <= unit)
            covered_to = std::max(covered_to, claimed[next++] + units);
        if (unit < covered_to) continue;
        unsigned char count[4];
        if (!read(unit * 512, count, 4)) return fail("block " + std::to_string(unit) + " cannot be read");
        if (le::i32(count) != 0)
            return fail("block " + std::to_string(unit) + " holds " + std::to_string(le::i32(count)) +
                        " keys but is neither in a tree nor on the free chain");
    }
    return 0;
}

int Checker::check_tag(const unsigned char* info, int index, bool walk_tree) {
    MdxTagReport& out = report_.tags.back();
    const std::string where = "tag " + out.name + " (" + std::to_string(index) + ")";
    const long header_block = le::i32(info);
    if (!block_in_range(header_block))
        return fail(where + ": tag header block " + std::to_string(header_block) + " lies outside the file");
    if (!claim(header_block))
        return fail(where + ": tag header block " + std::to_string(header_block) + " is used twice");
    unsigned char h[24];
    if (!read(header_block * 512, h, sizeof h)) return fail(where + ": tag header cannot be read");
    Tag tag;
    tag.root = le::i32(h);
    tag.type = static_cast<char>(h[9]);
    tag.key_len = le::i16(h + 12);
    tag.keys_max = le::i16(h + 14);
    tag.entry_size = le::i16(h + 18);
    tag.unique = h[22] != 0 || h[23] != 0;
    out.type = tag.type;
    out.unique = tag.unique;
    if (tag.key_len < 1 || tag.key_len > 100)
        return fail(where + ": key length " + std::to_string(tag.key_len) + " is not 1 to 100");
    if (tag.entry_size < tag.key_len + 4)
        return fail(where + ": entry size " + std::to_string(tag.entry_size) + " is below key length + 4");
    if (tag.keys_max < 1 || 8L + long(tag.keys_max) * tag.entry_size + 4 > block_size_)
        return fail(where + ": keys_max " + std::to_string(tag.keys_max) + " does not fit a block");
    out.key_len = tag.key_len;
    if (!walk_tree) return 0;
    Walk w;
    w.tag = &tag;
    w.out = &out;
    std::vector<unsigned char> greatest;
    if (walk(w, tag.root, 1, true, greatest) != 0) {
        report_.problem = where + ": " + report_.problem;
        return -1;
    }
    out.depth = w.depth;
    return 0;
}

int Checker::walk(Walk& w, long block, int depth, bool is_root, std::vector<unsigned char>& greatest) {
    const Tag& t = *w.tag;
    const std::string at = "block " + std::to_string(block);
    if (depth > kMaxDepth) return fail(at + ": the tree is deeper than " + std::to_string(kMaxDepth) + " levels");
    if (!block_in_range(block)) return fail(at + " lies outside the used part of the file");
    if (!claim(block))
        return fail(at + " is reached twice (a cycle, or shared with another tree, tag header or the free chain)");
    std::vector<unsigned char> image(static_cast<size_t>(block_size_));
    if (!read(block * 512, image.data(), block_size_)) return fail(at + " cannot be read");
    ++w.out->blocks;
    const int n = le::i16(image.data()) & 0xFFFF;
    if (n > t.keys_max)
        return fail(at + ": " + std::to_string(n) + " keys, more than keys_max " + std::to_string(t.keys_max));
    auto entry = [&](int i) { return image.data() + 8 + static_cast<long>(i) * t.entry_size; };
    const bool leaf = le::i32(entry(n)) == 0;
    const bool ordered = t.ordered();
    if (leaf) {
        if (depth > w.depth) w.depth = depth;
        if (n == 0 && !is_root) return fail(at + ": an empty leaf below the root");
        for (int i = 0; i < n; ++i) {
            const long recno = le::i32(entry(i));
            const unsigned char* key = entry(i) + 4;
            if (recno <= 0)
                return fail(at + ": entry " + std::to_string(i) + " has record number " + std::to_string(recno));
            if (ordered && w.have_last) {
                const int c = t.compare(w.last_key.data(), key);
                if (c > 0 || (c == 0 && w.last_recno >= recno))
                    return fail(at + ": entry " + std::to_string(i) + " is out of key order");
                if (c == 0 && t.unique)
                    return fail(at + ": entry " + std::to_string(i) + " repeats a key of a unique tag");
            }
            w.last_key.assign(key, key + t.key_len);
            w.last_recno = recno;
            w.have_last = true;
        }
        ++w.out->leaves;
        w.out->keys += n;
        if (n > 0) greatest.assign(entry(n - 1) + 4, entry(n - 1) + 4 + t.key_len);
        return 0;
    }
    if (n == 0) return fail(at + ": a branch block with a single child");
    // The key bytes of the rightmost entry may not fit the block; only its
    // pointer is read.
    std::vector<long> children(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        children[static_cast<size_t>(i)] = le::i32(entry(i));
    std::vector<std::vector<unsigned char>> keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        keys[static_cast<size_t>(i)].assign(entry(i) + 4, entry(i) + 4 + t.key_len);
    image.clear();
    image.shrink_to_fit();
    for (int i = 0; i <= n; ++i) {
        std::vector<unsigned char> child_greatest;
        if (walk(w, children[static_cast<size_t>(i)], depth + 1, false, child_greatest) != 0) return -1;
        if (ordered && i < n && child_greatest != keys[static_cast<size_t>(i)])
            return fail(at + ": the key of entry " + std::to_string(i) +
                        " is not the greatest key of its child block " +
                        std::to_string(children[static_cast<size_t>(i)]));
        if (i == n) greatest = std::move(child_greatest);
    }
    return 0;
}

}  // namespace

int mdx_check(const char* name, MdxCheckReport& report, const char* tag) {
    report = MdxCheckReport{};
    const int fd = name ? ::open(name, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        report.problem = std::string("cannot open ") + (name ? name : "(no name)");
        return File::open_failed;
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    int result;
    if (size < 0 || size > 0x7FFFFFFF) {
        report.problem = "the file size cannot be taken or is above 2 GiB";
        result = -1;
    } else {
        result = Checker(fd, static_cast<long>(size), report).run(tag);
    }
    ::close(fd);
    return result;
}
