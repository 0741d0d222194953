// A fixed run of index maintenance and what it must leave behind: batches
// of adds (splitting pages) and removes of runs of neighbouring keys
// (emptying and freeing pages), each batch ended by an unlock, the last by
// the close. The run keeps the model of the entries that the file must hold:
// those of every batch whose unlock (or close) answered 0.
#pragma once

#include "index_under_test.h"

#include <tarvello/test_support/fault_inject.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace faults {

struct Step {
    enum Kind { add, remove, unlock, close } kind;
    Entry entry;
};

inline std::string key_text(long n) {
    char text[32];
    std::snprintf(text, sizeof text, "K%07ld  ", n);
    return std::string(text).substr(0, kKeyLen);
}

// The entries a fresh file starts with: `count` keys in random order.
inline std::vector<Entry> initial_entries(int count) {
    std::vector<Entry> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(key_text(i * 10), i + 1);
    std::shuffle(out.begin(), out.end(), std::mt19937(7));
    return out;
}

// `batches` batches over the initial entries: each adds `adds` new keys
// spread over the tree and removes a run of `removes` neighbouring keys.
inline std::vector<Step> maintenance(int initial, int batches, int adds, int removes, bool close_at_end = true) {
    std::mt19937 rng(11);
    std::set<Entry> present;
    for (const Entry& e : initial_entries(initial))
        present.insert(e);
    long next_record = initial + 1;
    std::vector<Step> steps;
    for (int b = 0; b < batches; ++b) {
        for (int i = 0; i < adds; ++i) {
            Entry e(key_text(static_cast<long>(rng() % (initial * 10)) | 1), next_record++);
            if (!present.insert(e).second) continue;
            steps.push_back({Step::add, e});
        }
        auto it = present.begin();
        std::advance(it, static_cast<long>(rng() % (present.size() - removes)));
        for (int i = 0; i < removes; ++i) {
            steps.push_back({Step::remove, *it});
            it = present.erase(it);
        }
        const bool last = b + 1 == batches;
        steps.push_back({last && close_at_end ? Step::close : Step::unlock, {}});
    }
    return steps;
}

// Makes the file with the initial entries (no fault armed): "" or a fault.
inline std::string make_initial(const Format& f, const std::string& path, int initial) {
    if (f.create(path) != 0) return "create failed";
    auto index = f.open(path, true);
    if (!index->opened()) return "open failed";
    for (const Entry& e : initial_entries(initial))
        if (index->add(e) != 0) return "add failed";
    return index->close() == 0 ? "" : "close failed";
}

// What one run of the steps saw.
struct RunResult {
    Entries acknowledged;  // the entries of the last batch that answered 0
    int batches_acknowledged = 0;
    std::vector<std::string> wrong;  // broken promises, for the test's message
};

// Runs the steps on an open index, starting from `start`. A call that
// meets the fault (the fault fired during it) must answer a failure, and so
// must every change, unlock and close after the first failure.
inline RunResult run_steps(OpenIndex& index, const std::vector<Step>& steps, const Entries& start) {
    RunResult r;
    r.acknowledged = start;
    Entries working = start;
    bool failed = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        const int fired_before = tarvello_fault_fired();
        int result = 0;
        switch (s.kind) {
            case Step::add:
                result = index.add(s.entry);
                break;
            case Step::remove:
                result = index.remove(s.entry);
                break;
            case Step::unlock:
                result = index.unlock();
                break;
            case Step::close:
                result = index.close();
                break;
        }
        const bool met_fault = !fired_before && tarvello_fault_fired();
        if (met_fault && result == 0) r.wrong.push_back("step " + std::to_string(i) + " met the fault and answered 0");
        if (failed && result == 0)
            r.wrong.push_back("step " + std::to_string(i) + " answered 0 after an earlier failure");
        if (result != 0) {
            failed = true;
            continue;
        }
        if (s.kind == Step::add) working.insert(s.entry);
        if (s.kind == Step::remove) working.erase(s.entry);
        if (s.kind == Step::unlock || s.kind == Step::close) {
            r.acknowledged = working;
            ++r.batches_acknowledged;
        }
    }
    return r;
}

}  // namespace faults
