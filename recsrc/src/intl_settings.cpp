/*
 * Formats and parses numbers, currency amounts and dates by regional settings held in one object.
 * The constructor fills the fields from fixed defaults or from the "Intl" profile section, and the
 * other methods work from them. FormatCurrency builds on FormatNumber, whose result of -1, 0 or 1
 * tells it the sign or a failure. FormatDate and ParseDate both follow DatePicture and look for
 * capital D, M and Y, so a picture from outside is upper-cased when stored. The formatting methods
 * take no buffer size: the caller must provide enough room.
 */
#include "intl_settings.h"

#include <tarvello/platform/win/profile.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace recsrc {
namespace {

// Copies src into a field of `room` bytes, cut to room - 1 characters.
void copy_cut(char* dst, const char* src, size_t room) {
    // room must be at least 1. The length is limited before copying, so a long source is cut and
    // still gets its terminator.
    const size_t n = strnlen(src, room - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

void upper_in_place(char* s) {
    // The cast matters for bytes above 127: toupper is undefined for negative values other than
    // EOF.
    for (; *s; ++s)
        *s = static_cast<char>(std::toupper(static_cast<unsigned char>(*s)));
}

short current_century() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The integer division drops the last two digits: 2024 gives 2000.
    return static_cast<short>((local.tm_year + 1900) / 100 * 100);
}

void read_text(const char* key, const char* def, char* dst, size_t room) {
    char buf[64];
    win::GetProfileString("Intl", key, def, buf, sizeof buf);
    copy_cut(dst, buf, room);
}

short read_int(const char* key, int def) {
    return static_cast<short>(win::GetProfileInt("Intl", key, def));
}

}  // namespace

IntlSettings::IntlSettings(int mode) {
    // Clearing the object bytewise works only while it holds plain data; a virtual method or a
    // std::string member would be destroyed by it.
    std::memset(this, 0, sizeof *this);
    if (mode == 0) {
        copy_cut(DatePicture, "MM/DD/YY", sizeof DatePicture);
        iTime = 1;
        copy_cut(sTime, ":", sizeof sTime);
        copy_cut(s1159, "AM", sizeof s1159);
        copy_cut(s2359, "PM", sizeof s2359);
        iTLZero = 1;
        copy_cut(sThousand, ",", sizeof sThousand);
        copy_cut(sDecimal, ".", sizeof sDecimal);
        iDigits = 2;
        iLzero = 1;
        iCurrency = 0;
        iNegCurr = 0;
        copy_cut(sCurrency, "$", sizeof sCurrency);
        iCurrDigits = 2;
    } else if (mode == 1) {
        read_text("sShortDate", "DD.MM.YY", DatePicture, sizeof DatePicture);
        upper_in_place(DatePicture);
        iTime = read_int("iTime", 0);
        read_text("sTime", ":", sTime, sizeof sTime);
        read_text("s1159", "AM", s1159, sizeof s1159);
        read_text("s2359", "PM", s2359, sizeof s2359);
        iTLZero = read_int("iTLZero", 0);
        read_text("sThousand", ",", sThousand, sizeof sThousand);
        read_text("sDecimal", ".", sDecimal, sizeof sDecimal);
        iDigits = read_int("iDigits", 2);
        iLzero = read_int("iLzero", 0);
        iCurrency = read_int("iCurrency", 0);
        iNegCurr = read_int("iNegCurr", 0);
        read_text("sCurrency", "", sCurrency, sizeof sCurrency);
        iCurrDigits = read_int("iCurrDigits", 2);
    } else {
        // Any other mode leaves everything zero, including CenturyBase and the date picture, so
        // ParseDate returns -1 until SetDatePicture supplies one.
        return;
    }
    CenturyBase = current_century();
}

int IntlSettings::FormatNumber(char* out, double value, int decimals, int withSign) const {
    out[0] = '\0';
    // -1 selects the digits of the settings; the result is then held between 0 and 20.
    int d = decimals == -1 ? iDigits : decimals;
    if (d < 0) d = 0;
    if (d > 20) d = 20;
    const bool negative = value < 0;
    const double magnitude = std::fabs(value);

    if (!std::isfinite(magnitude)) return 0;
    char plain[400];
    // to_chars writes '.' whatever the C locale, which the searches below depend on. The largest
    // double has 309 integer digits, so with the point and 20 decimals it fits; one byte is kept
    // back for the terminator.
    const auto conv = std::to_chars(plain, plain + sizeof plain - 1, magnitude, std::chars_format::fixed, d);
    if (conv.ec != std::errc()) return 0;
    *conv.ptr = '\0';
    const char* text = plain;
    // Without a leading zero the text starts at the point, so 0.5 with two decimals becomes ".50".
    if (iLzero == 0 && magnitude < 1) {
        text = std::strchr(plain, '.');
        if (!text) return 0;
    }

    // The integer digits grouped by three from the decimal point, then the
    // separator and the decimals; at most 48 characters.
    const char* point = std::strchr(text, '.');
    const size_t int_len = static_cast<size_t>((point ? point : conv.ptr) - text);
    char rebuilt[49];
    size_t k = 0;
    auto append = [&](const char* piece, size_t len) {
        // With 48 characters, a minus sign and the terminator, the output takes at most 50 bytes.
        if (k + len > 48) return false;
        std::memcpy(rebuilt + k, piece, len);
        k += len;
        return true;
    };
    const size_t thousand_len = std::strlen(sThousand);
    for (size_t i = 0; i < int_len; ++i) {
        // A separator goes in front of each digit that has a multiple of three digits left,
        // counting itself: 1234567 gets them at i = 1 and i = 4, giving 1,234,567. The test i > 0
        // prevents one at the very start of 123456.
        if (i > 0 && (int_len - i) % 3 == 0 && !append(sThousand, thousand_len)) return 0;
        if (!append(text + i, 1)) return 0;
    }
    if (point && (!append(sDecimal, std::strlen(sDecimal)) || !append(point + 1, std::strlen(point + 1)))) return 0;
    char* p = out;
    if (withSign && negative) *p++ = '-';
    std::memcpy(p, rebuilt, k);
    p[k] = '\0';
    return negative ? -1 : 1;
}

int IntlSettings::FormatCurrency(char* out, double value) const {
    char n[50];
    // The sign is left out here because the layouts below place it themselves; only the result
    // tells whether the amount was negative.
    const int result = FormatNumber(n, value, iCurrDigits, 0);
    if (result == 0) {
        out[0] = '\0';
        return 0;
    }
    const char* s = sCurrency;
    if (result > 0) {
        // For 5.00 and "$", case 1 gives 5.00$, case 2 gives $ 5.00, case 3 gives 5.00 $, and 0 or
        // an unlisted value gives $5.00.
        switch (iCurrency) {
            case 1:
                std::sprintf(out, "%s%s", n, s);
                break;
            case 2:
                std::sprintf(out, "%s %s", s, n);
                break;
            case 3:
                std::sprintf(out, "%s %s", n, s);
                break;
            default:
                std::sprintf(out, "%s%s", s, n);
                break;
        }
        return result;
    }
    // For -5.00 and "$", case 1 gives -$5.00, case 4 gives (5.00$) and case 10 gives 5.00 $-.
    // Value 0 and unlisted ones fall to the default, ($5.00).
    switch (iNegCurr) {
        case 1:
            std::sprintf(out, "-%s%s", s, n);
            break;
        case 2:
            std::sprintf(out, "%s-%s", s, n);
            break;
        case 3:
            std::sprintf(out, "%s%s-", s, n);
            break;
        case 4:
            std::sprintf(out, "(%s%s)", n, s);
            break;
        case 5:
            std::sprintf(out, "-%s%s", n, s);
            break;
        case 6:
            std::sprintf(out, "%s-%s", n, s);
            break;
        case 7:
            std::sprintf(out, "%s%s-", n, s);
            break;
        case 8:
            std::sprintf(out, "-%s %s", n, s);
            break;
        case 9:
            std::sprintf(out, "-%s %s", s, n);
            break;
        case 10:
            std::sprintf(out, "%s %s-", n, s);
            break;
        default:
            std::sprintf(out, "(%s%s)", s, n);
            break;
    }
    return result;
}

int IntlSettings::ParseNumber(const char* text, double* value) const {
    // A minus or an opening bracket counts wherever it stands, which covers the negative layouts
    // of FormatCurrency.
    const bool negative = std::strchr(text, '-') != nullptr || std::strchr(text, '(') != nullptr;
    const size_t sep_len = std::strlen(sDecimal);
    char kept[50];
    size_t k = 0;
    // Only digits and the decimal separator are kept, so currency signs and grouping drop out:
    // with "," as separator, "-1.234,50" is kept as "1234.50" and yields -1234.5. At most 49
    // characters are kept.
    for (const char* p = text; *p && k < sizeof kept - 1;) {
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            kept[k++] = *p++;
        } else if (sep_len > 0 && std::strncmp(p, sDecimal, sep_len) == 0) {
            kept[k++] = '.';
            p += sep_len;
        } else {
            ++p;
        }
    }
    kept[k] = '\0';
    double v = std::strtod(kept, nullptr);
    *value = negative ? -v : v;
    return 0;
}

