// A reader of Paradox tables (.DB with their .MB blob files) as an existing
// installation holds them: the header, the field descriptions, the chain of
// data blocks and every record, decrypted when the table is protected, each
// value decoded and its text converted from the table's code page to UTF-8.
//
// The whole file is checked before a record is handed out, so that a
// damaged or hostile file is refused at once with the place of the fault and
// nothing from it is taken half-way: every number read from the file (sizes,
// counts, block numbers, blob offsets) is checked against the file before
// it is used, the block chain is walked at most once per block, and a blob
// is read only inside its file. Reading is linear in the size of the file.
//
// File layout (all numbers little-endian unless said otherwise):
//   offset  size  meaning
//   0x00    2     record size
//   0x02    2     header size (data block 1 starts here)
//   0x04    1     file type: 0 keyed table, 2 table without key (others: index files)
//   0x05    1     block size in KiB (1, 2, 3, 4, 8, 16, 32)
//   0x06    4     record count
//   0x0C    2     blocks in the file
//   0x0E    2     first data block (1-based, 0 when none)
//   0x21    2     field count
//   0x23    2     key fields (the first fields of the record)
//   0x25    4     password checksum (versions before 4.0), 0xFF00FF00 after
//   0x39    1     version: 3 (3.0), 4 (3.5), 5..9 (4.x), 10, 11 (5.x), 12 (7.x)
//   0x5C    4     password checksum (versions from 4.0), 0 when unprotected
//   0x6A    2     DOS code page of the texts (versions from 4.0; else 437)
//   0x58 or 0x78  field count x (type, size) byte pairs; then 4 + 4 x field
//                 count bytes of pointers, the table name (79 bytes, 261 from
//                 version 12), the field names, each ending with a zero byte.
// A data block: next block (2), previous block (2), offset of its last
// record (2, signed: record count = offset / record size + 1), the records.
// Numbers in records are big-endian with the sign bit flipped (all bits for
// negative doubles); a value of zero bytes is blank.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace paradox {

// The field types of the format, by their letters: A alpha, D date, S short,
// I long, $ money, N number, L logical, M memo, B binary blob, F formatted
// memo, O OLE, G graphic, T time, @ timestamp, + autoincrement, # BCD,
// Y bytes.
struct Field {
    std::string name;  // as stored (code page bytes converted to UTF-8)
    char type = 0;     // the letter above
    int size = 0;      // bytes in the record
    int offset = 0;    // where it starts in the record
};

// A value as read. Text (A, M) is UTF-8; times are milliseconds.
struct Value {
    enum class Kind { kBlank, kInteger, kNumber, kText, kDate, kTime, kTimestamp, kLogical, kBinary };
    Kind kind = Kind::kBlank;
    std::int64_t integer = 0;  // kInteger (S, I, +), kDate (day 1 = 1 January 1), kTime, kLogical (0, 1)
    double number = 0;         // kNumber (N, $), kTimestamp (milliseconds since day 0)
    std::string text;          // kText, kBinary (bytes as stored)
};

struct Header {
    int version = 0;
    int record_size = 0;
    int header_size = 0;
    int block_size = 0;
    int file_type = 0;
    std::uint32_t record_count = 0;
    int block_count = 0;
    int first_block = 0;
    int key_fields = 0;
    std::uint32_t checksum = 0;  // nonzero: the table is protected
    int code_page = 437;
    std::vector<Field> fields;
};

// Where the file holds the table. Open fails with a reason for a file
// that is not a Paradox table or is damaged; the text names the place
// ("header: ...", "block 7: ...", "record 12, field Memo: ...").
class Table {
public:
    // Reads and checks path (a .DB file); its blob file is the .MB beside it
    // (any case of the extension), read only when a memo needs it.
    bool open_file(const std::string& path, std::string& why);
    // The same over bytes in memory (the blob file may be empty).
    bool open_bytes(std::string db, std::string mb, std::string& why);

    const Header& header() const { return header_; }
    bool is_protected() const { return header_.checksum != 0; }
    // True when password is the table's (always for an unprotected table).
    bool password_matches(const std::string& password) const;

    // Records in the order of the block chain (the key order for a keyed
    // table). Reads every record into values (one vector per record, one
    // Value per field, skipping none); fields whose index is in skip come
    // out blank without being decoded. False with the place of the fault.
    bool read_records(std::vector<std::vector<Value>>& out, const std::vector<bool>& skip, std::string& why) const;

private:
    bool check_header(std::string& why);
    bool check_blocks(std::string& why);
    bool decode(const unsigned char* rec, std::size_t field, Value& out, std::string& why) const;
    bool read_blob(std::uint32_t where, std::uint32_t length, std::string& out, std::string& why) const;
    bool blob_in(const std::vector<unsigned char>& chunk, std::size_t block, std::size_t slot, std::uint32_t length,
                 bool decrypt, std::string& out) const;
    std::string to_utf8(const unsigned char* text, std::size_t size) const;

    std::string db_, mb_;  // the files' bytes, decrypted
    Header header_;
    std::vector<std::pair<int, int>> chain_;  // (data block, its records) in chain order
    std::vector<std::string> byte_text_;      // UTF-8 of each byte of the code page
};

}  // namespace paradox
