// Helpers of the NTX and group file tests: temporary folders, a small
// reader of dBASE data file fields, and a full walk of an index.
#pragma once

#include <tarvello/idxkit/ntx.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ntx_test {

inline std::string samples(const std::string& name)
{
    return std::string(TARVELLO_SAMPLES_DIR) + "/ntx/" + name;
}

// A fresh folder of its own, removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ntx-test-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Copies a sample file in and answers its new path.
    std::string copy(const std::string& sample) const
    {
        const std::string to = file(sample);
        std::filesystem::copy_file(samples(sample), to);
        std::filesystem::permissions(to, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return to;
    }

private:
    std::string path_;
};

inline std::vector<unsigned char> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline long get32(const std::vector<unsigned char>& f, long at)
{
    return static_cast<int32_t>(uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16
                                | uint32_t(f[at + 3]) << 24);
}

inline int get16(const std::vector<unsigned char>& f, long at)
{
    return f[at] | (f[at + 1] << 8);
}

inline void put16(std::vector<unsigned char>& f, long at, int v)
{
    f[at] = static_cast<unsigned char>(v);
    f[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(std::vector<unsigned char>& f, long at, long v)
{
    for (int i = 0; i < 4; ++i)
        f[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

// The values of named fields of every record of a dBASE data file, joined
// in the order given (a field name ends at its first zero byte).
inline std::vector<std::string> dbf_values(const std::string& path, const std::vector<std::string>& fields)
{
    const std::vector<unsigned char> d = read_file(path);
    const long count = get32(d, 4);
    const int header = get16(d, 8), record = get16(d, 10);
    struct Field {
        int offset, length;
    };
    std::vector<Field> picked(fields.size(), Field{-1, 0});
    int offset = 1;
    for (int at = 32; at + 32 <= header && d[at] != 0x0d; at += 32) {
        std::string name(reinterpret_cast<const char*>(&d[at]), 11);
        name = name.substr(0, name.find('\0'));
        const int length = d[at + 16];
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i] == name)
                picked[i] = {offset, length};
        offset += length;
    }
    std::vector<std::string> values;
    for (long r = 0; r < count; ++r) {
        std::string v;
        for (const Field& f : picked) {
            EXPECT_GE(f.offset, 0);
            v.append(reinterpret_cast<const char*>(&d[header + r * record + f.offset]), f.length);
        }
        values.push_back(v);
    }
    return values;
}

// Every entry in key order through top() and skip(1).
inline std::vector<std::pair<std::string, long>> walk(NtxIndex& index)
{
    std::vector<std::pair<std::string, long>> out;
    if (index.top() != 0)
        return out;
    if (index.eof())
        return out;
    do {
        out.emplace_back(std::string(index.key() + 8, index.key_len), index.recno());
    } while (index.skip(1) == 1);
    return out;
}

// Every entry in reverse key order through bottom() and skip(-1).
inline std::vector<std::pair<std::string, long>> walk_back(NtxIndex& index)
{
    std::vector<std::pair<std::string, long>> out;
    if (index.bottom() != 0 || index.eof())
        return out;
    do {
        out.emplace_back(std::string(index.key() + 8, index.key_len), index.recno());
    } while (index.skip(-1) == -1);
    return out;
}

} // namespace ntx_test
