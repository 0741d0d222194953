// MDX indexes: several tags, each an independent B+ tree, in one file whose
// blocks have a size fixed per file.
//
// File layout (little-endian; "short" 16-bit, "long" 32-bit, both signed).
// Block number b means file offset b x 512; index blocks are block size
// bytes long.
//   header, bytes 0 to 51 (read and written as one piece): 20 block_units
//   (1 to 32), 22 block size (= block_units x 512), 28 tag count (16 bits,
//   0 to 47; bytes 30 and 31 are carried: files of other writers keep a
//   mark there), 32 next_free (first 512-byte unit behind the used part,
//   > 0), 36 free_block (head of the chain of released blocks, 0 for none),
//   48 version (change counter). Every other byte is carried unchanged.
//   26 the length of a tag table entry (32; 43 in files of dBASE 7, whose
//   tag names have up to 32 characters).
//   tag table at offset 512 + entry length: tag count entries (TAG_INFO
//   for entries of 32 bytes; in entries of 43 bytes the name takes 33).
//   tag header, 24 bytes at its block: 0 root, 9 key type, 12 key_len,
//   14 keys_max, 18 entry_size, 22 unique (2 bytes, nonzero: each key once).
//   index block: 0 n (low 16 bits), 4 carried (the link of a released
//   block), 8 entries of entry_size bytes: a long pointer (record number in
//   a leaf, child block in a branch) and key_len key bytes. A branch block
//   holds n keyed entries and in entry n the pointer of its rightmost child;
//   a block is a leaf when the pointer of entry n is 0. A keyed branch entry
//   carries the greatest key of its child's subtree. Emptied blocks go to
//   the free chain (bytes 4 to 7 link them) and later splits take them back;
//   a branch left with a single child is taken out of the tree, so leaves
//   may stand at different depths.
//
// Keys of numeric tags (type N, 12-byte packed decimal) and date tags (type
// D, 8-byte day numbers) are compared by value (keys.h makes and compares
// them); a seek there takes a whole key of that form. Every other tag
// compares byte-wise.
//
// Each MdxTag is the cursor over its tag: it keeps the path of cached blocks
// from the root to the current block (`blocks`) and the blocks released on
// the way up (`saved`), so a descent along the previous path reads nothing.
// Below the paths, the index keeps one cache of whole block images for all
// its tags (MdxIndex::set_cache_limit), dropped whenever the change counter
// moves. Invariants:
//   - every MdxBlock is in exactly one of its tag's two lists, and no block
//     number is cached twice in one tag;
//   - every block image in a list passed the block checks when it was read
//     (n at most keys_max) and the maintenance code keeps it so;
//   - a descent never enters a block already on its path and goes at most 64
//     levels deep (a cycle ends it with -1); a block number outside the used
//     part of the file (behind the tag table, below next_free) ends it too.
//
// Locking has two levels, both on byte ranges that the file layer grants
// without locking anything:
//   - the tag lock (one byte at 1000000000 + tag number), taken by every
//     positioning call of a tag; positioning another tag of the same index
//     moves it. Taking it reads the file header and drops every tag's cache
//     when the change counter has moved; releasing it writes nothing.
//   - the whole-file lock (MdxIndex::lock_file), covering every tag until
//     unlock(), which writes the header and every changed block, all of
//     them or none (the file's journal, file.h).
// A change (add, remove) always happens under the whole-file lock: when the
// caller holds only a tag lock or none, the change takes the whole-file lock
// itself and keeps it until unlock() or close(), so that nothing it changed
// in the cache is lost or overwritten by a later header read.
//
// Results (named in results.h): 0 success, -1 failure (bad file contents,
// failed read or write, memory), or a file-layer code passed on (70 open failed, 60 create
// failed); the cursor results of NDX (seek 2 not found, recno -2 without a
// current block); add -340 for a present pair and for a present key of a
// unique tag; remove 5 for an absent pair. Nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <tarvello/idxkit/cache_limit.h>
#include <tarvello/idxkit/fault.h>
#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/list.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/str.h>
#include <tarvello/idxkit/tag_cursor.h>

class MdxIndex;
class MdxTag;
namespace idxkit_detail {
class ImageCache;
struct PathAccess;
}  // namespace idxkit_detail

// One entry of the tag table, as stored (32 bytes).
struct TAG_INFO {
    std::int32_t header_block;  // block number of the tag header
    char name[10];              // blank- or zero-padded
    unsigned char rest[18];     // carried unchanged
};
static_assert(sizeof(TAG_INFO) == 32);

