// Memo files beside dBASE data files: the text of a memo field.
//
// A memo field holds the number of the memo's first block: ten ASCII
// digits (blanks: no memo), or in Visual FoxPro four bytes little-endian (0:
// no memo). The block is found in the memo file of the data file's name:
//
// .DBT of dBASE III, Clipper and Visual Objects: blocks of 512 bytes, block
//   0 the header (bytes 0-3 the next free block). The memo's text starts at
//   its block and ends at the first 0x1A (written as 0x1A 0x1A); it may run
//   over several blocks.
// .DBT of dBASE IV, 5 and 7: the block size at bytes 20-21 of the header
//   (512 when 0). A memo block starts with FF FF 08 00 and the length of
//   the memo, its 8 header bytes included (4 bytes little-endian); the text
//   follows.
// .FPT of FoxPro and Visual FoxPro: big-endian numbers; the block size at
//   bytes 6-7 of the 512-byte header. A memo block starts with its type (4
//   bytes: 1 text, 0 a picture, 2 an object) and the length of the data
//   behind these 8 bytes (4 bytes).
//
// Every block number and length read from the files is checked against the
// file's size before anything is read: nothing is read outside the file,
// and a memo that runs past its end (a file cut short) is a fault, as is a
// block number inside the header or past the end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace recsrc::memo {

enum class Format { dbt, fpt };

// What a read found.
enum class Status {
    ok,       // the memo (possibly empty: no block, or a memo of zero bytes)
    missing,  // no memo file beside the data file
    damaged,  // a block number or length that does not fit the file
};

// The bytes of a memo file, read at an offset.
class Source {
public:
    virtual ~Source() = default;
    virtual std::uint64_t size() const = 0;
    // Reads n bytes at offset (inside the file, as the reader makes sure):
    // false when they cannot be read.
    virtual bool read_at(std::uint64_t offset, void* buf, std::size_t n) const = 0;
};

// A memo file held in memory (tests, the fuzz target).
class BytesSource final : public Source {
public:
    explicit BytesSource(std::string_view bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read_at(std::uint64_t offset, void* buf, std::size_t n) const override;

private:
    std::string_view bytes_;
};

// The block number of a memo field of `length` bytes at `field`: 0 for no
// memo; false when the field holds no number. four_bytes: Visual FoxPro's
// binary number.
bool block_number(const unsigned char* field, unsigned length, bool four_bytes, std::uint64_t& block);

// What the header of a memo file says: the format and the block size.
struct Layout {
    Format format = Format::dbt;
    std::uint64_t block_size = 512;
};

// Reads the header of a memo file of `format` (version: the data file's
// version byte, which tells a dBASE III .DBT, whose header holds no block
// size, from a later one). ok, or damaged for a file shorter than the
// header's fields.
Status read_layout(const Source& file, Format format, unsigned char version, Layout& layout);

// Reads memo block `block` of a memo file laid out as `layout`. text: the
// memo's bytes, at most `limit` of them (the rest is checked, not kept);
// is_text: false for the data of a FoxPro picture or object (a .DBT does
// not tell; its caller knows from the field's type).
Status read(const Source& file, const Layout& layout, std::uint64_t block, std::size_t limit, std::string& text,
            bool& is_text);
// read_layout, then read.
Status read(const Source& file, Format format, unsigned char version, std::uint64_t block, std::size_t limit,
            std::string& text, bool& is_text);

}  // namespace recsrc::memo
