// NDX indexes: single-key B+ tree indexes over the records of a dBASE data
// file, in 512-byte blocks.
//
// File format (little-endian; "long" 32-bit, "short" 16-bit, both signed):
//   block 0, the header: 0 long root block; 4 long next_free (first block
//   after the used ones, > 0); 8 four bytes carried unchanged; 12 short
//   key_len (1..100); 14 short keys_max (4..50); 16 short key type (0
//   character keys; 1 numbers, also dates as day numbers: key_len 8, each
//   key a little-endian IEEE double; 256, a 1 stored big-endian as xBaseJ
//   writes it: big-endian doubles);
//   18 short entry_size (>= key_len + 8); 20 two bytes carried; 22 short
//   unique flag; 24 the key expression (256 bytes, not touched); 280 long
//   version, the change counter that every change by this library increases.
//   Data block b at offset b * 512: 4 bytes n (low 16 bits used), then
//   entries of entry_size bytes: long child block (0 in a leaf), long record
//   number, key_len key bytes. A leaf holds n entries in ascending key order
//   (equal keys in ascending record number); a branch block holds n keyed
//   entries and one more entry n with only the rightmost child; a branch key
//   is the greatest key of its child's subtree. A block is a leaf when the
//   child of entry 0 is 0.
//
// Classes:
//   NdxIndex  one open NDX file; it is itself the cursor over its key.
//   NdxTag    the cursor: the path of cached blocks from the root to the
//             current leaf, and the blocks released on the way up.
//   NdxBlock  one cached block image with its block number and current entry.
//
// Key order: character keys compare byte-wise (a seek key shorter than
// key_len matches as a prefix); numeric keys compare by value, so a seek,
// add or remove of a numeric index takes the 8 bytes of the number as
// number_key() writes them, and a seek with fewer bytes answers -1.
//
// Locking and sharing: every positioning call and every change first takes
// the whole-index lock (lock()), which reads the header and drops every
// cached block when the change counter has moved since the last lock. The
// lock stays held until unlock() or close(); unlock() writes the changed
// blocks, the header and the counter, all of them or none (the file's
// journal, file.h). Byte-range locks are granted by the
// file layer without locking anything, so what keeps two programs' views
// current is this change-counter protocol.
//
// Results are integer codes (named in results.h): 0 success; -1 a failure
// (read, write, memory, a malformed file); positive codes of the file layer
// (70 cannot open, 60 cannot create) are passed on. A malformed file answers -1 and is never
// read outside a block: block numbers, key counts and the depth of the tree
// are checked before use.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <tarvello/idxkit/cache_limit.h>
#include <tarvello/idxkit/fault.h>
#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/list.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/ndx_check.h>
#include <tarvello/idxkit/str.h>
#include <tarvello/idxkit/tag_cursor.h>

class NdxIndex;
class NdxTag;
namespace idxkit_detail {
class ImageCache;
struct PathAccess;
}  // namespace idxkit_detail

// The 24 header bytes 0 to 23, decoded.
struct IDXKIT_EXPORT NdxHeader {
    long root = 0;
    long next_free = 0;
    char carried8[4] = {};
    short key_len = 0;
    short keys_max = 0;
    short key_kind = 0;
    short entry_size = 0;
    char carried20[2] = {};
    short unique = 0;

    static constexpr int size = 24;
    // Values of key_kind.
    static constexpr short character_keys = 0;
    static constexpr short number_keys = 1;
    static constexpr short number_keys_big_endian = 0x100;
    // 1 when the keys are numbers (key_kind 1 or 256).
    int numeric() const { return key_kind == number_keys || key_kind == number_keys_big_endian; }
    void decode(const char* bytes);
    void encode(char* bytes) const;
};

// One cached block. Allocated with room for its image behind the object.
class IDXKIT_EXPORT NdxBlock : public Link {
public:
    // Allocates the members plus the index's block_size bytes of image (and
    // one entry's worth of zero bytes behind it, so that the key at the end
    // position can be read), stores the owning index and the block number,
    // sets key_on and changed_flag to 0 and zero-fills the image; null when
    // memory is short.
    static void* operator new(std::size_t size, NdxTag& index, long block) noexcept;
    static void operator delete(void* p);
    // Matches the placement form (called only when a constructor throws).
    static void operator delete(void* p, NdxTag&, long) { operator delete(p); }

    // Fixed layout: callers rely on these members, in this order, behind
    // the Link (a test of the library checks the order).
    short changed_flag;
    NdxIndex* index;
    long file_block;
    short key_on;

