// Little-endian numbers at any byte offset of a file image: dBASE data and
// index files store their 16- and 32-bit numbers low byte first. These read
// and write them without alignment assumptions, whatever the machine's own
// order. Header-only, standard library only.
#pragma once

#include <cstdint>

namespace idxkit::le {

inline std::uint16_t u16(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t u32(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline std::int16_t i16(const void* at) { return static_cast<std::int16_t>(u16(at)); }
inline std::int32_t i32(const void* at) { return static_cast<std::int32_t>(u32(at)); }

inline void put16(void* at, std::uint16_t v)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(void* at, std::uint32_t v)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

}  // namespace idxkit::le
