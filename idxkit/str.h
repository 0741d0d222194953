// Strings of the index library.
//
// A Str is an interface over characters that live elsewhere: in a caller's
// buffer (StrText, StrSpan, StrMax), on the heap (DBString) or inside the
// object (StrOneChar, Str10, Str255). Every editing, comparison and
// conversion operation is written once here in terms of nine virtual
// operations; derived classes choose storage and capacity.
//
// A string is a run of len() bytes starting at ptr(); any byte value may
// occur. Lengths and positions are 0 to 65535: a length change that would
// pass 65535 is refused with -1. After every change a zero byte is written at
// position len() whenever len_max() > len().
//
// Results of type int are 0 on success and -1 when the requested length
// could not be reached; the operation has then still done what fits.
//
// A Str is a view: the constness of a Str object does not protect the
// characters it shows (ptr() is const and gives writable characters).
// Str has no virtual destructor; its destructor is protected so that no
// string is deleted through a Str pointer.
#pragma once

#include <tarvello/idxkit/idxkit_export.h>

class StrSpan;

class IDXKIT_EXPORT Str {
public:
    // Result of search() when the pattern does not occur.
    static constexpr unsigned not_found = 65535;
    // Greatest length of any string.
    static constexpr unsigned max_length = 65535;

    // The nine virtual operations, in the order of their slots.

    // The text read as a decimal integer: at most the first 127 bytes;
    // leading white space, an optional sign, then digits up to the first
    // other character; no digits gives 0. Saturates at the limits of long.
    virtual explicit operator long() const;
    // Called once at the start of every operation that modifies the text or
    // the length, before anything is touched. Does nothing here.
    virtual void changed();
    // Decimals that assign_double uses when given a negative count (0 here).
    virtual int decimals() const;
    // Bytes up to the first zero byte at ptr(); 0 when ptr() is null.
    virtual unsigned len() const;
    // Greatest length reachable without growing; len() here.
    virtual unsigned len_max() const;
    // Nonzero when the class always keeps a zero byte after the text.
    virtual int null_terminated() const;
    // The characters.
    virtual char* ptr() const = 0;
    // Makes the length n: 0, or -1 when refused (always refused here).
    virtual int set_len(unsigned n);
    // Makes the capacity at least n: 0, or -1 when refused (always here).
    virtual int set_max(unsigned n);

    // Copies source: the length becomes source.len(); a string that cannot
    // hold that length takes what fits, and one that cannot change its
    // length is padded with blanks or cuts the source off.
    int assign(const Str& source);
    // As assign() of a StrText over text (null text: empty).
    int assign(const char* text);
    // Writes value right-justified into the current length (the length does
    // not change): blanks in front unless zero_fill, "-" before the first
    // digit, all "*" when it does not fit.
    void assign_long(long value, int zero_fill);
    // Writes value right-justified into the current length with the given
    // number of decimals (negative: decimals()); all "*" when it does not fit.
    void assign_double(double value, int decimals);
    // insert(source, len()).
    int add(const Str& source);
    // Inserts source at position (position <= len(); a larger position is
    // taken as len()). When the new length is refused, the string takes the
    // greatest length it can hold and what does not fit falls off the end.
    int insert(const Str& source, unsigned position);
    // Overwrites from position on (position <= len(); a larger position is
    // taken as len()), growing the string as far as it can.
    int replace(const Str& source, unsigned position);
    // Position of the first occurrence of pattern; 0 for an empty pattern;
    // not_found (65535) when it does not occur.
    unsigned search(const Str& pattern) const;
    // A view of count characters from position, cut to the end of this
    // string (empty when position is past the end). Writing through it
    // writes into this string.
    StrSpan substr(unsigned position, unsigned count) const;
    // Every character of the current length becomes character.
    void set(int character);
    // Drops trailing blanks and zero bytes (overwriting them with zero
    // bytes); result of set_len(remaining length).
    int trim();
    // ASCII letters only.
    void upper();
    void lower();
    // Guarantees a zero byte right after the text, growing when needed; when
    // that is impossible the last character is replaced by it and -1 is
    // returned (an empty string: nothing written, -1).
    int null_ensure();
    // The last character, or null when the length is 0.
    char* end_ptr() const;
    // 1 when the first character is one of Y y T t, else 0.
    int is_true() const;

    // The first byte; 0 when the length is 0 or ptr() is null.
    explicit operator char() const;
    // As operator long, cut to 16 bits.
    explicit operator int() const;
    // At most the first 49 bytes read as a decimal floating-point number
    // (white space, optional sign, digits, decimal point, exponent); 0 when
    // there is none. Independent of the locale.
    explicit operator double() const;