    // The image: the key count, then the entries. It is the block's own
    // copy behind the object, or, after a read that found the block in the
    // index's image cache, that cached image read in place; a change first
    // makes it the own copy (own(); the maintenance calls below do so
    // themselves).
    char* image() { return image_; }
    const char* image() const { return image_; }
    // Makes image() the block's own copy.
    void own();
    // image() becomes the own copy, its content left as it is.
    char* own_image() { return image_ = reinterpret_cast<char*>(this + 1); }
    // image() reads the cached image at `cached` in place.
    void view(const char* cached) { image_ = const_cast<char*>(cached); }

    int n() const;
    char* key(int i);
    const char* key(int i) const;
    char* key_data(int i) { return key(i) + 8; }
    const char* key_data(int i) const { return key(i) + 8; }
    long child(int i) const;
    // Record number of entry key_on; -2 when key_on is not inside the image.
    long recno() const;
    int leaf() const;
    int lastpos() const { return leaf() ? n() - 1 : n(); }
    int len() const;
    int eof() const { return key_on >= n(); }
    // Bytes from the start of the image to the end of its data: the count
    // and n + 1 entries (entry n holds a branch's rightmost child; in a
    // leaf it is one entry more than the data).
    unsigned data_bytes() const;

    // Writes the image at file_block * 512 when changed; clears the flag.
    // 0, or -1 when the write fails.
    int flush();

    // Maintenance, at key_on; each sets changed_flag.
    // Moves entries from key_on one entry right (bytes passing the end of the
    // image are dropped), n + 1, writes (child, recno, key_len key bytes) at
    // key_on, which stays on the new entry.
    void insert(const void* key, long recno, long child);
    // key_on = n and the rightmost child of a branch becomes child.
    void append(long child);
    // Takes entry key_on out (a branch's rightmost pointer: nothing moves, the
    // last keyed entry becomes the rightmost pointer); n - 1.
    void remove();
    // 1 when one more entry fits.
    int room() const;
    // The greatest key under the child of entry key_on into buffer (key_len
    // bytes): 1 when it differs from what buffer held, 0 equal, -1 failure.
    int get_last_key(char* buffer);
    // Copies the cached image of block number `block` into `into` (flag
    // cleared): 0, or -1 when no cached block has that number.
    int memfind(long block, NdxBlock* into);

private:
    NdxBlock() = default;
    friend class NdxTag;
    char* image_;
};

// The cursor over an NDX index; called on an NdxIndex directly.
class IDXKIT_EXPORT NdxTag : public TagCursor<NdxTag, NdxBlock> {
public:
    using Compare = int (*)(const void* entry_key, const void* text, std::size_t length);
    // Which of the formats (where results differ: idxkit/results.h).
    static constexpr idxkit::IndexFormat format = idxkit::IndexFormat::kNdx;

    NdxTag();
    NdxTag(const NdxTag&) = delete;
    NdxTag& operator=(const NdxTag&) = delete;
    ~NdxTag();

    // Positioning (also top(), bottom(), position(x), eof() and the path
    // moves of TagCursor); each takes the lock first. 0, -1 on a failure,
    // or the nonzero lock result.
    // The first entry whose first key.len() bytes (at most key_len) are not
    // less than key: 0 when equal, 2 when greater or none (then eof()).
    int seek(const Str& key);
    // Moves n entries (backward when negative); answers the number moved,
    // fewer at either end of the index (the cursor then stands on the first
    // or last entry), -n on a failure.
    long skip(long n);
    // Record number of the current entry; -2 without a current leaf.
    long recno() const;
    // The current entry in the cached block: child (4 bytes), record number
    // (4 bytes), key bytes at key() + 8. Null without a current block.
    const char* key() const;
    // Where the cursor stands, 0 to 1 (0.5 without a current block); reads
    // nothing.
    double position() const;
    using TagCursor::position;
    // 'N' for an index of numbers, 'C' otherwise.
    int type() const { return key_type; }
    int lock();

    // The 8 key bytes of a number in an index of numbers of key_kind (the
    // byte order of that kind), and back.
    static void number_key(double value, int key_kind, char out[8]);
    static double key_number(const char* key, int key_kind);

    // The path cache: see the file comment; its moves, flush() and free()
    // are TagCursor's.

    // Maintenance (under the lock). key is the full key: key_len bytes; a
    // shorter key is padded with blanks, a longer one cut.
    // 0 the cursor is on (key, recno); 1 the key exists with other record
    // numbers; 2 the key does not exist; -1 or the lock result on failure.
    int go(const Str& key, long recno);
    // 0 added; -340 the pair is present; 20 unique index and the key is
    // present; -1 on a failure.
    int add(const Str& key, long recno);
    // 0 removed; 5 the pair is not in the index; negative on a failure.
    int remove(const Str& key, long recno);
    // Removes the entry at the cursor: 0, or -1 (no entry at the cursor, or a
    // write failed).
    int remove();
    // Splits a full block: the upper n / 2 entries move to a new block,
    // which is answered (null on a failure).
    NdxBlock* split(NdxBlock& full);

