// Shared data of the index benchmarks: the random keys, a scratch
// directory, and the table of ratios printed after the run.
//
// Every format file defines its benchmarks with the names
// "<format>/build", "<format>/seek" and "<format>/walk"; main.cpp prints
// each against "sqlite/<same>" (and build also against "sort/build").
#pragma once

#include <string>
#include <vector>

namespace bench_keys {

constexpr int key_len = 10;

// The keys in random order (all distinct), record number = position + 1.
const std::vector<std::string>& keys();
// The same keys in another random order, for lookups.
const std::vector<std::string>& probe_order();
// A directory for this run's files, removed at exit.
const std::string& scratch_dir();

}  // namespace bench_keys
