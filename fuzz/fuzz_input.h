// The first step of every index fuzz target: the input becomes a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the fuzzer's input as the whole file at path: false when the file
// cannot be made (the target then skips the input).
inline bool write_input(const char* path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}