int IntlSettings::SetDatePicture(const char* picture) {
    copy_cut(DatePicture, picture, sizeof DatePicture);
    upper_in_place(DatePicture);
    return 0;
}

int IntlSettings::GetDatePicture(char* out) const {
    // The whole field is copied, not just the text, so out must be as large as DatePicture.
    std::memcpy(out, DatePicture, sizeof DatePicture);
    return 0;
}

int IntlSettings::FormatDate(char* out, int day, int month, int year) const {
    // Two-digit years are placed between 1980 and 2079: 85 becomes 1985 and 24 becomes 2024. Other
    // years pass unchanged.
    if (year >= 80 && year < 100)
        year += 1900;
    else if (year >= 0 && year < 80)
        year += 2000;

    char text[64];
    size_t k = 0;
    auto put = [&](char c) {
        if (k < sizeof text - 1) text[k++] = c;
    };
    // A number as "%0*d" writes it: zero-padded to width, the sign counted.
    auto put_number = [&](long long v, int width) {
        if (v < 0) {
            put('-');
            v = -v;
            // The sign uses up one place of the width, so -5 at width 2 is written without a zero.
            --width;
        }
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        const int n = static_cast<int>(r.ptr - digits);
        for (int i = n; i < width; ++i)
            put('0');
        for (int i = 0; i < n; ++i)
            put(digits[i]);
    };
    char token[10];
    size_t token_len = 0;
    // Writes the number for the collected run of letters and empties it. A run that is none of the
    // listed forms, or is empty, writes nothing.
    auto flush = [&] {
        token[token_len] = '\0';
        if (std::strcmp(token, "D") == 0)
            put_number(day, 1);
        else if (std::strcmp(token, "DD") == 0)
            put_number(day, 2);
        else if (std::strcmp(token, "M") == 0)
            put_number(month, 1);
        else if (std::strcmp(token, "MM") == 0)
            put_number(month, 2);
        else if (std::strcmp(token, "YY") == 0)
            put_number(((year % 100) + 100) % 100, 2);
        else if (std::strcmp(token, "YYYY") == 0)
            put_number(year, 4);
        token_len = 0;
    };
    for (const char* p = DatePicture;; ++p) {
        const char c = *p;
        if (c == 'D' || c == 'M' || c == 'Y') {
            // Letters beyond nine are dropped, which keeps the last byte of token for the
            // terminator.
            if (token_len < 9) token[token_len++] = c;
            continue;
        }
        // The flush comes before the end test, otherwise a picture ending in a letter would lose
        // its last number. "DD.MM.YY" with 5, 3, 2024 gives 05.03.24.
        flush();
        if (c == '\0') break;
        put(c);
    }
    text[k] = '\0';
    std::memcpy(out, text, k + 1);
    return 0;
}

