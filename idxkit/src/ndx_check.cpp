// The independent NDX checker (see ndx_check.h). It reads the file with
// plain stdio and walks it on its own; only the decoding of little-endian
// numbers is the library's one header.

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ndx_check.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace le = idxkit::le;

namespace {

// Checks the structure of an NDX file and gathers its figures in NdxCheckStats. ndx_check() opens
// the file and hands it to a Checker, whose run() validates the header before walk() descends from
// the root, depth first and left to right. That order lets one remembered last key prove the
// ordering across block borders as well as inside a leaf. walk() also records the blocks it
// visits, so find_lost() must run after a complete walk. The outcome is 0 for no fault, 1 with a
// fault text, or -1 when the file cannot be opened or read.
constexpr long kBlockBytes = 512;

// Key order: bytes, or the values of IEEE doubles stored little-endian (key
// type 1) or big-endian (key type 256).
int key_order(const std::string& a, const std::string& b, int kind) {
    // Both keys must have the same length, since only a.size() bytes are compared. For the numeric
    // kinds run() has already insisted on 8-byte keys, which the decoding below needs.
    if (kind != 1 && kind != 256) return std::memcmp(a.data(), b.data(), a.size());
    auto value = [kind](const std::string& k) {
        const uint64_t bits = kind == 1 ? le::u64(k.data()) : le::u64_be(k.data());
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    };
    const double x = value(a), y = value(b);
    if (x < y) return -1;
    if (x > y) return 1;
    if (x == y) return 0;
    // Only NaN gets here, as it fails all three comparisons. It sorts after every number and equal
    // to another NaN, so the order stays total.
    return std::isnan(x) ? (std::isnan(y) ? 0 : 1) : -1;
}

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

class Checker {
public:
    Checker(std::FILE* f, NdxCheckStats& s, std::string& fault) : f_(f), s_(s), fault_(fault) {}

    int run();

private:
    // Walks the subtree of block number `block` at `level`; fills `greatest`
    // with its greatest key. false on a fault (fault_ set) or a read error
    // (read_error_ set).
    bool walk(long block, int level, std::string& greatest);
    // Returns false so that walk() can report a fault and stop in one statement.
    bool fail(long block, const std::string& what) {
        fault_ = "block " + std::to_string(block) + ": " + what;
        return false;
    }
    bool read(long block, unsigned char* into);
    int find_lost();

