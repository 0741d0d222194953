// Little-endian numbers of Paradox headers and block heads, and the
// big-endian, sign-flipped numbers of its records. Callers check the range.
#pragma once

#include <cstdint>
#include <cstring>

namespace paradox::bytes {

inline std::uint32_t u8(const unsigned char* p) {
    return p[0];
}
inline std::uint32_t u16(const unsigned char* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8;
}
inline std::int32_t s16(const unsigned char* p) {
    return static_cast<std::int16_t>(u16(p));
}
inline std::uint32_t u32(const unsigned char* p) {
    return u16(p) | u16(p + 2) << 16;
}

inline std::uint64_t be(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | p[i];
    return v;
}

inline bool all_zero(const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// An n-byte integer of a record (n = 2 or 4): the top bit is set for
// values >= 0.
inline std::int64_t record_integer(const unsigned char* p, int n) {
    std::uint64_t v = be(p, n) ^ (std::uint64_t{1} << (8 * n - 1));
    std::uint64_t sign = std::uint64_t{1} << (8 * n - 1);
    return static_cast<std::int64_t>((v ^ sign) - sign);
}

// An 8-byte double of a record: the sign bit is set for values >= 0, every
// bit is inverted for negative values.
inline double record_double(const unsigned char* p) {
    std::uint64_t v = be(p, 8);
    v = (v & (std::uint64_t{1} << 63)) ? v ^ (std::uint64_t{1} << 63) : ~v;
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

}  // namespace paradox::bytes
