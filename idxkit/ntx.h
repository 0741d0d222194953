// NTX indexes: a B-tree of 1024-byte pages whose branch pages hold real
// entries too.
//
// File layout (little-endian; "short" 16-bit, "long" 32-bit, both signed):
//   header, bytes 0 to 1023: 0 signature (6 or 262; 7 or 263 for a
//   conditional index, whose condition text is at 282), 2 version (change
//   counter), 4 root (file offset of the root page), 8 free_page (head of
//   the chain of released pages, 0 for none), 12 item_size (= key_len + 8),
//   14 key_len (1 to 338), 16 key_dec (carried), 18 keys_max (= 2 *
//   half_page), 20 half_page (> 0), 22 to 277 carried untouched (the key
//   expression of other programs), 278 unique (2 bytes, nonzero: each key
//   once), 282 to 537 the condition of a conditional index (text ended by a
//   zero byte, carried untouched). A conditional index holds the records
//   that meet its condition; which those are, the caller decides: the
//   library keeps the keys it is given like those of any index.
//   page: short n, then keys_max + 1 shorts of offset table, then the item
//   slots. Entry i of the table is the offset, from the page start, of the
//   item at position i; the page's order is the table's order, not the
//   slots'. Item: long child (file offset of a page, 0 in a leaf), long
//   record number, key_len key bytes. A branch page reads child(0),
//   entry 0, child(1), ..., entry n - 1, child(n): position n carries only
//   the rightmost child. A page is a leaf when child(0) is 0.
//   free pages: header free_page heads a chain of released pages. Clipper,
//   Visual Objects and Harbour keep the link to the next free page (its
//   file offset, 0 ending the chain) in the child of the page's item 0,
//   the item that offset table entry 0 names; Visual Objects leaves the key
//   count and the table of the released page in place, Harbour and this
//   library write an empty page (count 0, a fresh table). Files written by
//   this library before it followed that layout hold the link in the
//   page's first 4 bytes instead. The rule that reads both: when the count
//   is at most keys_max and table entry 0 lies in the slot area (behind
//   the table, 4 bytes inside the page) and the child there is 0 or a page
//   of the file, that child is the link; otherwise the first 4 bytes are,
//   when they are 0 or a page of the file; otherwise the chain is damaged.
//   (An old link makes the count above keys_max unless it is a multiple of
//   64 KiB; then table entry 0 is its upper half. So the rule can misread
//   an old link only where it is a multiple of 64 KiB beyond 64 KiB times
//   the size of the table and the bytes that entry 0 then names happen to
//   name a page of the file.)
//
// The cursor (NtxTag) keeps the path of cached pages from the root to the
// current page (`blocks`) and the pages released on the way up (`saved`),
// so that a descent along the previous path reads nothing. Invariants:
//   - every NtxBlock is in exactly one of the two lists;
//   - every page image in a list passed the page checks when it was read
//     (n between 0 and keys_max, every offset of the table inside the slot
//     area of the page), and the maintenance code keeps it so;
//   - no page is twice on the path: a child pointer back to a page of the
//     path (a cycle) or outside the file ends the descent with -1;
//   - the cursor may rest on a branch entry (after seek or skip).
// Locking: every positioning call and every change first takes the
// whole-index lock (lock_file). Taking it reads the header and compares the
// change counter with the one last seen, dropping the cache when it moved;
// releasing it (unlock, close) writes the changed pages and the header,
// all of them or none (the file's journal, file.h).
//
// Results (named in results.h): 0 success, -1 failure (bad file contents,
// failed read or write, memory), or a file-layer code passed on (70 open
// failed, 60 create failed). Nothing throws.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

#include <tarvello/idxkit/cache_limit.h>
#include <tarvello/idxkit/fault.h>
#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/list.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/str.h>
#include <tarvello/idxkit/tag_cursor.h>

class NtxIndex;
class NtxTag;

namespace idxkit_detail {
class ImageCache;
struct PathAccess;
}  // namespace idxkit_detail

