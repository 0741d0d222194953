// Reading dBASE data files: open, descriptors, records, fields.
#include "dbf_file.h"

#include "dbf_text.h"
#include "memo_file.h"

#include <tarvello/idxkit/dbf_header.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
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

// A Julian day number and the milliseconds since midnight as
// "YYYYMMDD HH:MM:SS"; empty when either is out of range.
std::string timestamp_text(long jdn, long ms) {
    if (jdn <= 0 || jdn > 0x7FFFFFFF || ms < 0 || ms >= 86400000L) return std::string();
    long a = jdn + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long d = (4 * c + 3) / 1461;
    long e = c - 1461 * d / 4;
    long m = (5 * e + 2) / 153;
    long day = e - (153 * m + 2) / 5 + 1;
    long month = m + 3 - 12 * (m / 10);
    long year = 100 * b + d - 4800 + m / 10;
    char text[64];
    std::snprintf(text, sizeof text, "%04ld%02ld%02ld %02ld:%02ld:%02ld", year, month, day, ms / 3600000L,
                  ms / 60000L % 60, ms / 1000L % 60);
    return text;
}

// The text of a Visual FoxPro binary field, little-endian:
//   I integer (4 bytes); Y currency (8-byte integer of 1/10000);
//   B double (8 bytes); T datetime (the Julian day number and the
//   milliseconds since midnight, 4 bytes each; zeros: blank);
//   a system field (_NullFlags) is no text.
std::string visual_foxpro_field_text(char type, const unsigned char* p, unsigned length) {
    char text[96];
    if (type == 'I' && length == 4) {
        std::snprintf(text, sizeof text, "%ld", static_cast<long>(static_cast<std::int32_t>(idxkit::le::u32(p))));
        return text;
    }
    if (type == 'Y' && length == 8) {
        const std::int64_t v = static_cast<std::int64_t>(idxkit::le::u64(p));
        const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        std::snprintf(text, sizeof text, "%s%llu.%04llu", v < 0 ? "-" : "",
                      static_cast<unsigned long long>(magnitude / 10000),
                      static_cast<unsigned long long>(magnitude % 10000));
        return text;
    }
    if (type == 'B' && length == 8) {
        const std::uint64_t bits = idxkit::le::u64(p);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        std::snprintf(text, sizeof text, "%.15g", v);
        return text;
    }
    if (type == 'T' && length == 8)
        return timestamp_text(static_cast<long>(idxkit::le::u32(p)), static_cast<long>(idxkit::le::u32(p + 4)));
    return std::string();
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
    if (type == '@' && length == 8) return timestamp_text(static_cast<long>(be32(p)), static_cast<long>(be32(p + 4)));
    return std::string();
}

// An open data file: its descriptor, its path and its memo file, which is
// opened when a memo is first read.
struct Slot {
    int fd = -1;
    std::filesystem::path path;
    int memo_fd = -1;
    bool memo_tried = false;
    memo::Layout memo_layout;  // read when the memo file is opened
    bool memo_layout_ok = false;
    std::uint64_t memo_size = 0;  // the memo file's size when last looked at
};

// Open data files, by slot: Handle is the slot number + 1, so that it fits
// the 16-bit member whatever descriptor number the system hands out.
std::vector<Slot>& open_slots() {
    static std::vector<Slot> slots;
    return slots;
}

std::uint16_t take_slot(int fd, const std::filesystem::path& path) {
    std::vector<Slot>& slots = open_slots();
    Slot slot;
    slot.fd = fd;
    slot.path = path;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].fd < 0) {
            slots[i] = std::move(slot);
            return static_cast<std::uint16_t>(i + 1);
        }
    if (slots.size() >= 65535) return 0;
    slots.push_back(std::move(slot));
    return static_cast<std::uint16_t>(slots.size());
}

Slot* slot_of(const TZajem& z) {
    std::vector<Slot>& slots = open_slots();
    if (z.Handle == 0 || z.Handle > slots.size() || slots[z.Handle - 1].fd < 0) return nullptr;
    return &slots[z.Handle - 1];
}

int fd_of(const TZajem& z) {
    const Slot* slot = slot_of(z);
    return slot ? slot->fd : -1;
}

