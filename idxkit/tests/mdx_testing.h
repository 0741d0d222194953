// Helpers of the MDX tests: a fresh directory per test, copies of the sample
// files, raw byte access to files, and a walk of a tag through the cursor.
#pragma once

#include <gtest/gtest.h>

#include "file_bytes.h"
#include "samples_dir.h"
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

inline std::string samples(const std::string& name) {
    return sample_file("mdx", name);
}

using file_bytes::get32;
using file_bytes::put16;
using file_bytes::put32;
using file_bytes::read_bytes;
using file_bytes::write_bytes;

// (key bytes, record number) of every entry from top() on, through skip(1).
inline std::vector<std::pair<std::string, long>> walk(MdxTag& t, std::size_t limit = 1000000) {
    std::vector<std::pair<std::string, long>> out;
    if (t.top() != 0) return out;
    if (t.eof()) return out;
    do {
        out.emplace_back(std::string(t.key() + 4, static_cast<std::size_t>(t.key_len())), t.recno());
    } while (out.size() < limit && t.skip(1) == 1);
    return out;
}

inline std::string pad(std::string key, int len) {
    key.resize(static_cast<std::size_t>(len), ' ');
    return key;
}

// The checker's verdict, with its text on failure.
inline ::testing::AssertionResult sound(const std::string& path, MdxCheckReport* out = nullptr) {
    MdxCheckReport report;
    const int r = mdx_check(path.c_str(), report);
    if (out) *out = report;
    if (r == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "mdx_check " << r << ": " << report.problem;
}

// A fresh directory per test (TestDir) and writable copies of the samples.
class MdxDir : public TestDir {
protected:
    std::string copy_sample(const std::string& name) const { return copy_writable(samples(name), name); }
};

}  // namespace mdx_testing
