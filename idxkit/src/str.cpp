// The editing, comparison and conversion operations of Str, written once in
// terms of its virtual operations, and the storage classes of the family.
#include <tarvello/idxkit/str.h>

#include "str_fit.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Writes the courtesy zero byte after the text when there is room for it.
void terminate_at(Str& s, unsigned cur) {
    // The guard protects views: a StrSpan reports len_max() equal to len(), so no zero lands on
    // the character that follows the view inside a larger string.
    if (s.len_max() > cur) s.ptr()[cur] = 0;
}

// A source whose bytes lie in this string's storage would be moved or
// released under our feet by a length change or a shift; such a source is
// copied aside first.
class SourceCopy {
public:
    SourceCopy(const Str& target, const Str& source) {
        const char* src = source.ptr();
        n_ = source.len();
        src_ = src;
        const char* begin = target.ptr();
        // Capacity counts as well as text, because a source may lie behind the current end, and a
        // DBString that grows releases its whole buffer. Adding a string to itself is the plain
        // case: both ranges start at the same address, so the bytes are copied.
        unsigned span = target.len_max() > target.len() ? target.len_max() : target.len();
        if (src && begin && n_ > 0 && src < begin + span && begin < src + n_) {
            copy_.assign(src, src + n_);
            src_ = copy_.data();
        }
    }
    const char* data() const { return src_; }
    unsigned size() const { return n_; }

private:
    const char* src_;
    unsigned n_;
    // Filled on overlap, with src_ then pointing into it. Copying a SourceCopy would leave the new
    // src_ pointing into the old object's vector.
    std::vector<char> copy_;
};

// A fixed ASCII test, the blank and codes 9 to 13, so the conversions do not depend on the locale.
bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// Copies at most limit bytes of s into buf and terminates it; gives the
// number copied.
unsigned copy_prefix(const Str& s, char* buf, unsigned limit) {
    // A null ptr() counts as empty text. buf must hold limit + 1 bytes because of the zero, which
    // is why the callers pass 127 for 128 bytes and 49 for 50.
    const char* p = s.ptr();
    unsigned n = p ? s.len() : 0;
    if (n > limit) n = limit;
    if (n) std::memcpy(buf, p, n);
    buf[n] = 0;
    return n;
}

// The start of a number in the text of s, as both conversions read it: at
// most `room` bytes copied into buf (length n), leading white space
// skipped, an optional sign taken; at is the first byte behind them.
struct NumberStart {
    unsigned n;
    unsigned at;
    bool negative;
};

// For " -12x" this gives n = 5, at = 2 and negative true. One sign is taken: in "--5" at stops on
// the second sign, where both conversions find no digit and give 0.
NumberStart number_start(const Str& s, char* buf, unsigned room) {
    NumberStart r{copy_prefix(s, buf, room), 0, false};
    while (r.at < r.n && is_space(static_cast<unsigned char>(buf[r.at])))
        ++r.at;
    if (r.at < r.n && (buf[r.at] == '+' || buf[r.at] == '-')) {
        r.negative = buf[r.at] == '-';
        ++r.at;
    }
    return r;
}

}  // namespace

// ---------------------------------------------------------------- virtuals