// One cached page: its image, its place in the file and the current
// position in it. Positions 0 to n - 1 are entries; in a branch page
// position n carries the rightmost child.
class IDXKIT_EXPORT NtxBlock : public Link {
public:
    static constexpr int page_size = 1024;
    // The unit of block numbers: a page's file offset is its block number
    // times this (pages start on 512-byte boundaries; the header takes the
    // first two units). Children and the free chain are stored as offsets.
    static constexpr long block_unit = 512;

    // A block for the page at file offset file_block * block_unit; its image is
    // filled by reading the page, init_page or a split.
    NtxBlock(NtxIndex& owner, long block) : index(&owner), file_block(block), image(own_), first_slot(own_) {}
    NtxBlock(const NtxBlock&) = delete;
    NtxBlock& operator=(const NtxBlock&) = delete;

    // Fixed layout: callers rely on these members, in this order, behind
    // the Link (a test of the library checks the order).
    short changed_flag = 0;  // nonzero: the image differs from the file
    NtxIndex* index;         // the owning index (file and header fields)
    long file_block;         // file offset of the page / block_unit
    short key_on = 0;        // current position, 0 to n
    // The page image: the block's own copy, or, after a read that found the
    // page in the index's image cache, that cached image read in place. A
    // change first makes it the own copy (own(); every maintenance call
    // below does so itself).
    unsigned char* image;
    // First item slot of a page built by this library (init_page).
    unsigned char* first_slot;

    // Makes image the block's own copy.
    void own() {
        if (image != own_) {
            std::memcpy(own_, image, page_size);
            first_slot = own_ + (first_slot - image);
            image = own_;
        }
    }
    // The image is read in place from the cache at `cached`.
    void view(const unsigned char* cached, int slot_base) {
        image = const_cast<unsigned char*>(cached);
        first_slot = image + slot_base;
    }
    // The own copy, to be filled (its content is left as it is).
    unsigned char* own_image(int slot_base) {
        image = own_;
        first_slot = own_ + slot_base;
        return own_;
    }

    // Number of entries.
    int n() const { return idxkit::le::u16(image); }
    // Offset table entry i (0 to keys_max).
    int offset(int i) const { return idxkit::le::u16(image + 2 + 2 * i); }
    // The item at position i: child (4 bytes), record (4 bytes), key bytes.
    char* key(int i) { return reinterpret_cast<char*>(image) + offset(i); }
    const char* key(int i) const { return reinterpret_cast<const char*>(image) + offset(i); }
    char* key_data(int i) { return key(i) + 8; }
    const char* key_data(int i) const { return key(i) + 8; }
    // Child page of position i as a file offset (0 in a leaf).
    long child(int i) const { return long32(image + offset(i)); }
    // Record number of position i, of the current position.
    long recno(int i) const { return long32(image + offset(i) + 4); }
    long recno() const { return recno(key_on); }
    int leaf() const { return child(0) == 0; }
    // Last position the cursor may take: n - 1 in a leaf, n in a branch.
    int lastpos() const { return leaf() ? n() - 1 : n(); }
    int len() const { return page_size; }
    // Behind the last entry.
    int eof() const { return key_on >= n(); }

    // Writes the image at file_block * block_unit when changed; 0 or -1.
    // A branch page's pointer-only item (position n) goes out with record
    // number 0 and a zeroed key.
    int flush();

    // Page maintenance; each marks the page changed. Children are passed as
    // block numbers (file offset / block_unit).
    // Writes an item into the slot of position n (of n + 1 in a branch page
    // with n > 0, behind the rightmost pointer); n grows by 1.
    void append(const void* key, long recno, long child);
    // append, then rotates the offset table so that the new item stands at
    // key_on and the positions from there on move one place on.
    void insert(const void* key, long recno, long child);
    // key_on = n; the child of position n becomes child.
    void append(long child);
    // Takes the item at key_on out: its offset moves to lastpos, the ones
    // in between one place back; n shrinks by 1 (in a branch page the old
    // rightmost pointer stays the last position).
    void remove();
    // 1 when one more entry fits.
    int room() const;
    // An empty page: n = 0, zero-filled slots, offset table entry i =
    // base + i * item_size (base behind the table, even).
    void init_page();