    std::FILE* f_;
    NdxCheckStats& s_;
    std::string& fault_;
    // Tells run() why walk() gave false: -1 for a failed read, 1 for a fault in the tree.
    bool read_error_ = false;
    // Depth of the first leaf reached, -1 until then; all other leaves must match it.
    int leaf_level_ = -1;
    bool have_last_ = false;
    std::string last_key_;
    long last_recno_ = 0;
    std::unordered_set<long> seen_;
    std::unordered_set<long> run_;  // record numbers of the current run of equal keys
};

// A short read counts as a read error too, not as a fault of the tree.
bool Checker::read(long block, unsigned char* into) {
    if (std::fseek(f_, block * kBlockBytes, SEEK_SET) != 0 ||
        std::fread(into, 1, kBlockBytes, f_) != static_cast<size_t>(kBlockBytes)) {
        read_error_ = true;
        return false;
    }
    return true;
}

int Checker::run() {
    if (std::fseek(f_, 0, SEEK_END) != 0) return -1;
    long size = std::ftell(f_);
    if (size < 0) return -1;
    // Rounds down, so a partial block at the end does not count: 1300 bytes give 2 blocks, and
    // block 2 is then refused.
    s_.file_blocks = size / kBlockBytes;
    unsigned char h[kBlockBytes] = {};
    // 284 bytes reach just past the last field used, the 4-byte version at offset 280.
    if (size < 284) {
        fault_ = "header: file shorter than the header";
        return 1;
    }
    if (std::fseek(f_, 0, SEEK_SET) != 0 || std::fread(h, 1, 284, f_) != 284) return -1;
    s_.root = le::i32(h);
    s_.next_free = le::i32(h + 4);
    s_.key_len = le::i16(h + 12);
    s_.keys_max = le::i16(h + 14);
    s_.entry_size = le::i16(h + 18);
    s_.key_kind = le::i16(h + 16);
    s_.unique = le::i16(h + 22) != 0;
    s_.version = le::i32(h + 280);
    if (s_.key_len < 1 || s_.key_len > 100)
        fault_ = "header: key_len " + std::to_string(s_.key_len) + " outside 1 to 100";
    else if (s_.keys_max < 4 || s_.keys_max > 50)
        fault_ = "header: keys_max " + std::to_string(s_.keys_max) + " outside 4 to 50";
    else if (s_.entry_size < s_.key_len + 8)
        fault_ = "header: entry_size " + std::to_string(s_.entry_size) + " below key_len + 8";
    else if (s_.next_free <= 0)
        fault_ = "header: next_free " + std::to_string(s_.next_free) + " not above 0";
    else if (s_.next_free > INT32_MAX / kBlockBytes)  // one past the last block a 32-bit offset reaches
        fault_ = "header: next_free " + std::to_string(s_.next_free) + " beyond the blocks of a 32-bit file";
    else if ((s_.key_kind == 1 || s_.key_kind == 256) && s_.key_len != 8)
        fault_ = "header: key type " + std::to_string(s_.key_kind) + " (numbers) with key_len " +
                 std::to_string(s_.key_len) + ", not 8";
    else if (s_.root < 1 || s_.root >= s_.file_blocks)
        fault_ = "header: root " + std::to_string(s_.root) + " not a block of the file";
    // The figures read from the header stay in the stats even when one of them is at fault.
    if (!fault_.empty()) return 1;
    std::string greatest;
    if (!walk(s_.root, 0, greatest)) return read_error_ ? -1 : 1;
    return find_lost();
}

// Blocks that leave the tree stay in the file, emptied (their count 0). A
// block below next_free outside the tree that still holds entries left it
// without being emptied: the trace of a split or a change that was lost.
int Checker::find_lost() {
    unsigned char b[kBlockBytes];
    // next_free may lie beyond the whole blocks present, which is no fault here; the smaller bound
    // keeps the scan within the file. Block 0 is the header, so the scan starts at 1.
    const long end = std::min(s_.next_free, s_.file_blocks);
    for (long block = 1; block < end; ++block) {
        if (seen_.count(block)) continue;
        if (!read(block, b)) return -1;
        const long n = le::i32(b);
        // fail() gives false, so a block that still has entries makes the result 1.
        if (n != 0) return fail(block, "holds " + std::to_string(n) + " entries but is not in the tree") ? 0 : 1;
    }
    return 0;
}

bool Checker::walk(long block, int level, std::string& greatest) {
    if (block < 1 || block >= s_.file_blocks)
        return fail(block, "block number outside the file (" + std::to_string(s_.file_blocks) + " blocks)");
    if (block >= s_.next_free) return fail(block, "block at or beyond next_free " + std::to_string(s_.next_free));
    // Bounds the recursion before another block is read.
    if (level >= 64) return fail(block, "tree deeper than 64 levels");
    // Catches cycles as well as two branches sharing a child, and builds the set that find_lost()
    // consults.
    if (!seen_.insert(block).second) return fail(block, "reached twice");
    ++s_.tree_blocks;
    if (level + 1 > s_.depth) s_.depth = level + 1;
    // Each level keeps its image while its children are walked, so the images live on the heap and
    // not on the recursing stack.
    auto image = std::make_unique<unsigned char[]>(kBlockBytes);
    unsigned char* b = image.get();
    if (!read(block, b)) return false;
    const int n = le::u16(b);
    const long es = s_.entry_size;
    // The first entry's child pointer decides the kind of block: zero means a leaf.
    const bool leaf = le::i32(b + 4) == 0;
    if (n > s_.keys_max)
        return fail(block, "key count " + std::to_string(n) + " above keys_max " + std::to_string(s_.keys_max));
    // A branch needs 4 more bytes for its rightmost child. With entry_size 16, 31 entries end at 4
    // + 496 + 4 = 504 and fit; a 32nd would pass 512.
    if (4 + n * es + (leaf ? 0 : 4) > kBlockBytes) return fail(block, "entries pass the end of the block");
    const size_t kl = static_cast<size_t>(s_.key_len);
    if (leaf) {
        if (leaf_level_ < 0)
            leaf_level_ = level;
        else if (leaf_level_ != level)
            return fail(block, "leaf at depth " + std::to_string(level + 1) + ", other leaves at " +
                                   std::to_string(leaf_level_ + 1));
        // Only a root leaf may be empty, which is an index without entries.
        if (n == 0) {
            if (level > 0) return fail(block, "empty block below a branch");
            greatest.clear();
            return true;
        }
        for (int i = 0; i < n; ++i) {
            const unsigned char* e = b + 4 + i * es;
            if (le::i32(e) != 0) return fail(block, "leaf entry " + std::to_string(i) + " has a child");
            long recno = le::i32(e + 4);
            std::string key(reinterpret_cast<const char*>(e + 8), kl);
            // last_key_ carries over from the previous leaf, so the first entry here is checked
            // against that leaf's last one.
            if (have_last_) {
                int c = key_order(last_key_, key, s_.key_kind);
                if (c > 0) return fail(block, "entry " + std::to_string(i) + " key out of order");
                if (c == 0 && s_.unique)
                    return fail(block, "entry " + std::to_string(i) + " repeats a key of a unique index");
                // Equal keys with descending record numbers are only counted, while a repeated
                // pair is a fault. Records 5, 9, 7 under one key add 1 to the count; another 9
                // would fail, though not adjacent, because run_ holds the whole run.
                if (c != 0)
                    run_.clear();
                else if (recno < last_recno_)
                    ++s_.unordered_equal_keys;
            }
            if (!run_.insert(recno).second)
                return fail(block, "entry " + std::to_string(i) + " repeats the pair of key and record " +
                                       std::to_string(recno));
            have_last_ = true;
            last_key_ = key;
            last_recno_ = recno;
            ++s_.entries;
        }
        greatest = last_key_;
        return true;
    }
    // Runs to n inclusive: entry n is the rightmost child, which has a pointer but no key.
    for (int i = 0; i <= n; ++i) {
        const unsigned char* e = b + 4 + i * es;
        long child = le::i32(e);
        if (child == 0) return fail(block, "branch entry " + std::to_string(i) + " without a child");
        std::string sub;
        if (!walk(child, level + 1, sub)) return false;
        // Compares bytes even for numeric keys, so 0.0 against -0.0 is a fault here although
        // key_order() calls them equal. sub holds kl bytes, since an empty leaf below a branch has
        // already failed.
        if (i < n && std::memcmp(e + 8, sub.data(), kl) != 0)
            return fail(block, "branch key " + std::to_string(i) + " differs from the greatest key of block " +
                                   std::to_string(child));
        if (i == n) greatest = sub;
    }
    return true;
}

}  // namespace

int ndx_check(const char* file_name, std::string& fault, NdxCheckStats* stats) {
    fault.clear();
    NdxCheckStats local;
    NdxCheckStats& s = stats ? *stats : local;
    // Clears figures left from an earlier call, as the walk only adds to its counters.
    s = NdxCheckStats();
    std::unique_ptr<std::FILE, Closer> f(std::fopen(file_name, "rb"));
    if (!f) return -1;
    Checker c(f.get(), s, fault);
    return c.run();
}
