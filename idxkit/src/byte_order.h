// Little-endian numbers inside index file images.
//
// Index files store signed 16- and 32-bit numbers in little-endian order
// at any byte offset; these helpers read and write them without alignment
// assumptions, independent of the machine's own order.
#pragma once

#include <cstdint>

namespace idxkit_detail {

inline long get_long(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

inline short get_short(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return static_cast<int16_t>(uint16_t(p[0] | p[1] << 8));
}

inline unsigned get_ushort(const void* at)
{
    const unsigned char* p = static_cast<const unsigned char*>(at);
    return unsigned(p[0]) | unsigned(p[1]) << 8;
}

inline void put_long(void* at, long value)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    uint32_t v = static_cast<uint32_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline void put_short(void* at, long value)
{
    unsigned char* p = static_cast<unsigned char*>(at);
    uint16_t v = static_cast<uint16_t>(value);
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

} // namespace idxkit_detail
