// The header and field descriptors of a dBASE data file, decoded once for
// every reader (the record source, idxtool), so that two programs never
// read one file two ways.
//
// The file starts with a 32-byte header:
//   0      version, one of
//            0x02 FoxBASE, 0xFB FoxBASE with a memo file
//            0x03 dBASE III, IV and 5, FoxPro, Clipper without a memo file;
//              0x83 dBASE III and Clipper with a memo file (.DBT)
//            0x8B dBASE IV and 5 with a memo file (.DBT);
//              0x43, 0xCB dBASE IV SQL tables (without, with a memo file)
//            0x04 dBASE 7; 0x8C dBASE 7 with a memo file (.DBT)
//            0x07 Visual Objects; 0x87 Visual Objects with a memo file (.DBT)
//            0xF5 FoxPro with a memo file (.FPT)
//            0x30, 0x31, 0x32 Visual FoxPro (memo file .FPT)
//          other versions are refused
//   4..7   record count, little-endian
//   8..9   header length: the offset of record 1's deletion flag
//   10..11 record length, the deletion flag included
//   29     language driver (the code page of the text)
// Field descriptors follow up to a 0x0D byte or the header's end:
//   every version but dBASE 7: from offset 32, 32 bytes each: name (11
//     bytes, zero-padded), type at 11, length at 16, decimals at 17, and in
//     Visual FoxPro the field flags at 18 (0x01 a system field such as
//     _NullFlags, 0x02 may be null, 0x04 binary, 0x0C autoincrement). A
//     Visual FoxPro header holds 263 bytes more behind the 0x0D (the
//     database container's name), inside the header length;
//   versions 0x04, 0x8C: from offset 68 (behind a 32-byte language driver
//     name and 4 reserved bytes), 48 bytes each: name (32 bytes), type at
//     32, length at 33, decimals at 34. A name longer than 11 bytes is
//     refused, so that every name fits the 32-byte layout.
// A field's length is its byte 16 (33) alone; byte 17 (34) is always the
// decimals, also of a character field. A descriptor that crosses the
// header's end is not a field. The record must hold the deletion flag and
// every field: 1 + the sum of the lengths <= record length. A file without
// fields is sound.
//
// Header-only, standard library only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <tarvello/idxkit/little_endian.h>

namespace idxkit::dbf {

inline constexpr std::size_t kHeaderSize = 32;
inline constexpr std::size_t kDescriptorSize = 32;
inline constexpr std::size_t kLevel7DescriptorStart = 68;
inline constexpr std::size_t kLevel7DescriptorSize = 48;
inline constexpr unsigned char kDescriptorEnd = 0x0D;
// The longest field name of the 32-byte descriptor.
inline constexpr std::size_t kNameBytes = 11;

// True for the dBASE 7 versions (48-byte descriptors, binary field types).
inline bool level7_version(unsigned char version) {
    return version == 0x04 || version == 0x8C;
}
// True for the Visual FoxPro versions (binary field types, field flags,
// memo block numbers of 4 bytes).
inline bool visual_foxpro_version(unsigned char version) {
    return version == 0x30 || version == 0x31 || version == 0x32;
}
// True for the versions whose memo file is FoxPro's (.FPT), not a .DBT.
inline bool foxpro_memo_version(unsigned char version) {
    return visual_foxpro_version(version) || version == 0xF5 || version == 0xFB;
}
inline bool known_version(unsigned char version) {
    switch (version) {
        case 0x02:
        case 0x03:
        case 0x07:
        case 0x43:
        case 0x83:
        case 0x87:
        case 0x8B:
        case 0xCB:
        case 0xF5:
        case 0xFB:
            return true;
        default:
            return level7_version(version) || visual_foxpro_version(version);
    }
}

// Visual FoxPro field flags (descriptor byte 18).
inline constexpr unsigned char kSystemField = 0x01;

struct Field {
    std::string name;  // up to the first zero byte, at most 11 bytes
    char type = 0;
    unsigned length = 0;
    unsigned decimals = 0;
    unsigned offset = 0;      // of the field's first byte in the record data, behind the deletion flag
    unsigned char flags = 0;  // Visual FoxPro's field flags, else 0
};

enum class Fault {
    none,
    short_header,          // fewer than 32 bytes
    bad_version,           // byte 0 is not a known version
    long_name,             // a dBASE 7 field name longer than 11 bytes
    bad_header_length,     // 0xFFFF: the first record would lie beyond any 16-bit offset
    short_descriptors,     // the file ends inside the descriptors, before 0x0D or the header's end
    fields_outside_record  // record length 0, or shorter than its fields and the deletion flag
};

struct Layout {
    Fault fault = Fault::none;
    unsigned char version = 0;
    std::uint32_t records = 0;
    unsigned header_length = 0;  // as stored: the offset of record 1's deletion flag
    unsigned record_length = 0;  // the deletion flag included
    unsigned char language_driver = 0;
    std::vector<Field> fields;

