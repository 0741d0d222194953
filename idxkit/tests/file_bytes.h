// Raw byte access to files for the index tests: whole-file reads and writes,
// little-endian fields, and the field values of a dBASE data file read
// straight from its bytes (a path independent of the library).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace file_bytes {

inline std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline int get16(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}

inline long get32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<std::int32_t>(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                                     std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}

inline void put16(std::vector<unsigned char>& b, std::size_t at, int v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(std::vector<unsigned char>& b, std::size_t at, long v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// The values of named fields of every record of a dBASE data file, joined
// in the order given (a field name ends at its first zero byte): record
// count at 4, header length at 8, record length at 10, fields from 32 (32
// bytes each: name, type at 11, length at 16), or in dBASE 7 tables
// (version 0x04, 0x8C) from 68 (48 bytes each: name, type at 32, length at
// 33).
inline std::vector<std::string> dbf_values(const std::string& path, const std::vector<std::string>& fields) {
    const std::vector<unsigned char> d = read_bytes(path);
    if (d.size() < 32) {
        ADD_FAILURE() << path << ": " << d.size() << " bytes, no data file header";
        return {};
    }
    const long count = get32(d, 4);
    const int header = get16(d, 8), record = get16(d, 10);
    struct Field {
        int offset, length;
    };
    std::vector<Field> picked(fields.size(), Field{-1, 0});
    const bool level7 = d[0] == 0x04 || d[0] == 0x8c;
    const int start = level7 ? 68 : 32, size = level7 ? 48 : 32;
    int offset = 1;
    for (int at = start; at + size <= header && at + size <= static_cast<int>(d.size()) && d[at] != 0x0d; at += size) {
        std::string name(reinterpret_cast<const char*>(&d[at]), level7 ? 32 : 11);
        name = name.substr(0, name.find('\0'));
        const int length = d[at + (level7 ? 33 : 16)];
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == name) picked[i] = {offset, length};
        offset += length;
    }
    std::vector<std::string> values;
    for (long r = 0; r < count && header + (r + 1) * record <= static_cast<long>(d.size()); ++r) {
        std::string v;
        for (const Field& f : picked) {
            EXPECT_GE(f.offset, 0);
            v.append(reinterpret_cast<const char*>(&d[header + r * record + f.offset]), f.length);
        }
        values.push_back(v);
    }
    return values;
}

}  // namespace file_bytes
