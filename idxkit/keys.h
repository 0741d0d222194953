// Keys of numbers and dates in the three index formats.
//
// NTX (Clipper, Harbour, Visual Objects): a number's key is its text in
// the field's width and decimals, leading blanks written as zeros. A
// negative number drops its sign (written as a zero too) and every digit d
// becomes the character 0x2C - d (',' for 0 down to '#' for 9), so that keys
// compared byte-wise put negatives first and in numeric order:
//     1012.66 in N(9,2)  "001012.66"
//    -1012.66 in N(9,2)  ",,+,+*.&&"
//
// MDX numeric tags (type N, dBASE IV): 12 bytes of packed decimal.
//   byte 0      0x34 + e, where the value is 0.d1d2d3... x 10^e
//   byte 1      bit 7 the sign (set: negative); bits 2 to 6 the width of
//               the field the number comes from (at most 20; for a number
//               from elsewhere, its significant digits); bits 0 and 1 are 01
//   bytes 2-11  up to 20 digits d1 d2 ..., two per byte, high nibble first,
//               without leading or trailing zeros (100 is 0x37 0x05 0x10);
//               the rest are zero
// Zero has e = 0 and no digits. 10 from an N(10,0) field is 0x36 0x29 0x10.
// Such keys do not sort byte-wise; compare_mdx_numbers orders them by value
// (the width plays no part).
//
// Dates (MDX type D, and NDX files of dBASE III): the Julian day number as
// an 8-byte little-endian double (1 January 2000 is 2451545). A blank date
// is 1.0e100 in MDX (after every date) and 0 in NDX (before every date).
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

#include <cstddef>

namespace idxkit {

// The NTX key of a number stored as text (a DBF field: len bytes, the
// number right-aligned behind blanks) into out (len bytes).
IDXKIT_EXPORT void ntx_number_key(const char* text, std::size_t len, char* out);
// The NTX key of value in a field of len characters with dec decimals (out:
// len bytes). False, with out untouched, when the number does not fit.
IDXKIT_EXPORT bool ntx_number_key(double value, int len, int dec, char* out);
// The number an NTX numeric key holds; false when the bytes are no number.
IDXKIT_EXPORT bool ntx_key_number(const char* key, std::size_t len, double& value);

constexpr std::size_t kMdxNumberKeyLen = 12;
// The MDX key of a number written as decimal text, a field's stored text
// of len bytes (blanks around it, an optional sign, digits with an
// optional point; blank text is 0). False when the text is no number or has
// more than 20 significant digits.
IDXKIT_EXPORT bool mdx_number_key(const char* text, std::size_t len, unsigned char out[kMdxNumberKeyLen]);
// The MDX key of value (15 significant digits).
IDXKIT_EXPORT void mdx_number_key(double value, unsigned char out[kMdxNumberKeyLen]);
// The value of an MDX numeric key.
IDXKIT_EXPORT double mdx_key_number(const unsigned char key[kMdxNumberKeyLen]);
// Orders two MDX numeric keys by value: negative, 0 or positive. The
// length is not used (both keys are 12 bytes); the signature is that of a
// tag's comparison.
IDXKIT_EXPORT int compare_mdx_numbers(const void* a, const void* b, std::size_t length);

constexpr std::size_t kDateKeyLen = 8;
// The day-number key of a date stored as "CCYYMMDD" (8 bytes) into out. A
// blank date gives blank_value (1.0e100 in MDX, 0 in NDX). False, with out
// untouched, when the text is no date.
IDXKIT_EXPORT bool date_key(const char* text, double blank_value, unsigned char out[kDateKeyLen]);
// The double of an 8-byte little-endian key.
IDXKIT_EXPORT double double_key(const unsigned char key[kDateKeyLen]);
// Orders two little-endian double keys by value.
IDXKIT_EXPORT int compare_double_keys(const void* a, const void* b, std::size_t length);

}  // namespace idxkit
