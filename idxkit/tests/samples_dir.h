// The sample files of other programs, as the index tests name them.
#pragma once

#include <tarvello/test_support/samples.h>

#include <string>

using test_support::samples_present;
using test_support::samples_root;

// SUBDIR/NAME inside the samples directory ("ntx", "10kDate.ntx").
inline std::string sample_file(const std::string& subdir, const std::string& name) {
    return (samples_root() / subdir / name).string();
}

#define SKIP_WITHOUT_SAMPLES() TARVELLO_SKIP_WITHOUT_SAMPLES()
