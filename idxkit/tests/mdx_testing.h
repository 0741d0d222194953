// Helpers of the MDX tests: a fresh directory per test, copies of the sample
// files, raw byte access to files, and a walk of a tag through the cursor.
#pragma once

#include <gtest/gtest.h>

#include "test_dir.h"

#include <tarvello/idxkit/mdx.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace mdx_testing {

inline std::string samples(const std::string& name)
{
    return std::string(TARVELLO_SAMPLES_DIR) + "/mdx/" + name;
}

inline std::vector<unsigned char> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline long get32(const std::vector<unsigned char>& b, std::size_t at)
{
    return static_cast<std::int32_t>(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                                     std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}

inline void put32(std::vector<unsigned char>& b, std::size_t at, long v)
{
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(static_cast<std::uint32_t>(v) >> (8 * i));
}

inline void put16(std::vector<unsigned char>& b, std::size_t at, int v)
{
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

// (key bytes, record number) of every entry from top() on, through skip(1).
inline std::vector<std::pair<std::string, long>> walk(MdxTag& t, std::size_t limit = 1000000)
{
    std::vector<std::pair<std::string, long>> out;
    if (t.top() != 0)
        return out;
    if (t.eof())
        return out;
    do {
        out.emplace_back(std::string(t.key() + 4, static_cast<std::size_t>(t.key_len())), t.recno());
    } while (out.size() < limit && t.skip(1) == 1);
    return out;
}

inline std::string pad(std::string key, int len)
{
    key.resize(static_cast<std::size_t>(len), ' ');
    return key;
}

// The checker's verdict, with its text on failure.
inline ::testing::AssertionResult sound(const std::string& path, MdxCheckReport* out = nullptr)
{
    MdxCheckReport report;
    const int r = mdx_check(path.c_str(), report);
    if (out)
        *out = report;
    if (r == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mdx_check " << r << ": " << report.problem;
}

// A fresh directory per test (TestDir) and writable copies of the samples.
class MdxDir : public TestDir {
protected:
    std::string copy_sample(const std::string& name) const
    {
        std::filesystem::copy_file(samples(name), at(name));
        std::filesystem::permissions(at(name), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
        return at(name);
    }
};

} // namespace mdx_testing
