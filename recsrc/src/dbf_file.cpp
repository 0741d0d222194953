// Reading dBASE data files: open, descriptors, records, fields.
#include "dbf_file.h"

#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace recsrc::dbf {
namespace {

constexpr int kDescriptorSize = static_cast<int>(idxkit::dbf::kDescriptorSize);

bool level7(const unsigned char* header) {
    return idxkit::dbf::level7_version(header[0]);
}

std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The text of a dBASE 7 binary field, empty for a field of zero bytes:
//   I long, + autoincrement: 4 bytes big-endian with the sign bit inverted;
//   O double: 8 bytes big-endian, the sign bit set for numbers >= 0 and
//     every bit inverted for negative ones (so the bytes sort like numbers);
//   @ timestamp: two 4-byte big-endian numbers, the Julian day number and
//     the milliseconds since midnight, as "YYYYMMDD HH:MM:SS".
std::string level7_field_text(char type, const unsigned char* p, unsigned length) {
    bool zero = true;
    for (unsigned k = 0; k < length; ++k)
        zero = zero && p[k] == 0;
    if (zero) return std::string();
    char text[96];
    if ((type == 'I' || type == '+') && length == 4) {
        const std::int32_t v = static_cast<std::int32_t>(be32(p) ^ 0x80000000u);
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(v));
        return text;
    }
    if (type == 'O' && length == 8) {
        std::uint64_t bits = static_cast<std::uint64_t>(be32(p)) << 32 | be32(p + 4);
        bits = (bits >> 63) ? bits & ~(std::uint64_t(1) << 63) : ~bits;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        std::snprintf(text, sizeof text, "%.15g", v);
        return text;
    }
    if (type == '@' && length == 8) {
        // Julian day number to the Gregorian calendar.
        const long jdn = static_cast<long>(be32(p));
        const long ms = static_cast<long>(be32(p + 4));
        if (jdn <= 0 || ms < 0 || ms >= 86400000L) return std::string();
        long a = jdn + 32044;
        long b = (4 * a + 3) / 146097;
        long c = a - 146097 * b / 4;
        long d = (4 * c + 3) / 1461;
        long e = c - 1461 * d / 4;
        long m = (5 * e + 2) / 153;
        long day = e - (153 * m + 2) / 5 + 1;
        long month = m + 3 - 12 * (m / 10);
        long year = 100 * b + d - 4800 + m / 10;
        std::snprintf(text, sizeof text, "%04ld%02ld%02ld %02ld:%02ld:%02ld", year, month, day, ms / 3600000L,
                      ms / 60000L % 60, ms / 1000L % 60);
        return text;
    }
    return std::string();
}

// Open data files, by slot: Handle is the slot number + 1, so that it fits
// the 16-bit member whatever descriptor number the system hands out.
std::vector<int>& open_slots() {
    static std::vector<int> slots;
    return slots;
}

std::uint16_t take_slot(int fd) {
    std::vector<int>& slots = open_slots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i] < 0) {
            slots[i] = fd;
            return static_cast<std::uint16_t>(i + 1);
        }
    if (slots.size() >= 65535) return 0;
    slots.push_back(fd);
    return static_cast<std::uint16_t>(slots.size());
}

int fd_of(const TZajem& z) {
    const std::vector<int>& slots = open_slots();
    if (z.Handle == 0 || z.Handle > slots.size()) return -1;
    return slots[z.Handle - 1];
}

// Reads up to n bytes at the file position; the count read, -1 on an error.
long read_some(int fd, void* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t r = ::read(fd, static_cast<char*>(buf) + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return static_cast<long>(done);
}

const unsigned char* descriptor(const TZajem& z, int i) {
    return z.Fields + i * kDescriptorSize;
}

}  // namespace

std::uint32_t record_count(const TZajem& z) {
    return idxkit::le::u32(z.Header + 4);
}
unsigned header_length(const TZajem& z) {
    return idxkit::le::u16(z.Header + 8);
}
unsigned record_length(const TZajem& z) {
    return idxkit::le::u16(z.Header + 10);
}

std::string_view field_name_of(const TZajem& z, int i) {
    const char* name = reinterpret_cast<const char*>(descriptor(z, i));
    return std::string_view(name, strnlen(name, 11));
}
char field_type_of(const TZajem& z, int i) {
    return static_cast<char>(descriptor(z, i)[11]);
}
unsigned field_length_of(const TZajem& z, int i) {
    return descriptor(z, i)[16];
}
unsigned field_decimals_of(const TZajem& z, int i) {
    return descriptor(z, i)[17];
}