// One cached block of a tag: its image, its place in the file and the
// current position in it (0 to n; in a branch position n is the rightmost
// child). Made only by operator new(size, tag, block), which allocates the
// image of the tag's block size behind the object, zero-filled.
class IDXKIT_EXPORT MdxBlock : public Link {
public:
    // Null when memory is short.
    static void* operator new(std::size_t size, MdxTag& tag, long block) noexcept;
    static void operator delete(void* p);
    // Matches the placement form (used only when a constructor throws).
    static void operator delete(void* p, MdxTag& tag, long block);

    // Fixed layout: callers rely on these members, in this order, behind
    // the Link (a test of the library checks the order).
    short changed_flag = 0;  // nonzero: the image differs from the file
    MdxTag* tag;             // the owning tag (file, block size, key layout)
    long file_block;         // block number
    short key_on = 0;        // current position, 0 to n
    // Block size bytes: the block's own copy behind the object, or, after a
    // read that found the block in the index's image cache, that cached
    // image read in place. A change first makes it the own copy (own(); the
    // maintenance calls below do so themselves).
    unsigned char* image;

    // Makes image the block's own copy.
    void own();
    // image becomes the own copy, its content left as it is.
    unsigned char* own_image() { return image = reinterpret_cast<unsigned char*>(this) + sizeof(MdxBlock); }
    // image reads the cached image at `cached` in place.
    void view(const char* cached) { image = reinterpret_cast<unsigned char*>(const_cast<char*>(cached)); }

    int n() const { return idxkit::le::u16(image); }
    void set_n(int count);
    // Entry i: a long pointer, then the key bytes.
    inline char* key(int i) const;
    char* key_data(int i) const { return key(i) + 4; }
    long pointer(int i) const { return idxkit::le::i32(key(i)); }
    void set_pointer(int i, long value);
    // Record number (leaf) or child block (branch) of the current entry.
    long recno() const { return pointer(key_on); }
    int leaf() const { return pointer(n()) == 0; }
    // Last position the cursor may take: n - 1 in a leaf, n in a branch.
    int lastpos() const { return leaf() ? n() - 1 : n(); }
    int len() const;
    int eof() const { return key_on >= n(); }
    int room() const;
    // Bytes from the start of the image to the end of its data: the count
    // and n + 1 entries (entry n holds a branch's rightmost child; in a
    // leaf it is one entry more than the data).
    unsigned data_bytes() const;

    // When changed: hands the image to the index's image cache, which writes
    // it at file_block x 512 by unlock() at the latest, or writes it there
    // itself without a cache. 0 or -1.
    int flush();
    // Binary search for the first entry whose first m key bytes are not less
    // than s: key_on = that position (n when none); 0 when equal, 2 else.
    int seek(const char* s, unsigned m);
    // Moves key_on by up to d positions (forward: n - key_on in a branch,
    // n - key_on - 1 in a leaf; backward: to 0); answers the amount moved.
    int skip(int d);

    // Maintenance at key_on; each marks the block changed.
    // Moves the entries from key_on on by one entry (what passes the end of
    // the entry area is dropped), n grows by 1, the new entry (pointer, then
    // key_len key bytes) stands at key_on.
    void insert(const void* key, long pointer);
    // Moves what follows entry key_on one entry to the left over it; n
    // shrinks by 1 (in a branch, removing the rightmost pointer makes the
    // last keyed entry the rightmost pointer).
    void remove();

private:
    MdxBlock(MdxTag& owner, long block)
        : tag(&owner), file_block(block), image(reinterpret_cast<unsigned char*>(this) + sizeof(MdxBlock)) {}
    friend class MdxTag;
};
// The name under which callers know the block class.
using Block = MdxBlock;

// One tag of an MDX file, and the cursor over it.
class IDXKIT_EXPORT MdxTag : public Link, public TagCursor<MdxTag, MdxBlock> {
public:
    using Compare = int (*)(const void* entry_key, const void* text, std::size_t length);
    // Which of the formats (where results differ: idxkit/results.h).
    static constexpr idxkit::IndexFormat format = idxkit::IndexFormat::kMdx;

    explicit MdxTag(MdxIndex& index);
    ~MdxTag();
    MdxTag(const MdxTag&) = delete;
    MdxTag& operator=(const MdxTag&) = delete;

    // Reads the tag header at info's block; lock_pos is the tag's lock byte.
    // 0, or -1 when the header cannot be read or its key length, entry size
    // and keys_max do not fit the file's blocks. The name has name_len
    // bytes at name (info.name when null).
    int init(MdxIndex& index, TAG_INFO& info, long lock_pos, const char* name = nullptr, std::size_t name_len = 0);

