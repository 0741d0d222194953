// Little-endian numbers at any byte offset of a file image: dBASE data and
// index files store their 16- and 32-bit numbers low byte first. These read
// and write them without alignment assumptions, whatever the machine's own
// order; the 64-bit forms carry the bits of a double key (NDX indexes of
// numbers store them low byte first, or, as xBaseJ writes them, high byte
// first: the _be forms). Header-only, standard library only.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace idxkit::le {

inline std::uint16_t u16(const void* at) {
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t u32(const void* at) {
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::int16_t i16(const void* at) {
    return static_cast<std::int16_t>(u16(at));
}
inline std::int32_t i32(const void* at) {
    return static_cast<std::int32_t>(u32(at));
}

inline void put16(void* at, std::uint16_t v) {
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(void* at, std::uint32_t v) {
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

inline std::uint64_t u64(const void* at) {
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return std::uint64_t(u32(p)) | std::uint64_t(u32(p + 4)) << 32;
}

inline void put64(void* at, std::uint64_t v) {
    unsigned char* p = static_cast<unsigned char*>(at);
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

// High byte first. One load and a byte swap on a little-endian machine:
// the index searches read 8-byte key heads this way on every step.
inline std::uint64_t u64_be(const void* at) {
    std::uint64_t v;
    std::memcpy(&v, at, 8);
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(v);
    return v;
}

inline void put64_be(void* at, std::uint64_t v) {
    unsigned char* p = static_cast<unsigned char*>(at);
    for (int i = 7; i >= 0; --i, v >>= 8)
        p[i] = static_cast<unsigned char>(v);
}

}  // namespace idxkit::le