    bool ok() const { return fault == Fault::none; }
    bool level7() const { return level7_version(version); }
    bool visual_foxpro() const { return visual_foxpro_version(version); }
    // Offset in the file of record recno's (1-based) deletion flag.
    std::uint64_t record_offset(std::uint32_t recno) const {
        return header_length + static_cast<std::uint64_t>(recno - 1) * record_length;
    }
};

// What a fault means in a message.
inline const char* fault_text(Fault f) {
    switch (f) {
        case Fault::none:
            return "sound";
        case Fault::short_header:
            return "shorter than a data file header";
        case Fault::bad_version:
            return "not a known dBASE version";
        case Fault::long_name:
            return "a field name longer than 11 bytes";
        case Fault::bad_header_length:
            return "header length 0xFFFF";
        case Fault::short_descriptors:
            return "the file ends inside the field descriptors";
        case Fault::fields_outside_record:
            return "field descriptors do not fit the record length";
    }
    return "?";
}

// How many bytes from the file's start decode() needs, given its first 32
// bytes: the header's end and one descriptor more (so that a descriptor
// that crosses the end is seen as such). Fewer bytes, when the file is
// shorter, are fine.
inline std::size_t header_bytes_wanted(const unsigned char* first32) {
    const std::size_t stored = le::u16(first32 + 8);
    return std::max(stored + 1, kLevel7DescriptorStart) + kLevel7DescriptorSize;
}

// Decodes the header and descriptors from the first size bytes of a file
// (at least header_bytes_wanted() of them, or the whole file). Never reads
// past data + size. The numbers of the header are filled in whenever the
// 32 bytes are there, also for a faulty file.
inline Layout decode(const unsigned char* data, std::size_t size) {
    Layout out;
    if (size < kHeaderSize) {
        out.fault = Fault::short_header;
        return out;
    }
    out.version = data[0];
    out.records = le::u32(data + 4);
    out.header_length = le::u16(data + 8);
    out.record_length = le::u16(data + 10);
    out.language_driver = data[29];
    if (!known_version(out.version)) {
        out.fault = Fault::bad_version;
        return out;
    }
    if (out.header_length == 0xFFFF) {
        out.fault = Fault::bad_header_length;
        return out;
    }
    const bool level7 = out.level7();
    const std::size_t stride = level7 ? kLevel7DescriptorSize : kDescriptorSize;
    const std::size_t name_bytes = level7 ? 32 : kNameBytes;
    const std::size_t at_type = level7 ? 32 : 11;
    const std::size_t at_length = level7 ? 33 : 16;
    const std::size_t header_end = out.header_length + 1;  // the first record's data byte
    std::size_t at = level7 ? kLevel7DescriptorStart : kDescriptorSize;
    unsigned offset = 0;
    std::uint64_t sum = 0;
    for (;;) {
        const std::size_t n = at < size ? std::min(stride, size - at) : 0;
        if (n == 0) {
            out.fault = Fault::short_descriptors;
            return out;
        }
        const unsigned char* d = data + at;
        if (d[0] == kDescriptorEnd) break;
        if (at + n > header_end) break;
        if (n < stride) {
            out.fault = Fault::short_descriptors;
            return out;
        }
        const std::size_t name_length = strnlen(reinterpret_cast<const char*>(d), name_bytes);
        if (name_length > kNameBytes) {
            out.fault = Fault::long_name;
            return out;
        }
        Field f;
        f.name.assign(reinterpret_cast<const char*>(d), name_length);
        f.type = static_cast<char>(d[at_type]);
        f.length = d[at_length];
        f.decimals = d[at_length + 1];
        if (out.visual_foxpro()) f.flags = d[18];
        f.offset = offset;
        offset += f.length;
        sum += f.length;
        out.fields.push_back(std::move(f));
        at += stride;
    }
    if (out.record_length < 1 || sum + 1 > out.record_length) {
        out.fault = Fault::fields_outside_record;
        return out;
    }
    return out;
}

inline Layout decode(std::string_view bytes) {
    return decode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace idxkit::dbf