    // Positioning with the contracts of NdxTag's (ndx.h; top(), bottom(),
    // position(x), eof() and the path moves are TagCursor's), under the tag
    // lock; seek compares as the tag's type says (see above; -1 for a key of
    // a numeric or date tag shorter than key_len). key() is the entry: the
    // pointer, then the key bytes at key() + 4, valid until the next call on
    // the tag or its index.
    int seek(const Str& key);
    long skip(long n);
    long recno() const;
    char* key() const;
    double position() const;
    using TagCursor::position;
    // The tag's key type character ("C", "N", "D", ...).
    int type() const { return static_cast<unsigned char>(header[9]); }
    // The tag lock (see above): 0, -1, or the file layer's lock result.
    int lock();

    // Maintenance with the results of NdxTag's (ndx.h), except that add
    // answers -340 also for a key already in a unique tag (results.h), or
    // the negative result of extend(); go, add and remove take a full key
    // (key_len bytes, a shorter key padded with blanks, a longer one cut).
    int go(const Str& key, long recno);
    int add(const Str& key, long recno);
    int remove(const Str& key, long recno);
    // Removes the entry at the cursor; 0 or -1.
    int remove();
    // Splits a full block: the new block, holding the lower half, or null.
    MdxBlock* split(MdxBlock& full);

    // Header fields.
    int key_len() const { return key_len_; }
    int keys_max() const { return keys_max_; }
    int entry_size() const { return entry_size_; }
    int unique() const { return header[22] != 0 || header[23] != 0; }
    long root() const { return root_; }
    long block_size() const { return block_bytes_; }

    // Members as the format describes them. Fixed layout: callers rely on
    // these members, from index to lock_pos, in this order behind the Link
    // (a test of the library checks the order).
    MdxIndex* index;
    Compare compare;
    StrFixed<32> tag_name;
    LinkList blocks;  // the path: root first, current block last
    LinkList saved;   // blocks released by up(), most recent last
    unsigned char header[24] = {};
    long header_pos = 0;
    short header_changed = 0;
    long lock_pos = 0;

    int key_length() const { return key_len(); }

    // What the first failed read or block check since open() or
    // clear_fault() met (fault.h); kind none when nothing failed so.
    const IndexFault& fault() const { return fault_; }
    void clear_fault() { fault_ = IndexFault(); }

private:
    friend class MdxIndex;
    // Hooks of the shared cursor code (block_cache.h), which reaches them
    // through PathAccess.
    friend struct idxkit_detail::PathAccess;
    MdxBlock* new_block(long block);
    MdxBlock* block_to_read(long block);
    void release_block(MdxBlock* b);
    int root_target(long& block);
    int child_target(MdxBlock& branch, long& block);
    int read_block(MdxBlock& b, long block);
    int write_root();
    // Records a fault at block number `block` unless one is recorded;
    // answers -1.
    int note_fault(IndexFault::Kind kind, long block, std::string what) {
        return fault_.note(kind, block, std::move(what));
    }
    int note_malformed(long block, std::string what) {
        return note_fault(IndexFault::Kind::malformed, block, std::move(what));
    }
    IndexFault fault_;
    void drop(MdxBlock* b);    // deletes an unlinked block unwritten
    int release(MdxBlock* b);  // off the path, to the free chain, deleted
    void count_change();
    bool block_ok(long block) const;
    MdxBlock* parent_of(MdxBlock* b) const;
    // Blocks of neither list, kept for new_block: a descent off the cached
    // path then needs no allocation.
    SpareBlocks<MdxBlock> spare_;
    long root_ = -1;       // in memory; 0 or less: read at the next descent
    long go_budget_ = -1;  // steps left for go(); -1: no limit
    // The header's sizes, decoded once by init().
    int key_len_ = 0;
    int keys_max_ = 0;
    int entry_size_ = 0;
    long block_bytes_ = 0;
};

inline unsigned MdxBlock::data_bytes() const {
    return static_cast<unsigned>(8 + (n() + 1) * tag->entry_size());
}

inline char* MdxBlock::key(int i) const {
    return reinterpret_cast<char*>(image) + 8 + static_cast<long>(i) * tag->entry_size();
}

// What MdxIndex::create makes for one tag.
struct MdxTagSpec {
    const char* name;                  // 1 to 10 characters; stored upper-cased
    int key_len;                       // 1 to 100
    int unique = 0;                    // nonzero: each key once
    char type = 'C';                   // the key type character: N needs key_len 12, D 8 (keys.h)
    const char* expression = nullptr;  // key expression text (default: the name)
};

// One open MDX file with its list of tags.
class IDXKIT_EXPORT MdxIndex {
public:
    // With a name: the name with the default extension MDX, then open();
    // open_ok tells whether that worked. Without a name nothing is opened
    // and open_ok stays 1. The object exists either way.
    explicit MdxIndex(const char* name = nullptr);
    ~MdxIndex();
    MdxIndex(const MdxIndex&) = delete;
    MdxIndex& operator=(const MdxIndex&) = delete;