// The size of the file open at fd; 0 when it cannot be taken.
std::uint64_t file_size(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// A memo file read through its descriptor, taken to be `size` bytes long
// (a read behind its real end fails: nothing is read outside it).
class FdSource final : public memo::Source {
public:
    FdSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    std::uint64_t size() const override { return size_; }
    bool read_at(std::uint64_t offset, void* buf, std::size_t n) const override {
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd_, static_cast<char*>(buf) + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return false;
            done += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    int fd_;
    std::uint64_t size_;
};

memo::Format memo_format(const TZajem& z) {
    return idxkit::dbf::foxpro_memo_version(z.Header[0]) ? memo::Format::fpt : memo::Format::dbt;
}

// The memo file of the slot's data file (the data file's name with .DBT or
// .FPT, as its version says, found ignoring case; the other one when that
// is missing): its descriptor, -1 when there is none.
int memo_fd(const TZajem& z, Slot& slot) {
    if (slot.memo_tried) return slot.memo_fd;
    slot.memo_tried = true;
    const bool fpt = memo_format(z) == memo::Format::fpt;
    for (const char* ext : {fpt ? ".fpt" : ".dbt", fpt ? ".dbt" : ".fpt"}) {
        std::filesystem::path name = slot.path;
        name.replace_extension(ext);
        const std::filesystem::path found = win::find_existing_file(name.c_str());
        if (found.empty()) continue;
        slot.memo_fd = ::open(found.c_str(), O_RDONLY | O_CLOEXEC);
        if (slot.memo_fd < 0) continue;
        slot.memo_size = file_size(slot.memo_fd);
        slot.memo_layout_ok = memo::read_layout(FdSource(slot.memo_fd, slot.memo_size), memo_format(z), z.Header[0],
                                                slot.memo_layout) == memo::Status::ok;
        break;
    }
    return slot.memo_fd;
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
    z.Handle = take_slot(fd, found);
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
        d[18] = f.flags;
    }
    z.RecBuf = new unsigned char[layout.record_length];
    std::memset(z.RecBuf, 0, layout.record_length);
    return 0;
}

void close_data_file(TZajem& z) {
    if (Slot* slot = slot_of(z)) {
        ::close(slot->fd);
        if (slot->memo_fd >= 0) ::close(slot->memo_fd);
        *slot = Slot{};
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

unsigned char field_flags_of(const TZajem& z, int i) {
    return descriptor(z, i)[18];
}

bool system_field(const TZajem& z, int i) {
    return (field_flags_of(z, i) & idxkit::dbf::kSystemField) != 0;
}

bool binary_field(const TZajem& z, int i) {
    const char type = field_type_of(z, i);
    if (level7(z.Header)) return type == 'I' || type == '+' || type == 'O' || type == '@';
    if (idxkit::dbf::visual_foxpro_version(z.Header[0]))
        return type == 'I' || type == 'Y' || type == 'B' || type == 'T' || system_field(z, i);
    return false;
}

bool memo_field(const TZajem& z, int i) {
    const char type = field_type_of(z, i);
    if (type == 'B') return !idxkit::dbf::visual_foxpro_version(z.Header[0]);
    return type == 'M' || type == 'G' || type == 'P';
}

int copy_memo_text(const TZajem& z, int i, int size, char* out) {
    if (!out || size <= 0) return ErrDbf;
    std::memset(out, 0, static_cast<std::size_t>(size));
    std::uint64_t block = 0;
    const bool four_bytes = idxkit::dbf::visual_foxpro_version(z.Header[0]);
    if (!memo::block_number(z.RecBuf + field_offset_of(z, i), field_length_of(z, i), four_bytes, block))
        return ErrMemoDamaged;
    if (block == 0) return 0;
    Slot* slot = slot_of(z);
    if (!slot) return ErrDbf;
    const int fd = memo_fd(z, *slot);
    if (fd < 0) return ErrMemoMissing;
    // Each byte of a code page gives at least one byte of UTF-8: the bytes
    // that fill the caller's buffer are enough.
    if (!slot->memo_layout_ok) return ErrMemoDamaged;
    std::string bytes;
    bool is_text = true;
    const std::size_t limit = static_cast<std::size_t>(size - 1);
    memo::Status status = memo::read(FdSource(fd, slot->memo_size), slot->memo_layout, block, limit, bytes, is_text);
    // The size seen before may be old (the memo file grew or shrank since):
    // a memo that does not fit it is read again with the size it has now.
    if (status != memo::Status::ok) {
        const std::uint64_t now = file_size(fd);
        if (now != slot->memo_size) {
            slot->memo_size = now;
            status = memo::read(FdSource(fd, now), slot->memo_layout, block, limit, bytes, is_text);
        }
    }
    if (status == memo::Status::missing) return ErrMemoMissing;
    if (status != memo::Status::ok) return ErrMemoDamaged;
    // A binary memo (a picture, an object) is no text; in a .DBT only M
    // fields hold text.
    if (!is_text || (memo_format(z) == memo::Format::dbt && field_type_of(z, i) != 'M')) return 0;
    code_page_of(z).to_utf8(bytes, out, static_cast<std::size_t>(size - 1));
    return 0;
}

int copy_binary_field(const TZajem& z, int i, int size, char* out) {
    const char type = field_type_of(z, i);
    const unsigned char* p = z.RecBuf + field_offset_of(z, i);
    const std::string text = level7(z.Header) ? level7_field_text(type, p, field_length_of(z, i))
                                              : visual_foxpro_field_text(type, p, field_length_of(z, i));
    if (!out || size <= 0 || text.size() >= static_cast<std::size_t>(size)) return ErrDbf;
    std::memset(out, 0, static_cast<std::size_t>(size));
    std::memcpy(out, text.data(), text.size());
    return 0;
}

}  // namespace recsrc::dbf