    // Bytes from the start of the page to the end of its data: the offset
    // table up to the rightmost child and the farthest item in use.
    unsigned data_bytes() const;
    // Moves the items of positions 0 to n, in that order, into the first
    // slots (as init_page lays them out) and the free table entries onto
    // the slots behind them, so that the items in use lie together behind
    // the table; the page stays the same to every reader (the flag is left
    // as it is). Nothing happens when keys_max + 1 slots do not fit the page
    // behind the table.
    void compact();

    void set_n(int n);
    void set_offset(int i, int value);
    void set_child(int i, long offset);

private:
    void clear_pointer_item();
    unsigned char own_[page_size];
    static long long32(const unsigned char* p) { return idxkit::le::i32(p); }
};

// The cursor over an NTX file's one key, with the header copy and the file.
class IDXKIT_EXPORT NtxTag : public TagCursor<NtxTag, NtxBlock> {
public:
    using Compare = int (*)(const void* entry_key, const void* text, std::size_t length);
    // Which of the formats (where results differ: idxkit/results.h).
    static constexpr idxkit::IndexFormat format = idxkit::IndexFormat::kNtx;

    NtxTag();
    ~NtxTag();
    NtxTag(const NtxTag&) = delete;
    NtxTag& operator=(const NtxTag&) = delete;

    // Positioning with the contracts of NdxTag's (ndx.h; top(), bottom(),
    // position(x), eof() and the path moves are TagCursor's). Entries of
    // branch pages count as entries: seek may stop on one, skip steps over
    // them in key order, and recno() and key() (the item: child, record,
    // then the key bytes at key() + 8) answer for them; position() counts
    // the entries of the current page whatever its kind.
    int seek(const Str& key);
    long skip(long n);
    long recno() const;
    char* key() const;
    double position() const;
    using TagCursor::position;
    int type() const { return key_type; }
    int lock();

    // Maintenance with the results of NdxTag's (ndx.h): go, add and remove
    // of a full key (key_len bytes, a shorter key padded with blanks), and
    // remove() of the entry at the cursor (a branch entry gives way to its
    // successor).
    int go(const Str& key, long recno);
    int add(const Str& key, long recno);
    int remove(const Str& key, long recno);
    int remove();
    // Splits a full page: the new right page (in `blocks` of neither list),
    // or null.
    NtxBlock* split(NtxBlock& full);
    // Puts page `block` (offset / block_unit) at the head of the free chain; 0, -1.
    int shrink(long block);
    // A page for a new block: the head of the free chain, or a page
    // appended to the file. Block number, or negative on an error.
    long extend();

    // Keeps up to `bytes` of page images read or written under an unchanged
    // change counter, so that lookups elsewhere in the tree read from
    // memory; 0 turns it off. By default (idxkit::cache_follows_file) the
    // limit follows the file's size up to idxkit::default_cache_cap().
    void set_cache_limit(std::size_t bytes);
    idxkit_detail::ImageCache* cache = nullptr;

    // Members as the format describes them. Fixed layout: callers rely on
    // these members, from compare to file, in this order (a test of the
    // library checks the order).
    Compare compare;
    Str10 tag_name;
    LinkList blocks;  // the path: root first, current page last
    LinkList saved;   // pages released by up(), most recent last
    NtxIndex* index = nullptr;
    short header_changed = 0;
    short header_pos = 0;
    signed char key_type = 0;
    short block_size = NtxBlock::page_size;
    // Header copy (bytes 0 to 21) and the unique flag (bytes 278, 279).
    short signature = 0;
    short version = 0;
    long root = 0;
    long free_page = 0;
    short item_size = 0;
    short key_len = 0;
    short key_dec = 0;
    short keys_max = 0;
    short half_page = 0;
    short unique = 0;
    File file;

    // 1 for a conditional index (signature 7 or 263).
    int conditional() const { return signature & 1; }
    // The condition's text as stored ("" for an index without one), read
    // at open.
    const char* condition() const { return condition_; }

    int key_length() const { return key_len; }