    // close(); then (with a name, given the default extension MDX) opens the
    // file, checks the header, reads the tag table and every tag header.
    // 0; -1 for a bad header, tag table or tag header; or File::open's code.
    int open(const char* name);
    // Unlocks (writing what changed), drops every tag, closes the file. 0 or
    // -1; a second close() finds nothing to do and answers 0.
    int close();
    // The first tag whose name equals name byte for byte (tag names are
    // upper case), or null.
    MdxTag* tag(const char* name) const;

    // The whole-file lock (see above): 0, -1, or the file layer's result.
    int lock_file();
    // Turns the rollback journal of the file's changes on or off (see
    // File::set_journal; the default is idxkit::journal_default()): off
    // trades the atomic unlock for speed. 0, or -1 from committing what is
    // held.
    int set_journal(bool on) { return file.set_journal(on); }
    // Releases the lock held (whole-file: writes the header and every
    // changed block first). 0 or -1.
    int unlock();
    // Reads the header; when the change counter moved, adopts it and drops
    // every tag's cache. 0 or -1.
    int version_check();
    // Writes the header when the change counter moved. 0 or -1.
    int update_header();

    // Puts block at the head of the free chain (writes its bytes 4 to 7);
    // 0 or -1.
    int shrink(long block);
    // A block for a tree: the head of the free chain, or a new one at
    // next_free. Block number, or negative on an error (also for a free
    // chain that loops or leaves the file).
    long extend();

    // Writes a new MDX file: header, tag table, and for each tag a header
    // block and an empty root block; block size block_units x 512 (1 to 32,
    // default 2: 1024 bytes). An existing file is replaced. 0, -1 for bad
    // arguments or a failed write, or 60 from File::create.
    static int create(const char* name, const MdxTagSpec* tags, int count, int block_units = 2);

    // Whole block images read or written while the change counter stayed
    // the same are kept for all tags up to this many bytes, so that lookups
    // anywhere in a tag read from memory; 0 turns that off. By default
    // (idxkit::cache_follows_file) the limit follows the file's size up to
    // idxkit::default_cache_cap().
    // Changed images reach the file at unlock() and close(). The cache lives
    // from open() to close().
    void set_cache_limit(std::size_t bytes);
    idxkit_detail::ImageCache* cache = nullptr;

    // Header fields. The block size and the tag count are those seen at
    // open(): a header read later that tells otherwise is refused.
    int block_units() const { return units_; }
    // Bytes of a tag table entry: 32, or 43 in files of dBASE 7.
    int tag_entry_len() const { return entry_len_; }
    // File offset behind the tag table's entries in use.
    long tag_table_end() const { return 512L + long(entry_len_) * (tag_count_ + 1); }
    long block_size() const { return units_ * 512L; }
    int tag_count() const { return tag_count_; }
    long next_free() const;
    long free_block() const;
    long version() const;

    // Fixed layout: callers rely on these members, from file to open_ok, in
    // this order (a test of the library checks the order).
    File file;
    LinkList tags;  // MdxTag, in tag-table order
    unsigned char header[52] = {};
    MdxTag* locked_tag = nullptr;
    short locked = 0;
    long version_seen = 0;
    short open_ok = 1;

private:
    friend class MdxTag;
    int read_header();
    void set_header_long(int offset, long value);
    int check_free_chain();
    int units_ = 0;
    int tag_count_ = 0;
    int entry_len_ = 32;
    std::size_t cache_limit_ = idxkit::cache_follows_file;
    bool version_known_ = false;  // version_seen holds a value read from the file
    bool chain_checked_ = false;  // the free chain was walked since the header was read
};

// What mdx_check found about one tag.
struct MdxTagReport {
    std::string name;
    char type = 0;
    bool unique = false;
    int key_len = 0;
    long keys = 0;    // leaf entries
    long blocks = 0;  // blocks of the tree
    long leaves = 0;
    int depth = 0;  // levels from the root to the deepest leaf (1: the root is a leaf)
};

struct MdxCheckReport {
    long block_size = 0;
    long next_free = 0;
    std::vector<MdxTagReport> tags;  // in tag-table order
    long free_blocks = 0;
    std::string problem;  // the first fault found; empty when none
};

// Reads the MDX file `name` straight from disk, sharing no code with the
// classes above, and checks the header, the tag table, every tag header, the
// free chain and every tag's tree (only the tree of `tag` when given):
// bounds, block counts, no single-child branch, no block reached twice and, in
// character tags, key order and branch keys. 0 when sound; -1 with
// report.problem telling the first fault; 70 when the file cannot be opened.
IDXKIT_EXPORT int mdx_check(const char* name, MdxCheckReport& report, const char* tag = nullptr);
