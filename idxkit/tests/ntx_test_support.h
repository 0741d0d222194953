// Helpers of the NTX and group file tests: a fresh directory per test with
// copies of the samples, raw byte access to files, and full walks of an index.
#pragma once

#include "file_bytes.h"
#include "samples_dir.h"
#include "test_dir.h"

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

inline std::string samples(const std::string& name) {
    return sample_file("ntx", name);
}

// A fresh directory per test (TestDir) and writable copies of the samples.
class NtxDir : public TestDir {
protected:
    std::string copy_sample(const std::string& name) const { return copy_writable(samples(name), name); }
};

// NtxDir for a parameterised test.
template <class Param>
class NtxDirWithParam : public NtxDir, public ::testing::WithParamInterface<Param> {};

using file_bytes::dbf_values;
using file_bytes::get16;
using file_bytes::get32;
using file_bytes::put16;
using file_bytes::put32;
using file_bytes::read_bytes;
using file_bytes::write_bytes;

// Every entry in key order through top() and skip(1).
inline std::vector<std::pair<std::string, long>> walk(NtxIndex& index) {
    std::vector<std::pair<std::string, long>> out;
    if (index.top() != 0) return out;
    if (index.eof()) return out;
    do {
        out.emplace_back(std::string(index.key() + 8, index.key_len), index.recno());
    } while (index.skip(1) == 1);
    return out;
}

// Every entry in reverse key order through bottom() and skip(-1).
inline std::vector<std::pair<std::string, long>> walk_back(NtxIndex& index) {
    std::vector<std::pair<std::string, long>> out;
    if (index.bottom() != 0 || index.eof()) return out;
    do {
        out.emplace_back(std::string(index.key() + 8, index.key_len), index.recno());
    } while (index.skip(-1) == -1);
    return out;
}

}  // namespace ntx_test