Str::operator long() const {
    char buf[128];
    const NumberStart start = number_start(*this, buf, 127);
    const unsigned n = start.n;
    const bool negative = start.negative;
    unsigned i = start.at;
    // Accumulate as a negative number so that LONG_MIN is reachable.
    long value = 0;
    for (; i < n && is_digit(static_cast<unsigned char>(buf[i])); ++i) {
        int digit = buf[i] - '0';
        // Tested before the multiplication, since signed overflow is undefined. Division truncates
        // towards zero, so the test is exact: value passes just when value * 10 - digit is still
        // at least LONG_MIN.
        if (value < (LONG_MIN + digit) / 10) {
            value = LONG_MIN;
            while (i < n && is_digit(static_cast<unsigned char>(buf[i])))
                ++i;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return value;
    // LONG_MIN has no positive counterpart, so negating it would overflow; it becomes LONG_MAX,
    // the saturated positive result.
    return value == LONG_MIN ? LONG_MAX : -value;
}

void Str::changed() {}

int Str::decimals() const {
    return 0;
}

// The bytes are counted anew on each call, so a zero written into such a text shortens it at once.
// Callers keep the result in a local and ask again after a length change.
unsigned Str::len() const {
    const char* p = ptr();
    if (!p) return 0;
    return static_cast<unsigned>(strnlen(p, max_length));
}

unsigned Str::len_max() const {
    return len();
}

int Str::null_terminated() const {
    return 0;
}

int Str::set_len(unsigned) {
    return -1;
}

int Str::set_max(unsigned) {
    return -1;
}

// -------------------------------------------------------------- operations

int Str::assign(const Str& source) {
    changed();
    // This must come before the length change: growing can free the buffer that source points
    // into, and the blank fill below would overwrite an overlapping source.
    SourceCopy src(*this, source);
    unsigned n = src.size();
    int result = idxkit_detail::set_len_fit(*this, n);
    unsigned cur = len();
    char* p = ptr();
    // The length is still above n just when the string refused to shrink. A StrSpan of 5 given
    // "ab" becomes "ab" and three blanks; given "abcdefg" it takes the other branch and holds
    // "abcde". Both return -1.
    if (cur > n) {
        std::memset(p, ' ', cur);
        if (n) std::memmove(p, src.data(), n);
    } else if (cur) {
        std::memmove(p, src.data(), cur);
    }
    terminate_at(*this, cur);
    return result;
}

int Str::assign(const char* text) {
    return assign(StrText(text ? text : ""));
}

void Str::assign_long(long value, int zero_fill) {
    changed();
    unsigned w = len();
    if (w == 0) return;
    char* p = ptr();
    // Negating in unsigned arithmetic keeps LONG_MIN correct, where -value would overflow.
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    for (unsigned i = w; i-- > 0;) {
        p[i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    bool overflow = magnitude != 0;
    if (!overflow && !zero_fill) {
        // Stops before the last column, so the value 0 still shows one digit.
        for (unsigned i = 0; i + 1 < w && p[i] == '0'; ++i)
            p[i] = ' ';
    }
    if (!overflow && value < 0) {
        // The sign needs a blank in front of the digits. In width 5, -45 goes from "00045" to "
        // 45" to "  -45"; in width 2 no blank is left and the field becomes "**".
        if (p[0] != ' ') {
            overflow = true;
        } else {
            unsigned first_digit = 0;
            while (first_digit < w && p[first_digit] == ' ')
                ++first_digit;
            p[first_digit - 1] = '-';
        }
    }
    if (overflow) std::memset(p, '*', w);
    terminate_at(*this, w);
}

void Str::assign_double(double value, int decimals_wanted) {
    changed();
    int w = static_cast<int>(len());
    if (w == 0) return;
    if (decimals_wanted < 0) decimals_wanted = decimals();
    char* p = ptr();
    // The zero fill supplies digits that are not copied later: the 0 before the point and the
    // zeros right behind it.
    std::memset(p, '0', static_cast<size_t>(w));

    int d = 0;
    // i is the column of the decimal point, or w when there is none, and so the number of columns
    // for the integer part. Width 6 with 2 decimals gives i = 3.
    int i = w;
    if (decimals_wanted > 0) {
        d = decimals_wanted;
        if (d > 15) d = 15;
        if (d > w - 1) d = w - 1;
        i = w - d - 1;
        p[i] = '.';
    }

    // The digits rounded to d decimals, without leading zeros, with the
    // position dp of the decimal point relative to the first digit.
    bool negative = value < 0;
    // Large enough for any finite double: 309 integer digits, the point and at most 15 decimals
    // make 325 characters.
    char text[400];
    int tn = std::isfinite(value) ? std::snprintf(text, sizeof text, "%.*f", d, std::fabs(value)) : -1;
    char digits[400];
    int nd = 0;
    int dp = 0;
    bool overflow = tn < 0 || tn >= static_cast<int>(sizeof text);
    if (!overflow) {
        const char* dot = std::strchr(text, '.');
        int int_len = dot ? static_cast<int>(dot - text) : tn;
        const char* frac = dot ? dot + 1 : "";
        if (!(int_len == 1 && text[0] == '0')) {
            std::memcpy(digits, text, static_cast<size_t>(int_len));
            nd = int_len;
            dp = int_len;
            for (const char* f = frac; *f; ++f)
                digits[nd++] = *f;
        } else {
            const char* f = frac;
            while (*f == '0')
                ++f;
            if (*f) {
                // Zeros behind the point are counted instead of stored: "0.05" gives dp = -1 and
                // the single digit 5.
                dp = -static_cast<int>(f - frac);
                for (; *f; ++f)
                    digits[nd++] = *f;
            }
        }
    }

    // s is the column for the sign: just left of the first digit, or left of the 0 before the
    // point. With i = 1 the sign replaces that 0, so -0.5 in width 4 with 2 decimals reads "-.50".
    int s = dp > 0 ? i - dp - 1 : (i == 1 ? 0 : i - 2);
    // Must be decided before the copying below, which would write in front of p if dp were greater
    // than i. -12.5 in width 6 with 2 decimals has dp = 2 and s = 0 and just fits as "-12.50"; in
    // width 5, s is -1 and the field fills with "*".
    if (overflow || dp > i || i < 0 || (negative && s < 0)) {
        std::memset(p, '*', static_cast<size_t>(w));
        terminate_at(*this, static_cast<unsigned>(w));
        return;
    }
    int next_digit = 0;
    if (dp > 0) {
        for (int k = 0; k < i - dp; ++k)
            p[k] = ' ';
        for (int k = 0; k < dp; ++k)
            p[i - dp + k] = digits[next_digit++];
    } else {
        for (int k = 0; k <= i - 2; ++k)
            p[k] = ' ';
    }
    if (negative && s < w) p[s] = '-';
    if (d > 0) {
        // A negative dp skips the zeros already in place: 0.05 in width 5 with 2 decimals has i =
        // 2, so the 5 goes to column 4 and gives " 0.05".
        int pos = i + 1 + (dp < 0 ? -dp : 0);
        for (; pos < w && next_digit < nd; ++pos)
            p[pos] = digits[next_digit++];
    }
    terminate_at(*this, static_cast<unsigned>(w));
}

int Str::add(const Str& source) {
    return insert(source, len());
}

int Str::insert(const Str& source, unsigned position) {
    changed();
    SourceCopy src(*this, source);
    unsigned old = len();
    unsigned n = src.size();
    if (position > old) position = old;
    int result = old + n > max_length ? -1 : idxkit_detail::set_len_fit(*this, old + n);
    unsigned cur = len();
    char* p = ptr();
    if (position > cur) position = cur;
    if (result == 0) {
        if (old > position) std::memmove(p + position + n, p + position, old - position);
    } else {
        // The inserted bytes have priority over the old tail. With capacity 8, inserting "XYZ" at
        // 2 into "abcdef" reaches length 8, keeps n = 3 and moves 3 of the 4 tail bytes:
        // "abXYZcde".
        if (n > cur - position) n = cur - position;
        long keep = static_cast<long>(cur) - position - n;
        unsigned tail = old > position ? old - position : 0;
        if (keep > 0) {
            unsigned move = static_cast<unsigned>(keep) < tail ? static_cast<unsigned>(keep) : tail;
            std::memmove(p + position + n, p + position, move);
        }
    }
    if (n) std::memmove(p + position, src.data(), n);
    terminate_at(*this, cur);
    return result;
}

int Str::replace(const Str& source, unsigned position) {
    changed();
    SourceCopy src(*this, source);
    unsigned cur = len();
    unsigned n = src.size();
    if (position > cur) position = cur;
    int result = 0;
    if (position + n > max_length) {
        result = -1;
    } else if (position + n > cur) {
        result = idxkit_detail::set_len_fit(*this, position + n);
        cur = len();
    }
    if (position > cur) position = cur;
    // After a refusal the overwrite is cut at the end: "XY" at position 5 of a six-byte buffer
    // holding "abcdef" gives "abcdeX" and -1.
    if (result < 0 || position + n > cur) n = cur - position;
    if (n) std::memmove(ptr() + position, src.data(), n);
    terminate_at(*this, cur);
    return result;
}

unsigned Str::search(const Str& pattern) const {
    unsigned m = pattern.len();
    if (m == 0) return 0;
    unsigned n = len();
    if (m > n) return not_found;
    const char* s = ptr();
    const char* t = pattern.ptr();
    for (unsigned i = 0; i + m <= n; ++i) {
        if (s[i] == t[0] && std::memcmp(s + i, t, m) == 0) return i;
    }
    // 65535 cannot be a real position: the pattern has at least one byte and the text at most
    // 65535, so the last possible match starts at 65534.
    return not_found;
}

StrSpan Str::substr(unsigned position, unsigned count) const {
    unsigned n = len();
    if (position > n) position = n;
    // Comparing with the remaining length avoids position + count, which could wrap for a huge
    // count.
    if (count > n - position) count = n - position;
    char* p = ptr();
    return StrSpan(p ? p + position : p, count);
}

void Str::set(int character) {
    changed();
    unsigned n = len();
    if (n) std::memset(ptr(), character, n);
    terminate_at(*this, n);
}

int Str::trim() {
    changed();
    unsigned n = len();
    char* p = ptr();
    // The zeros matter for a StrText, whose length is counted: they shorten it although the
    // set_len() below still returns -1.
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0))
        p[--n] = 0;
    return set_len(n);
}

namespace {

// Moves the bytes from first to last (ASCII letters of one case) to the
// other case.
void change_case(Str& s, char first, char last) {
    s.changed();
    unsigned n = s.len();
    char* p = s.ptr();
    const int shift = 'a' - 'A';
    for (unsigned i = 0; i < n; ++i) {
        if (p[i] >= first && p[i] <= last) p[i] = static_cast<char>(first == 'a' ? p[i] - shift : p[i] + shift);
    }
}

}  // namespace

void Str::upper() {
    change_case(*this, 'a', 'z');
}

void Str::lower() {
    change_case(*this, 'A', 'Z');
}

int Str::null_ensure() {
    if (null_terminated()) return 0;
    changed();
    unsigned n = len();
    if (len_max() > n) {
        ptr()[n] = 0;
        return 0;
    }
    if (n < max_length) {
        // The result is ignored because the len_max() test that follows decides. A DBString
        // holding 15 characters in 16 bytes moves to 32 bytes here.
        set_max(n + 1);
        if (len_max() > n) {
            ptr()[n] = 0;
            return 0;
        }
    }
    // The length stays n, so the zero becomes part of the text: a StrSpan over "abc" ends up as
    // "ab" and a zero byte.
    if (n > 0) ptr()[n - 1] = 0;
    return -1;
}

char* Str::end_ptr() const {
    unsigned n = len();
    return n ? ptr() + n - 1 : nullptr;
}

int Str::is_true() const {
    char c = static_cast<char>(*this);
    return c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

Str::operator char() const {
    const char* p = ptr();
    if (!p || len() == 0) return 0;
    return p[0];
}

Str::operator int() const {
    // The low 16 bits are taken as signed: "40000" gives -25536, and a text that saturates at
    // LONG_MAX gives -1.
    return static_cast<short>(static_cast<unsigned short>(static_cast<long>(*this)));
}

Str::operator double() const {
    char buf[50];
    const NumberStart sign = number_start(*this, buf, 49);
    const unsigned n = sign.n;
    const bool negative = sign.negative;
    unsigned i = sign.at;
    // Only the plain decimal form counts: digits, a point, digits, and an
    // exponent when digits follow its letter.
    unsigned start = i;
    unsigned mantissa_digits = 0;
    while (i < n && is_digit(static_cast<unsigned char>(buf[i])))
        ++i, ++mantissa_digits;
    if (i < n && buf[i] == '.') {
        ++i;
        while (i < n && is_digit(static_cast<unsigned char>(buf[i])))
            ++i, ++mantissa_digits;
    }
    // Also keeps words such as "inf" and "nan" from std::from_chars, which would accept them.
    if (mantissa_digits == 0) return 0.0;
    if (i < n && (buf[i] == 'e' || buf[i] == 'E')) {
        // e looks ahead and i moves when a digit is found, so "1.5e" and "1.5e+" both read as 1.5.
        unsigned e = i + 1;
        if (e < n && (buf[e] == '+' || buf[e] == '-')) ++e;
        if (e < n && is_digit(static_cast<unsigned char>(buf[e]))) {
            while (e < n && is_digit(static_cast<unsigned char>(buf[e])))
                ++e;
            i = e;
        }
    }
    double value = 0.0;
    // std::from_chars takes neither leading white space nor a plus sign, so it gets just the range
    // scanned above. The sign is applied at the end.
    auto r = std::from_chars(buf + start, buf + i, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Only the exponent can leave the range of a double: a positive one
        // gives infinity, a negative one 0.
        const char* ep = buf + start;
        while (ep < buf + i && *ep != 'e' && *ep != 'E')
            ++ep;
        value = ep + 1 < buf + i && ep[1] == '-' ? 0.0 : HUGE_VAL;
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    return negative ? -value : value;
}

namespace {

// Negative, zero or positive as a is below, equal to or above b on
// unsigned bytes, the shorter string being the smaller on an equal prefix.
int compare(const Str& a, const Str& b) {
    unsigned na = a.len();
    unsigned nb = b.len();
    unsigned n = na < nb ? na : nb;
    if (n) {
        int c = std::memcmp(a.ptr(), b.ptr(), n);
        if (c) return c;
    }
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

}  // namespace

bool Str::operator==(const Str& other) const {
    return compare(*this, other) == 0;
}

bool Str::operator<(const Str& other) const {
    return compare(*this, other) < 0;
}

bool Str::operator>(const Str& other) const {
    return compare(*this, other) > 0;
}

bool Str::operator<=(const Str& other) const {
    return compare(*this, other) <= 0;
}

bool Str::operator>=(const Str& other) const {
    return compare(*this, other) >= 0;
}

// ---------------------------------------------------------------- StrText

int StrText::null_terminated() const {
    return 1;
}

char* StrText::ptr() const {
    return text_;
}

// ---------------------------------------------------------------- StrSpan

unsigned StrSpan::len() const {
    return length_;
}

unsigned StrSpan::len_max() const {
    return length_;
}

// Undoes the answer inherited from StrText: a span may end in the middle of a text. StrMax and
// DBString inherit this 0, so null_ensure() checks their capacity.
int StrSpan::null_terminated() const {
    return 0;
}

// ----------------------------------------------------------------- StrMax

unsigned StrMax::len_max() const {
    return max_;
}

int StrMax::set_len(unsigned n) {
    if (n > max_) {
        // set_max() is virtual: a plain StrMax refuses, a DBString reallocates. Testing max_ again
        // ensures that the repeated call takes the path below and does not recurse further.
        if (n > max_length || set_max(n) != 0 || n > max_) return -1;
        return set_len(n);
    }
    length_ = static_cast<unsigned short>(n);
    // At n == max_ the zero would fall outside a caller's buffer. A DBString already keeps one at
    // that place.
    if (n < max_) text_[n] = 0;
    return 0;
}

// --------------------------------------------------------------- DBString

DBString::DBString(const DBString& other) : StrMax(nullptr, 0) {
    // The base starts without a buffer so that the two strings never share one. An empty source
    // needs no allocation, since set_len(0) succeeds with capacity 0.
    unsigned n = other.len();
    if (set_len(n) == 0 && n) std::memcpy(text_, other.ptr(), n);
}

DBString::DBString(DBString&& other) noexcept : StrMax(nullptr, 0) {
    text_ = other.text_;
    length_ = other.length_;
    max_ = other.max_;
    // The source must give up the pointer, or both destructors would free the same buffer.
    other.text_ = nullptr;
    other.length_ = 0;
    other.max_ = 0;
}

DBString& DBString::operator=(const DBString& other) {
    if (this != &other) assign(other);
    return *this;
}

DBString& DBString::operator=(DBString&& other) noexcept {
    if (this != &other) {
        std::free(text_);
        text_ = other.text_;
        length_ = other.length_;
        max_ = other.max_;
        other.text_ = nullptr;
        other.length_ = 0;
        other.max_ = 0;
    }
    return *this;
}

DBString::~DBString() {
    std::free(text_);
}

int DBString::set_max(unsigned n) {
    if (n == 0) {
        std::free(text_);
        text_ = nullptr;
        max_ = 0;
        length_ = 0;
        return 0;
    }
    if (n > max_length) return -1;
    // Freeing first avoids holding two buffers when there is no text to copy. With text, the old
    // buffer stays until the allocation has succeeded.
    if (length_ == 0) {
        // Nothing to keep.
        std::free(text_);
        text_ = nullptr;
        max_ = 0;
    }
    // One byte is reserved for the zero: n = 15 fits 16 bytes, n = 16 needs 32. The largest n,
    // 65535, gives 65536 bytes, so the capacity still fits an unsigned short.
    unsigned size = 16;
    while (size < n + 1)
        size *= 2;
    char* fresh = static_cast<char*>(std::malloc(size));
    if (!fresh) return -1;
    unsigned new_max = size - 1;
    if (length_ > new_max) length_ = static_cast<unsigned short>(new_max);
    if (length_ && text_) std::memcpy(fresh, text_, length_);
    std::free(text_);
    text_ = fresh;
    max_ = static_cast<unsigned short>(new_max);
    text_[length_] = 0;
    text_[max_] = 0;
    return 0;
}

void DBString::free() {
    std::free(text_);
    text_ = nullptr;
    length_ = 0;
    max_ = 0;
}

// ------------------------------------------------------------- StrOneChar

unsigned StrOneChar::len() const {
    return 1;
}

unsigned StrOneChar::len_max() const {
    return 1;
}

char* StrOneChar::ptr() const {
    // The cast lets the editing operations write through a const object; writing to a StrOneChar
    // that was itself defined const is undefined.
    return const_cast<char*>(&c_);
}
