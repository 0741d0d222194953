// Where the sample files of other programs lie: the directory named when
// the build was configured (TARVELLO_SAMPLES_DIR, a definition that every
// test program gets), or TARVELLO_SAMPLES_DIR in the environment. They are
// read in place; a test that changes one works on a copy.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

inline std::filesystem::path samples_root() {
    const char* env = std::getenv("TARVELLO_SAMPLES_DIR");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path(TARVELLO_SAMPLES_DIR);
}

// True when the directory exists and holds anything: a missing and an
// empty directory both mean that the samples are not there.
inline bool samples_present() {
    std::error_code ec;
    return std::filesystem::is_directory(samples_root(), ec) &&
           std::filesystem::directory_iterator(samples_root(), ec) != std::filesystem::directory_iterator();
}

}  // namespace test_support

// Skips the current test, with one line saying why, when the samples are
// missing or their directory is empty. Use at the start of a test body or
// SetUp().
#define TARVELLO_SKIP_WITHOUT_SAMPLES()                                                             \
    do {                                                                                            \
        if (!::test_support::samples_present())                                                     \
            GTEST_SKIP() << "sample files not found at " << ::test_support::samples_root().string() \
                         << " (configure with -DTARVELLO_SAMPLES_DIR=DIR)";                         \
    } while (0)