    // What the first failed read or page check since open() or
    // clear_fault() met (fault.h; `block` is the page's file offset); kind
    // none when nothing failed so.
    const IndexFault& fault() const { return fault_; }
    void clear_fault() { fault_ = IndexFault(); }

protected:
    // Hooks of the shared path cache (block_cache.h), which reaches them
    // through PathAccess; not for callers. Block numbers are file offsets
    // / block_unit.
    friend struct idxkit_detail::PathAccess;
    // A fresh zero-filled block, null when short of memory.
    NtxBlock* new_block(long file_block);
    // The root page's block number (read from the header when the
    // in-memory root is 0 or negative): 0, or -1 when it is no page.
    int root_target(long& block);
    // The child of branch's current position: 0, or -1 when it is no page.
    int child_target(NtxBlock& branch, long& block);
    // Reads block number `block` into b and checks it: 0 or -1.
    int read_block(NtxBlock& b, long block);
    // Writes the in-memory root into the header: 0 or -1.
    int write_root();
    // Takes back a block in neither list, to hand it out again.
    void release_block(NtxBlock* b);
    // Records a fault at the page at file offset `offset` unless one is
    // recorded; answers -1. note_malformed takes a block number.
    int note_fault(IndexFault::Kind kind, long offset, std::string what) {
        return fault_.note(kind, offset, std::move(what), true);
    }
    int note_malformed(long block, std::string what) {
        return note_fault(IndexFault::Kind::malformed, block * NtxBlock::block_unit, std::move(what));
    }
    // Records which of read_block's page checks b fails (the count, or one
    // of the first `check_offsets` table entries); answers -1.
    int page_fails(const NtxBlock& b, int check_offsets);

    // Header bytes 0 to 21 as stored.
    void header_bytes(unsigned char out[22]) const;
    // Takes the header fields from stored bytes; -1 when they fail the
    // checks (signature, sizes).
    int header_from(const unsigned char in[22]);
    // Reads the header bytes and the unique flag into the copy, and the
    // file's length: 0, or -1 (a failed read or a header that fails).
    int read_header();
    // 1 when offset can be the offset of a page of this file.
    int page_offset_ok(long offset) const;
    void place(NtxBlock& b, const char* key, long recno, long left, long right);
    int release_leaf();
    int check_free_chain();
    // The next free page named by a free page's image (see the file
    // comment): its file offset, 0 at the end of the chain, -1 when the
    // image holds no link that names a page of the file.
    long free_link(const unsigned char* page) const;
    long read_free_link(long at);

    char condition_[257] = {};
    SpareBlocks<NtxBlock> spare_;  // released blocks kept for new_block
    long file_size_ = 0;           // file length seen at the last lock
    int chain_checked_ = 0;        // the free chain was walked under this lock
    IndexFault fault_;
};

// One open NTX file; the index is itself the cursor over its key.
class IDXKIT_EXPORT NtxIndex : public NtxTag {
public:
    // Takes name (default extension NTX), derives the tag name and opens
    // it; open_ok tells whether that worked. The object exists either way.
    explicit NtxIndex(const char* name);
    ~NtxIndex();

    // Reopens the file named at construction (the argument is not used
    // to switch files). 0, -1 for a bad header, or the code of File::open.
    int open(const char* name);
    int open();
    // Unlocks, drops the cache, closes the file: 0 or -1.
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

    // Writes an empty NTX file: signature 6, the key length, keys_max and
    // half_page derived from the page size, the unique flag, key_dec and
    // (optionally) the key expression text at offset 22, and an empty
    // root page at 1024. key_len 1 to 330 (a page must hold two items).
    // With a nonempty condition (up to 255 bytes), a conditional index:
    // signature 7 and the condition's text at 282.
    // 0, -1 for bad arguments or a failed write, or 60 from File::create.
    static int create(const char* name, int key_len, int unique, const char* expression = nullptr, int key_dec = 0,
                      const char* condition = nullptr);

    // Fixed layout: callers rely on these members, in this order, behind
    // those of NtxTag.
    short in_group = 0;
    short locked = 0;
    long version_seen = 0;
    short open_ok = 0;
};
