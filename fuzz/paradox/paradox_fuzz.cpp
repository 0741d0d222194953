// Reads any input as a Paradox table the way tabletool copy and admtool
// migrate do: the quick look at its header that names a Paradox file where
// an engine table is expected, then the whole check, every record and
// every value, with the same bytes as its blob file. Nothing may crash,
// read outside a buffer or take long (run with -timeout=1); and every file
// the reader accepts is one that the quick look recognises.
#include <paradox_table.h>

#include <tarvello/platform/engine/paradox_file.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    return std::fclose(f) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string stem = "/tmp/fuzz_paradox_" + std::to_string(getpid());
    if (!write_file(stem + ".DB", data, size) || !write_file(stem + ".MB", data, size)) return 0;
    const bool recognised = !engine::paradox_table_file(stem).empty();
    paradox::Table table;
    std::string why;
    if (table.open_file(stem + ".DB", why)) {
        if (!recognised) std::abort();
        table.password_matches("(k)Wxdicpqb");
        std::vector<std::vector<paradox::Value>> rows;
        table.read_records(rows, {}, why);
        std::vector<bool> skip(table.header().fields.size(), false);
        if (!skip.empty()) skip[0] = true;
        table.read_records(rows, skip, why);
    } else if (why.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}
