// Reads a 64 MiB file through FileSeqRead in pieces of 512 bytes and, in
// the same run, with one read() loop of 64 KiB pieces, and prints the ratio
// of their throughputs (FileSeqRead / read loop, from the medians of interleaved
// repetitions; the goal is at least 0.8).
#include <tarvello/idxkit/seq.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr long kFileSize = 64L << 20;
std::string file_path;

void make_file() {
    std::string pattern = (std::filesystem::temp_directory_path() / "idxkit-io-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        std::perror("mkstemp");
        std::exit(1);
    }
    std::vector<char> block(1 << 16);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<char>(i * 31 + 7);
    for (long done = 0; done < kFileSize; done += static_cast<long>(block.size())) {
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
            std::perror("write");
            std::exit(1);
        }
    }
    ::close(fd);
    file_path = pattern;
}

void BM_FileSeqRead512(benchmark::State& state) {
    File file;
    file.assign(file_path.c_str());
    if (file.open() != 0) {
        state.SkipWithError("open failed");
        return;
    }
    DBString buffer;
    buffer.set_len(63 * 1024);  // the largest multiple of 1024 a Str can hold
    char raw[512];
    StrMax piece(raw, sizeof raw);
    long total = 0;
    for (auto _ : state) {
        FileSeqRead reader;
        reader.init(file, 0, buffer);
        unsigned checksum = 0;
        for (;;) {
            unsigned count = sizeof raw;
            if (reader.read(piece, &count) != 0 || count == 0) break;
            checksum += static_cast<unsigned char>(raw[count - 1]);
            total += count;
        }
        benchmark::DoNotOptimize(checksum);
    }
    file.close();
    state.SetBytesProcessed(total);
}

void BM_ReadLoop64K(benchmark::State& state) {
    int fd = ::open(file_path.c_str(), O_RDONLY);
    if (fd < 0) {
        state.SkipWithError("open failed");
        return;
    }
    std::vector<char> buf(64 * 1024);
    long total = 0;
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        unsigned checksum = 0;
        for (;;) {
            ssize_t got = ::read(fd, buf.data(), buf.size());
            if (got <= 0) break;
            checksum += static_cast<unsigned char>(buf[static_cast<size_t>(got) - 1]);
            total += got;
        }
        benchmark::DoNotOptimize(checksum);
    }
    ::close(fd);
    state.SetBytesProcessed(total);
}

// Repeated and interleaved, so that a busy machine weighs on both alike;
// the ratio uses the medians.
BENCHMARK(BM_ReadLoop64K)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FileSeqRead512)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps the time per iteration of each benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    make_file();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::filesystem::remove(file_path);
    auto seq = reporter.seconds.find("BM_FileSeqRead512");
    auto loop = reporter.seconds.find("BM_ReadLoop64K");
    if (seq != reporter.seconds.end() && loop != reporter.seconds.end() && seq->second > 0) {
        double ratio = loop->second / seq->second;
        std::printf("throughput ratio FileSeqRead(512) / read loop(64 KiB): %.3f (goal >= 0.8)\n", ratio);
    }
    benchmark::Shutdown();
    return 0;
}
