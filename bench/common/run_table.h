// A console reporter that also keeps, for every benchmark by its function
// name (or its full run name), the time per iteration and the items per
// second: the median of the repetitions when there are several
// (--benchmark_repetitions=N), else the one run. The benchmarks print their
// ratios to the peer from it at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class RunTable : public benchmark::ConsoleReporter {
public:
    enum class Key { kFunctionName, kRunName };
    explicit RunTable(Key key = Key::kFunctionName) : key_(key) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (!median && r.run_type != Run::RT_Iteration) continue;
            const std::string name = key_ == Key::kRunName ? r.run_name.str() : r.run_name.function_name;
            Entry& e = (median ? medians_ : runs_)[name];
            e.seconds = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto items = r.counters.find("items_per_second");
            e.rate = items != r.counters.end() ? double(items->second) : 0;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds per iteration; 0 when the benchmark did not run.
    double time(const std::string& name) const { return find(name).seconds; }
    // Items per second; 0 when the benchmark did not run or counts none.
    double rate(const std::string& name) const { return find(name).rate; }

private:
    struct Entry {
        double seconds = 0;
        double rate = 0;
    };
    Entry find(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end()) return m->second;
        if (auto r = runs_.find(name); r != runs_.end()) return r->second;
        return {};
    }
    Key key_;
    std::map<std::string, Entry> medians_, runs_;
};

}  // namespace bench
