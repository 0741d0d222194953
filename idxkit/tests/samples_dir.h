// Where the sample files of other programs lie: the directory named when
// the build was configured, or TARVELLO_SAMPLES_DIR in the environment.
// They are read in place; a test that changes one works on a copy.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::filesystem::path samples_root() {
    const char* env = std::getenv("TARVELLO_SAMPLES_DIR");
    return env && *env ? std::filesystem::path(env) : std::filesystem::path(TARVELLO_SAMPLES_DIR);
}

// SUBDIR/NAME inside the samples directory ("ntx", "10kDate.ntx").
inline std::string sample_file(const std::string& subdir, const std::string& name) {
    return (samples_root() / subdir / name).string();
}

inline bool samples_present() {
    return std::filesystem::is_directory(samples_root());
}

// Skips the current test, with one line saying why, when the samples are
// missing. Use at the start of a test body or SetUp().
#define SKIP_WITHOUT_SAMPLES()                                                      \
    do {                                                                            \
        if (!samples_present())                                                     \
            GTEST_SKIP() << "sample files not found at " << samples_root().string() \
                         << " (configure with -DTARVELLO_SAMPLES_DIR=DIR)";         \
    } while (0)