int IntlSettings::ParseDate(const char* text, int* day, int* month, int* year) const {
    const char* d = std::strchr(DatePicture, 'D');
    const char* m = std::strchr(DatePicture, 'M');
    const char* y = std::strchr(DatePicture, 'Y');
    // All three letters are needed to order the fields; without one of them the outputs stay
    // untouched.
    if (!d || !m || !y) return -1;

    char copy[32];
    copy_cut(copy, text, sizeof copy);
    // Every other character becomes '/', so the text need not use the separators of the picture.
    for (char* p = copy; *p; ++p)
        if (!std::isdigit(static_cast<unsigned char>(*p))) *p = '/';

    // Up to three numbers, each behind at most one '/'.
    long numbers[3];
    int count = 0;
    const char* p = copy;
    while (count < 3 && std::isdigit(static_cast<unsigned char>(*p))) {
        char* end = nullptr;
        numbers[count++] = std::strtol(p, &end, 10);
        p = end;
        // Reading stops at the end of the text, and two separators in a row also end it, because
        // the loop needs a digit next.
        if (*p != '/') break;
        ++p;
    }

    // Order of the fields is the order of the letters in the picture.
    struct Slot {
        const char* at;
        int* out;
        int value;
    } slots[3] = {{d, day, 1}, {m, month, 1}, {y, year, 0}};
    // sort the three slots by position
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (slots[j].at < slots[i].at) std::swap(slots[i], slots[j]);
    // Numbers go to the fields in picture order and missing ones keep their defaults. With
    // "DD.MM.YY" and a CenturyBase of 2000, "5.3.24" gives 5, 3, 2024, while "5" alone gives 5, 1,
    // 2000.
    for (int i = 0; i < count; ++i)
        slots[i].value = static_cast<int>(numbers[i]);
    for (const Slot& s : slots) {
        int v = s.value;
        // The year is recognised by its output pointer, since sorting has moved the slots; year
        // must therefore not share a variable with day or month.
        if (s.out == year && v < 100) v += CenturyBase;
        *s.out = v;
    }
    return 0;
}

}  // namespace recsrc