    // Byte-wise comparisons on unsigned bytes, without blank padding: on an
    // equal prefix the shorter string is the smaller.
    bool operator==(const Str& other) const;
    bool operator<(const Str& other) const;
    bool operator>(const Str& other) const;
    bool operator<=(const Str& other) const;
    bool operator>=(const Str& other) const;

protected:
    Str() = default;
    Str(const Str&) = default;
    Str& operator=(const Str&) = default;
    ~Str() = default;
};

// A null-terminated text, not owned: the caller keeps it alive. Its length is
// counted up to the zero byte and cannot change. Writing into a StrText
// (assign of a shorter text pads it) writes into the caller's text, which
// must then be writable.
class IDXKIT_EXPORT StrText : public Str {
public:
    StrText(const char* text) : text_(const_cast<char*>(text)) {}

    int null_terminated() const override;
    char* ptr() const override;

protected:
    char* text_;
};

// A run of length bytes at text, not owned; the length cannot change
// (lengths above 65535 are cut to 65535).
class IDXKIT_EXPORT StrSpan : public StrText {
public:
    StrSpan(const char* text, unsigned length)
        : StrText(text), length_(static_cast<unsigned short>(length > 65535 ? 65535 : length)) {}

    unsigned len() const override;
    unsigned len_max() const override;
    int null_terminated() const override;

protected:
    unsigned short length_;
};

// A caller's buffer of max bytes, not owned; its length can change up to max.
// A new StrMax presents the whole buffer (length = max). Capacities above
// 65535 are cut to 65535.
class IDXKIT_EXPORT StrMax : public StrSpan {
public:
    StrMax(char* buffer, unsigned max) : StrSpan(buffer, max), max_(length_) {}

    unsigned len_max() const override;
    // n > max: set_max(n), then the length; -1 when that is refused.
    // n <= max: length n, a zero byte at n when n < max; 0.
    int set_len(unsigned n) override;

protected:
    unsigned short max_;
};

// A growing string with an owned heap buffer. Buffers come in powers of two
// (16, 32, 64, ... bytes; the capacity is one less, the last byte always
// zero). Copying copies the characters; moving hands the buffer over.
class IDXKIT_EXPORT DBString : public StrMax {
public:
    DBString() : StrMax(nullptr, 0) {}
    // Starts empty, then takes other's length and, when that succeeds, its
    // bytes (an allocation failure leaves this string empty).
    DBString(const DBString& other);
    DBString(DBString&& other) noexcept;
    // As assign(other).
    DBString& operator=(const DBString& other);
    DBString& operator=(DBString&& other) noexcept;
    ~DBString();

    // n = 0: releases the buffer (length and capacity 0). Else moves to the
    // smallest power-of-two buffer of at least n + 1 and 16 bytes, keeping
    // the text (cut when the new capacity is smaller); 0, or -1 when n is
    // above 65535 or the allocation fails (the string then keeps its old
    // buffer, or, when its length was 0, is left without one).
    int set_max(unsigned n) override;
    // Releases the buffer; the string is then empty, with capacity 0.
    void free();
};

// One character, held in the object; length 1, fixed.
class IDXKIT_EXPORT StrOneChar : public Str {
public:
    StrOneChar(char c) : c_(c) {}

    unsigned len() const override;
    unsigned len_max() const override;
    char* ptr() const override;

private:
    char c_;
};

// Up to N characters inside the object, always followed by a zero byte
// (the storage of Str10 and Str255).
template <unsigned N>
class IDXKIT_EXPORT StrFixed : public Str {
    static_assert(N > 0 && N < 65535);

public:
    StrFixed() {
        buffer_[0] = 0;
        buffer_[N] = 0;
    }
    StrFixed(const StrFixed&) = default;
    StrFixed& operator=(const StrFixed&) = default;

    unsigned len() const override { return length_; }
    unsigned len_max() const override { return N; }
    int null_terminated() const override { return 1; }
    char* ptr() const override { return const_cast<char*>(buffer_); }
    // Stores the length when n <= N (0), else -1; writes no zero byte.
    int set_len(unsigned n) override {
        if (n > N) return -1;
        length_ = static_cast<unsigned short>(n);
        return 0;
    }

private:
    unsigned short length_ = 0;
    char buffer_[N + 1];
};

// Up to 10 characters inside the object.
class IDXKIT_EXPORT Str10 : public StrFixed<10> {};

// Up to 255 characters inside the object.
class IDXKIT_EXPORT Str255 : public StrFixed<255> {};
