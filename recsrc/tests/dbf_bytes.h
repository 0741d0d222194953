// dBASE data files built byte by byte, so that a test can make one lie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace recsrc_test {

struct FieldSpec {
    std::string name;
    char type;
    int length;
    int decimals = 0;
};

inline void put_le(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

// A well-formed file: header, descriptors, 0x0D, records (each the data
// bytes without the deletion flag, padded with blanks), no end marker.
inline std::string make_dbf(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records,
                            unsigned char version = 0x03) {
    int record_length = 1;
    for (const FieldSpec& f : fields)
        record_length += f.length;
    const int header_length = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::string s(32, '\0');
    s[0] = static_cast<char>(version);
    put_le(s, 4, static_cast<std::uint32_t>(records.size()), 4);
    put_le(s, 8, static_cast<std::uint32_t>(header_length), 2);
    put_le(s, 10, static_cast<std::uint32_t>(record_length), 2);
    for (const FieldSpec& f : fields) {
        std::string d(32, '\0');
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.length);
        d[17] = static_cast<char>(f.decimals);
        s += d;
    }
    s += '\x0D';
    for (const std::string& r : records) {
        std::string data = r;
        data.resize(static_cast<std::size_t>(record_length - 1), ' ');
        s += ' ';
        s += data;
    }
    return s;
}

}  // namespace recsrc_test
