// Number and date keys of the three index formats (see keys.h).
#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/little_endian.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace idxkit {

namespace {

// A complemented digit of a negative NTX key: 0x2C - d.
constexpr char kNtxComplement = 0x2C;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The complements run from 0x23 for 9 up to 0x2C for 0, a range that holds neither blank, '-', '.'
// nor a plain digit, so a character of a stored key shows by itself whether it is complemented.
bool is_complemented_digit(char c) {
    return c <= kNtxComplement && c >= kNtxComplement - 9;
}

// A decimal number as its significant digits (no leading or trailing
// zeros) and exponent e: value = 0.digits x 10^e.
struct Decimal {
    // parse_decimal sets only what it finds, so it expects a Decimal in this default state; empty
    // digits stand for zero.
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Parses blanks, an optional sign, digits with an optional point, blanks.
bool parse_decimal(const char* text, std::size_t len, Decimal& out) {
    // "0.0050" gives the digits 00050 with the point after 1 of them; the first nonzero digit is
    // at 3, so the result is digits "5" and exponent 1 - 3 = -2. "120" gives "12" and exponent 3.
    std::size_t i = 0;
    while (i < len && text[i] == ' ')
        ++i;
    if (i < len && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
    std::string all;  // every digit, in order
    int point = -1;   // digits before the point
    bool any = false;
    for (; i < len; ++i) {
        if (is_digit(text[i])) {
            all += text[i];
            any = true;
        } else if (text[i] == '.' && point < 0) {
            point = static_cast<int>(all.size());
        } else {
            // A second point or any other character ends the digits here, and the check against
            // len below then refuses the text.
            break;
        }
    }
    while (i < len && (text[i] == ' ' || text[i] == '\0'))
        ++i;
    if (i != len) return false;
    // Text of blanks alone passes as zero, while a lone '-' or '.' is refused.
    if (!any && (out.negative || point >= 0)) return false;
    if (point < 0) point = static_cast<int>(all.size());
    std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos) {
        out = Decimal();  // zero, whatever its sign
        return true;
    }
    std::size_t last = all.find_last_not_of('0');
    out.digits = all.substr(first, last - first + 1);
    out.exponent = point - static_cast<int>(first);
    return true;
}

// The key of d, with `width` in byte 1.
void put_mdx(const Decimal& d, std::size_t width, unsigned char out[kMdxNumberKeyLen]) {
    // Digits are packed two to a byte, the high half first, and rely on the zeroed key for the
    // unused halves. 12.5 with width 4 becomes 0x36 (0x34 + 2), 0x11 (4 << 2 | 1), 0x12, 0x50 and
    // zeros. The callers keep the digits to 20 and the exponent within what byte 0 can hold.
    std::memset(out, 0, kMdxNumberKeyLen);
    out[0] = static_cast<unsigned char>(0x34 + (d.digits.empty() ? 0 : d.exponent));
    out[1] = static_cast<unsigned char>((std::min<std::size_t>(width, 20) << 2) | 0x01 | (d.negative ? 0x80 : 0));
    for (std::size_t i = 0; i < d.digits.size(); ++i) {
        const unsigned v = static_cast<unsigned>(d.digits[i] - '0');
        out[2 + i / 2] |= static_cast<unsigned char>(i % 2 ? v : v << 4);
    }
}

// -1 negative, 0 zero, 1 positive.
int mdx_sign(const unsigned char* k) {
    // Zero is told by its digit bytes alone, so a sign bit on a zero key does not count.
    bool zero = true;
    for (std::size_t i = 2; i < kMdxNumberKeyLen && zero; ++i)
        zero = k[i] == 0;
    if (zero) return 0;
    return (k[1] & 0x80) ? -1 : 1;
}

}  // namespace

// Leading blanks and the sign become '0' first, so that a negative number has them complemented
// with its digits: "  -1.50" becomes ",,,+.',". Complements lie below '0' and fall as the digit
// rises, so bytewise order puts negative keys before positive ones and larger magnitudes first
// among them.
void ntx_number_key(const char* text, std::size_t len, char* out) {
    std::memcpy(out, text, len);
    std::size_t i = 0;
    for (; i < len && out[i] == ' '; ++i)
        out[i] = '0';
    if (i == len || out[i] != '-') return;
    out[i] = '0';
    for (std::size_t j = 0; j < len; ++j)
        if (is_digit(out[j])) out[j] = static_cast<char>(kNtxComplement - (out[j] - '0'));
}

bool ntx_number_key(double value, int len, int dec, char* out) {
    if (len < 1 || dec < 0 || !std::isfinite(value)) return false;
    if (value == 0) value = 0;  // no "-0.00"
    std::string text(static_cast<std::size_t>(len) + 64, '\0');
    const int n = std::snprintf(text.data(), text.size(), "%*.*f", len, dec, value);
    // The field width pads to at least len characters, so what passes here is exactly len long; a
    // number that needs more room is refused.
    if (n < 0 || n > len) return false;
    // A value that rounds to zero keeps no sign either.
    const std::size_t minus = text.find('-');
    if (minus != std::string::npos && text.find_first_of("123456789") == std::string::npos) text[minus] = ' ';
    ntx_number_key(text.data(), static_cast<std::size_t>(len), out);
    return true;
}

bool ntx_key_number(const char* key, std::size_t len, double& value) {
    std::string text(key, len);
    bool negative = false;
    for (char& c : text)
        if (is_complemented_digit(c)) {
            // One complemented digit is enough to make the whole key negative. A literal '-' is
            // refused below, since ntx_number_key replaces it.
            c = static_cast<char>('0' + (kNtxComplement - c));
            negative = true;
        }
    Decimal d;
    if (!parse_decimal(text.data(), text.size(), d) || d.negative) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (negative) value = -value;
    return true;
}

bool mdx_number_key(const char* text, std::size_t len, unsigned char out[kMdxNumberKeyLen]) {
    Decimal d;
    // The exponent bounds, -52 to 203, keep 0x34 + exponent within the single byte 0.
    if (!parse_decimal(text, len, d) || d.digits.size() > 20 || d.exponent < -0x34 || d.exponent > 0xff - 0x34)
        return false;
    put_mdx(d, len, out);
    return true;
}

// Keeps 15 significant digits. Values that are not finite, or whose exponent does not fit byte 0,
// get the key of zero, as there is no result to report them by.
void mdx_number_key(double value, unsigned char out[kMdxNumberKeyLen]) {
    Decimal d;
    if (std::isfinite(value) && value != 0) {
        char text[40];
        std::snprintf(text, sizeof text, "%.14e", value);  // -d.ddddddddddddddde+XX
        const char* p = text;
        d.negative = *p == '-';
        if (d.negative) ++p;
        for (; *p && *p != 'e'; ++p)
            if (is_digit(*p)) d.digits += *p;
        // The printed form has one digit before its point, Decimal none, hence the 1 added: 12.5
        // prints as 1.25...e+01 and gets exponent 2.
        d.exponent = std::atoi(p + 1) + 1;
        d.digits.erase(d.digits.find_last_not_of('0') + 1);
        if (d.exponent < -0x34 || d.exponent > 0xff - 0x34) d = Decimal();
    }
    // The width here is the count of digits, not a text length, so byte 1 can differ from the key
    // made from text of the same number; compare_mdx_numbers reads only the sign from it.
    put_mdx(d, d.digits.size(), out);
}

double mdx_key_number(const unsigned char key[kMdxNumberKeyLen]) {
    const int sign = mdx_sign(key);
    if (sign == 0) return 0;
    double value = 0;
    // Going from the last digit to the first, each step divides by ten, which leaves the fraction
    // 0.digits: 1, 2, 5 give 0.125, and byte 0 = 0x36 scales that to 12.5.
    for (int i = 19; i >= 0; --i) {
        const unsigned byte = key[2 + i / 2];
        value = (value + ((i % 2) ? byte & 0x0f : byte >> 4)) / 10;
    }
    return sign * value * std::pow(10.0, static_cast<int>(key[0]) - 0x34);
}

int compare_mdx_numbers(const void* a, const void* b, std::size_t) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    const int sx = mdx_sign(x), sy = mdx_sign(y);
    if (sx != sy) return sx < sy ? -1 : 1;
    if (sx == 0) return 0;
    // Same sign: the greater exponent, then the greater digits, is the
    // greater magnitude (digits stand left-aligned, so bytes compare).
    int magnitude = static_cast<int>(x[0]) - static_cast<int>(y[0]);
    if (magnitude == 0) magnitude = std::memcmp(x + 2, y + 2, kMdxNumberKeyLen - 2);
    if (magnitude == 0) return 0;
    // For negative keys the order of magnitudes is reversed: -5 against -3 has the greater
    // magnitude and so answers -1.
    return (magnitude < 0) == (sx > 0) ? -1 : 1;
}

// Reads kDateKeyLen characters of text, without looking for an end. A negative day number returns
// false with out untouched; day 0 is stored as blank_value.
bool date_key(const char* text, double blank_value, unsigned char out[kDateKeyLen]) {
    Date date;
    date.assign(StrSpan(text, static_cast<unsigned>(kDateKeyLen)));
    const long day = date.julian_day();
    if (day < 0) return false;
    const double value = day == 0 ? blank_value : static_cast<double>(day);
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    le::put64(out, bits);
    return true;
}

double double_key(const unsigned char key[kDateKeyLen]) {
    const std::uint64_t bits = le::u64(key);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The keys are decoded before comparing, because the bytes of a little-endian double do not sort
// in numeric order.
int compare_double_keys(const void* a, const void* b, std::size_t) {
    const double x = double_key(static_cast<const unsigned char*>(a));
    const double y = double_key(static_cast<const unsigned char*>(b));
    return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace idxkit
