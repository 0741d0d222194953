// The dBASE data file as TZajem reads it: the 32-byte header, the field
// descriptors up to the 0x0D terminator, and records of a fixed length.
//
// Invariants after a successful open (checked against the file, never
// assumed): the header-length copy in Header is the stored value + 1 and
// the offset of record 1's first data byte; the record length is at least
// 1 and at least 1 + the sum of all field lengths, so every field lies
// inside RecBuf; FieldCount descriptors of 32 bytes are in Fields (those of
// a dBASE 7 table, 48 bytes each in the file, in the same 32-byte layout).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TZajem;

namespace recsrc::dbf {

// Little-endian numbers of the header copy.
std::uint32_t record_count(const TZajem& z);
unsigned header_length(const TZajem& z);  // the +1 copy
unsigned record_length(const TZajem& z);

// Descriptor i (0-based) fields.
std::string_view field_name_of(const TZajem& z, int i);  // up to the first zero, at most 11
char field_type_of(const TZajem& z, int i);
unsigned field_length_of(const TZajem& z, int i);
unsigned field_decimals_of(const TZajem& z, int i);
unsigned field_offset_of(const TZajem& z, int i);  // in RecBuf (behind the deletion flag)

// Opens the data file name (its last component found ignoring case),
// read-write or else read-only, decodes its header and field descriptors
// and makes Fields and RecBuf. 0; -1 when the file cannot be opened or
// read or its header is malformed; 1001 for an unknown version or a dBASE 7
// field name longer than 11 bytes. A file that was opened stays open, also
// after a failure, until close_data_file.
int open_data_file(TZajem& z, const char* name);
void close_data_file(TZajem& z);

// Reads the data of record RecNo into RecBuf: 0, or -1 when RecNo is not a
// record of the file or the read is short.
int read_record(TZajem& z);

// Descriptor index of fieldName ignoring case, -1 when none.
int find_field_ignoring_case(const TZajem& z, const char* fieldName);

// Visual FoxPro's field flags of descriptor i (0 in other versions), and
// whether it is a system field (_NullFlags), which no list shows.
unsigned char field_flags_of(const TZajem& z, int i);
bool system_field(const TZajem& z, int i);

// True for a field that stores a binary value: in a dBASE 7 table types I
// long, + autoincrement, O double, @ timestamp; in a Visual FoxPro table I
// integer, Y currency, B double, T datetime and the system fields.
bool binary_field(const TZajem& z, int i);
// True for a field that holds a memo block number: M, G (general), P
// (picture), and B (binary memo) outside Visual FoxPro.
bool memo_field(const TZajem& z, int i);
// The text of memo field i of RecBuf (memo_file.h) as UTF-8 in the file's
// code page into out (size bytes, zero-filled first), cut at a whole
// character to size - 1 bytes; empty for no memo and for a memo that is not
// text. 0; ErrMemoMissing without a memo file, ErrMemoDamaged for a block
// number or length that does not fit the memo file, -1 for no out.
int copy_memo_text(const TZajem& z, int i, int size, char* out);
// Such a field as text (a number; a timestamp as "YYYYMMDD HH:MM:SS"; empty
// for a blank timestamp, a system field, and a dBASE 7 field of zero bytes)
// into out (size bytes, zero-filled first); -1 when the text is not shorter
// than size.
int copy_binary_field(const TZajem& z, int i, int size, char* out);

}  // namespace recsrc::dbf