unsigned field_offset_of(const TZajem& z, int i) {
    unsigned offset = 0;
    for (int k = 0; k < i; ++k)
        offset += field_length_of(z, k);
    return offset;
}

int open_data_file(TZajem& z, const char* name) {
    std::filesystem::path found = win::find_existing_file(name);
    if (found.empty()) return ErrDbf;
    // dBASE files are only read: one that cannot be opened for writing
    // (read-only file or directory, read-only medium) is read all the same.
    int fd = ::open(found.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ErrDbf;
    z.Handle = take_slot(fd);
    if (z.Handle == 0) {
        ::close(fd);
        return ErrDbf;
    }

    if (read_some(fd, z.Header, sizeof z.Header) != static_cast<long>(sizeof z.Header)) return ErrDbf;
    // The header and descriptors, read once and decoded by the one decoder
    // of the layout that every reader of these files shares.
    std::vector<unsigned char> head(idxkit::dbf::header_bytes_wanted(z.Header));
    std::memcpy(head.data(), z.Header, sizeof z.Header);
    const long more = read_some(fd, head.data() + sizeof z.Header, head.size() - sizeof z.Header);
    if (more < 0) return ErrDbf;
    const idxkit::dbf::Layout layout =
        idxkit::dbf::decode(head.data(), sizeof z.Header + static_cast<std::size_t>(more));

    unsigned length_copy = (layout.header_length + 1) & 0xFFFF;
    idxkit::le::put16(z.Header + 8, static_cast<std::uint16_t>(length_copy));
    delete[] z.Fields;
    delete[] z.RecBuf;
    z.Fields = z.RecBuf = nullptr;
    z.FieldCount = 0;

    switch (layout.fault) {
        case idxkit::dbf::Fault::none:
            break;
        case idxkit::dbf::Fault::bad_version:
        case idxkit::dbf::Fault::long_name:
            return ErrBadDbfVersion;
        default:
            return ErrDbf;
    }

    // The descriptors in Fields, in the 32-byte layout whatever the version.
    const int count = static_cast<int>(layout.fields.size());
    z.FieldCount = static_cast<std::int16_t>(count);
    z.Fields = new unsigned char[count > 0 ? count * kDescriptorSize : 1]();
    for (int i = 0; i < count; ++i) {
        const idxkit::dbf::Field& f = layout.fields[static_cast<std::size_t>(i)];
        unsigned char* d = z.Fields + i * kDescriptorSize;
        std::memcpy(d, f.name.data(), f.name.size());
        d[11] = static_cast<unsigned char>(f.type);
        d[16] = static_cast<unsigned char>(f.length);
        d[17] = static_cast<unsigned char>(f.decimals);
    }
    z.RecBuf = new unsigned char[layout.record_length];
    std::memset(z.RecBuf, 0, layout.record_length);
    return 0;
}

void close_data_file(TZajem& z) {
    int fd = fd_of(z);
    if (fd >= 0) {
        ::close(fd);
        open_slots()[z.Handle - 1] = -1;
    }
    z.Handle = 0;
}

int read_record(TZajem& z) {
    int fd = fd_of(z);
    if (fd < 0 || !z.RecBuf) return ErrDbf;
    if (z.RecNo < 1 || static_cast<std::uint32_t>(z.RecNo) > record_count(z)) return ErrDbf;
    const std::size_t data_length = record_length(z) - 1;
    const off_t offset = static_cast<off_t>(z.RecNo - 1) * record_length(z) + header_length(z);
    std::size_t done = 0;
    while (done < data_length) {
        ssize_t r = ::pread(fd, z.RecBuf + done, data_length - done, offset + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return ErrDbf;
        done += static_cast<std::size_t>(r);
    }
    return 0;
}

int find_field_ignoring_case(const TZajem& z, const char* fieldName) {
    if (!fieldName) return -1;
    for (int i = 0; i < z.FieldCount; ++i)
        if (win::equal_ignoring_case(field_name_of(z, i), fieldName)) return i;
    return -1;
}

bool binary_field(const TZajem& z, int i) {
    const char type = field_type_of(z, i);
    return level7(z.Header) && (type == 'I' || type == '+' || type == 'O' || type == '@');
}

int copy_binary_field(const TZajem& z, int i, int size, char* out) {
    const std::string text =
        level7_field_text(field_type_of(z, i), z.RecBuf + field_offset_of(z, i), field_length_of(z, i));
    if (!out || size <= 0 || text.size() >= static_cast<std::size_t>(size)) return ErrDbf;
    std::memset(out, 0, static_cast<std::size_t>(size));
    std::memcpy(out, text.data(), text.size());
    return 0;
}

}  // namespace recsrc::dbf