    // Fixed layout: callers rely on these members, from compare to file, in
    // this order (a test of the library checks the order).
    Compare compare;
    Str10 name;
    LinkList blocks;
    LinkList saved;
    NdxIndex* index;
    short header_changed;
    short header_pos;
    signed char key_type;
    short block_size;
    NdxHeader header;
    long version;
    File file;

    // Whole block images read or written while the change counter stayed
    // the same are kept up to this many bytes, so that lookups anywhere in
    // the tree read from memory; 0 turns that off. By default
    // (idxkit::cache_follows_file) the limit follows the file's size up to
    // idxkit::default_cache_cap().
    // Changed images still reach the file in flush() and unlock().
    void set_cache_limit(std::size_t bytes);
    idxkit_detail::ImageCache* cache;

    int key_length() const { return header.key_len; }

    // What the first failed read or block check since open() or
    // clear_fault() met (fault.h); kind none when nothing failed so.
    const IndexFault& fault() const { return fault_; }
    void clear_fault() { fault_ = IndexFault(); }

protected:
    // Hooks of the shared path code (block_cache.h), which reaches them
    // through PathAccess; not for callers.
    friend struct idxkit_detail::PathAccess;
    NdxBlock* new_block(long file_block);
    int root_target(long& block);
    int child_target(NdxBlock& branch, long& block);
    int read_block(NdxBlock& b, long block);
    int write_root();
    void release_block(NdxBlock* b);
    NdxBlock* block_to_read(long file_block);
    // Writes the changed images of the image cache: 0 or -1.
    int write_back_images();
    // Records a fault at block number `block` unless one is recorded;
    // answers -1.
    int note_fault(IndexFault::Kind kind, long block, std::string what) {
        return fault_.note(kind, block, std::move(what));
    }
    int note_malformed(long block, std::string what) {
        return note_fault(IndexFault::Kind::malformed, block, std::move(what));
    }

private:
    IndexFault fault_;
    // Blocks of neither list, kept for new_block: a descent off the cached
    // path then needs no allocation.
    SpareBlocks<NdxBlock> spare_;

    int insert_at(NdxBlock& b, const char* k, long recno, long left, long right, char* left_key);
};

class IDXKIT_EXPORT NdxIndex : public NdxTag {
public:
    // Opens name (default extension "NDX"); open_ok tells whether it opened.
    explicit NdxIndex(const char* name);
    ~NdxIndex();

    // close(); with a name, that file becomes the file of this object; then
    // opens it and checks the header. 0, the file layer's code, or -1.
    int open(const char* name);
    int open() { return open(nullptr); }
    // Unlocks (writing what changed), frees every block, closes the file.
    // 0, or -1 when anything failed.
    int close();

    int lock_file();
    // Turns the rollback journal of the file's changes on or off (see
    // File::set_journal; the default is idxkit::journal_default()): off
    // trades the atomic unlock for speed. 0, or -1 from committing what is
    // held.
    int set_journal(bool on) { return file.set_journal(on); }
    int unlock();
    int version_check();
    int update_header();

    // Next free block number, which becomes used; NDX files only grow.
    long extend();
    // Reads block number `block`: a leaf answers 2 and leaves buffer; else
    // the greatest key of its subtree into buffer as get_last_key.
    int iget_last_key(char* buffer, long block);

    // Writes a new, empty index: header (root 1, next_free 2, key_len,
    // entry_size key_len + 8 rounded up to a multiple of 4, keys_max as many
    // as fit a block, the key type, the unique flag, the key expression when
    // given, up to 255 bytes) and an empty block 1. An existing file is
    // replaced. key_kind NdxHeader::number_keys (or number_keys_big_endian)
    // makes an index of numbers, whose key_len must be 8.
    // 0; -1 for a key_len outside 1 to 100, another kind or a numeric key_len
    // other than 8, or a write failure; 60 when the file cannot be created.
    static int create(const char* name, int key_len, int unique, const char* expression = nullptr,
                      int key_kind = NdxHeader::character_keys);

    // Fixed layout: callers rely on these members, in this order, behind
    // those of NdxTag.
    short in_group;
    short locked;
    long version_seen;
    short open_ok;
};

inline int NdxBlock::n() const {
    return idxkit::le::u16(image());
}

inline char* NdxBlock::key(int i) {
    return image() + 4 + i * index->header.entry_size;
}

inline const char* NdxBlock::key(int i) const {
    return image() + 4 + i * index->header.entry_size;
}

inline unsigned NdxBlock::data_bytes() const {
    return static_cast<unsigned>(4 + (n() + 1) * index->header.entry_size);
}

inline long NdxBlock::child(int i) const {
    return idxkit::le::i32(key(i));
}

inline int NdxBlock::leaf() const {
    return child(0) == 0;
}

inline int NdxBlock::len() const {
    return index->block_size;
}
