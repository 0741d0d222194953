// Dates as "CCYYMMDD" texts and Julian day numbers; times as "HH:MM:SS".
#include <tarvello/idxkit/date.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Names in entries of ten bytes: the name, a zero byte, blanks up to the
// ninth byte, a zero byte as the tenth. Entry 0 is eight blanks.
const char day_names[8][10] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0},   {'S', 'u', 'n', 'd', 'a', 'y', 0, ' ', ' ', 0},
    {'M', 'o', 'n', 'd', 'a', 'y', 0, ' ', ' ', 0},   {'T', 'u', 'e', 's', 'd', 'a', 'y', 0, ' ', 0},
    {'W', 'e', 'd', 'n', 'e', 's', 'd', 'a', 'y', 0}, {'T', 'h', 'u', 'r', 's', 'd', 'a', 'y', 0, 0},
    {'F', 'r', 'i', 'd', 'a', 'y', 0, ' ', ' ', 0},   {'S', 'a', 't', 'u', 'r', 'd', 'a', 'y', 0, 0},
};

const char month_names[13][10] = {
    {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', 0, 0}, {'J', 'a', 'n', 'u', 'a', 'r', 'y', 0, ' ', 0},
    {'F', 'e', 'b', 'r', 'u', 'a', 'r', 'y', 0, 0}, {'M', 'a', 'r', 'c', 'h', 0, ' ', ' ', ' ', 0},
    {'A', 'p', 'r', 'i', 'l', 0, ' ', ' ', ' ', 0}, {'M', 'a', 'y', 0, ' ', ' ', ' ', ' ', ' ', 0},
    {'J', 'u', 'n', 'e', 0, ' ', ' ', ' ', ' ', 0}, {'J', 'u', 'l', 'y', 0, ' ', ' ', ' ', ' ', 0},
    {'A', 'u', 'g', 'u', 's', 't', 0, ' ', ' ', 0}, {'S', 'e', 'p', 't', 'e', 'm', 'b', 'e', 'r', 0},
    {'O', 'c', 't', 'o', 'b', 'e', 'r', 0, ' ', 0}, {'N', 'o', 'v', 'e', 'm', 'b', 'e', 'r', 0, 0},
    {'D', 'e', 'c', 'e', 'm', 'b', 'e', 'r', 0, 0},
};

// Days before each month in a common year, and the whole year.
const int days_before_month[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Julian day number of 31 December of year 0 minus the days before year 1.
constexpr long kJulianOffset = 1721425;

// The Gregorian rule: 1900 gives false, 2000 gives true. days_before_year counts leap days by the
// same rule, so the two must change together.
bool is_leap(long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Counts the days from 1 January of year 1 to the start of year, so year 1 gives 0. For 2000, p is
// 1999 and the sum is 729635 + 499 - 19 + 4 = 730119.
long days_before_year(long year) {
    long p = year - 1;
    return p * 365 + p / 4 - p / 100 + p / 400;
}

// month must be 1 to 12, since both month and month - 1 index the table. The last entry, 365,
// gives December its 31 days.
int days_in_month(long year, int month) {
    int days = days_before_month[month] - days_before_month[month - 1];
    return month == 2 && is_leap(year) ? days + 1 : days;
}

// The decimal value of n characters, read as Str reads a number.
int value_of(const char* p, unsigned n) {
    return static_cast<int>(static_cast<long>(StrSpan(p, n)));
}

// Fills the field from its last digit to its first, so short values get leading zeros: 7 in width
// 2 becomes "07". Digits beyond width are dropped and no zero byte is added. value must not be
// negative, as its remainders would fall below '0'.
void put_digits(char* p, long value, int width) {
    for (int i = width; i-- > 0;) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

bool local_now(std::tm& out) {
    std::time_t now = std::time(nullptr);
    return localtime_r(&now, &out) != nullptr;
}

}  // namespace

// ---------------------------------------------------------- DateOperations

long DateOperations::julian_day() const {
    // Returns 0 for a blank date and -1 for one that is not in the calendar. "20000301" gives
    // 730119 + 61 + 1721425 = 2451605.
    const char* t = date_text();
    long year = value_of(t, 4);
    if (year == 0 && std::memcmp(t, "        ", 8) == 0) return 0;
    int month = value_of(t + 4, 2);
    int day = value_of(t + 6, 2);
    // The month range is tested before days_in_month uses the month as an index.
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return -1;
    long day_of_year = days_before_month[month - 1] + day;
    // The table holds common years, so from March on a leap year adds its 29 February: 1 March
    // 2000 is day 59 + 1 + 1 = 61.
    if (month > 2 && is_leap(year)) ++day_of_year;
    return days_before_year(year) + day_of_year + kJulianOffset;
}

// For a valid date Sunday is 1 and Saturday 7, as in day_names. 1 March 2000 has day number
// 2451605; 2451606 leaves 3 modulo 7, which gives 4, Wednesday.
int DateOperations::dow() const {
    return static_cast<int>((julian_day() + 1) % 7 + 1);
}

StrText DateOperations::cdow() const {
    int d = dow();
    return StrText(day_names[d >= 1 && d <= 7 ? d : 0]);
}

int DateOperations::day() const {
    return value_of(date_text() + 6, 2);
}

int DateOperations::month() const {
    return value_of(date_text() + 4, 2);
}

int DateOperations::year() const {
    return value_of(date_text(), 4);
}

StrText DateOperations::cmonth() const {
    int m = month();
    // The month digits come unchecked from the text, so a number such as 13 takes entry 0, the
    // blank name.
    return StrText(month_names[m >= 0 && m <= 12 ? m : 0]);
}

// Copies the picture into out and then overwrites its letters with the date, so separators come
// through as they stand: "MM/DD/YY" for 1 March 2000 gives "03/01/00". Returns -1 when out cannot
// take the picture's length.
int DateOperations::format(Str& out, const char* picture) const {
    if (!picture) picture = "";
    unsigned n = static_cast<unsigned>(strnlen(picture, Str::max_length));
    out.set_len(n);
    if (out.len() < n) return -1;
    out.set(' ');
    char* o = out.ptr();
    // out may still be longer than n after set_len; the zero byte then ends the text.
    if (out.len() > n) o[n] = 0;
    if (n) std::memcpy(o, picture, n);

    const char* date = date_text();
    static const char layout[] = "CCYYMMDD";
    // run steps through the pairs CC, YY, MM and DD, whose place in layout is also their place in
    // the date. Only the first run of a letter is filled, and a letter standing alone gets just
    // the first digit of its pair.
    for (unsigned run = 0; run < 8; run += 2) {
        const char* first = static_cast<const char*>(std::memchr(picture, layout[run], n));
        if (!first) continue;
        unsigned pos = static_cast<unsigned>(first - picture);
        o[pos] = date[run];
        if (pos + 1 < n && picture[pos + 1] == layout[run]) o[pos + 1] = date[run + 1];
    }

    const char* m = static_cast<const char*>(std::memchr(picture, 'M', n));
    if (m) {
        unsigned start = static_cast<unsigned>(m - picture);
        unsigned count = 0;
        while (start + count < n && picture[start + count] == 'M')
            ++count;
        // Three or more M ask for the name, which replaces the digits the loop above put there:
        // "MMM" gives "Mar".
        if (count >= 3) {
            int month_number = month();
            if (month_number < 1) month_number = 1;
            if (month_number > 12) month_number = 12;
            // The name, then blanks: the zero byte of the table entry does
            // not enter the formatted text.
            const char* name = month_names[month_number];
            bool in_name = true;
            for (unsigned k = 0; k < count; ++k) {
                // A run of M can be longer than a table entry, so the name ends at nine characters
                // even without a zero byte before.
                if (k >= 9 || !name[k]) in_name = false;
                o[start + k] = in_name ? name[k] : ' ';
            }
        }
    }
    return 0;
}

// A blank date becomes 1.0e100, larger than any day number, so it compares as later than every
// real date.
double DateOperations::format_mdx() const {
    long j = julian_day();
    return j == 0 ? 1.0e100 : static_cast<double>(j);
}

// The inverse of julian_day; a number of 0 or less leaves the date blank. 2451605 gives d =
// 730180, year 2000 and day of year 61, written as "20000301".
void DateOperations::init(long julian) {
    char* t = date_text();
    std::memset(t, ' ', 8);
    if (julian <= 0) return;
    long d = julian - kJulianOffset;
    // An estimate by the mean year length, which can miss by one near the turn of a year. 31
    // December of year 4 has d = 1461: the estimate is year 5, day 0, and the step below goes back
    // to year 4, day 366.
    long year = static_cast<long>(static_cast<double>(d) / 365.2425) + 1;
    long day_of_year = d - days_before_year(year);
    if (day_of_year < 1) {
        --year;
        day_of_year = d - days_before_year(year);
    }
    long year_length = is_leap(year) ? 366 : 365;
    // The opposite miss: 1 January 1904 has d = 695056, estimated as 1903 with day 366 of 365, and
    // moves on to 1904, day 1.
    if (day_of_year > year_length) {
        ++year;
        day_of_year -= year_length;
    }
    // Four digits hold the years 0 to 9999; others cannot be written.
    if (year < 0 || year > 9999) return;
    bool leap = is_leap(year);
    int month = 12;
    for (int m = 1; m <= 12; ++m) {
        // The last day of month m within the year: 31, 60, 91 in a leap year, so day 61 stops at
        // March.
        long before_next = days_before_month[m] + (leap && m >= 2 ? 1 : 0);
        if (day_of_year <= before_next) {
            month = m;
            break;
        }
    }
    long before = days_before_month[month - 1] + (leap && month > 2 ? 1 : 0);
    put_digits(t, year, 4);
    put_digits(t + 4, month, 2);
    put_digits(t + 6, day_of_year - before, 2);
}

// Takes the characters of text that stand where picture has its letters. With "MM/DD/YY",
// "03/15/98" becomes "19980315", its century coming from the defaults.
DateOperations& DateOperations::init(const char* text, const char* picture) {
    char* t = date_text();
    std::memset(t, ' ', 8);
    if (!text) text = "";
    if (!picture) picture = "";
    size_t text_len = std::strlen(text);
    size_t picture_len = std::strlen(picture);

    // Positions of C, Y, M and D in the date, and how many of each arrived.
    static const char letters[] = "CYMD";
    unsigned seen[4] = {0, 0, 0, 0};
    bool arrived = false;
    for (size_t k = 0; k < picture_len; ++k) {
        const char* l = std::strchr(letters, picture[k]);
        if (!l || !*l) continue;
        unsigned which = static_cast<unsigned>(l - letters);
        // Only two characters per letter fit the date; further ones are still counted, as more
        // than two M mean a month name.
        if (seen[which] < 2) {
            char c = k < text_len ? text[k] : ' ';
            t[which * 2 + seen[which]] = c;
            if (c != ' ') arrived = true;
        }
        ++seen[which];
    }
    // Tested before the defaults go in, which would otherwise turn an empty field into a date.
    if (!arrived) {
        std::memset(t, ' ', 8);
        return *this;
    }
    static const char defaults[4][3] = {"19", "01", "01", "01"};
    for (unsigned which = 0; which < 4; ++which) {
        if (!seen[which]) std::memcpy(t + which * 2, defaults[which], 2);
    }

    if (seen[2] > 2) {
        // The month by name: up to three characters from the first M.
        size_t first = std::strchr(picture, 'M') - picture;
        char name[4] = {0, 0, 0, 0};
        unsigned taken = 0;
        for (; taken < seen[2] && taken < 3 && first + taken < text_len; ++taken)
            name[taken] = text[first + taken];
        while (taken > 0 && name[taken - 1] == ' ')
            name[--taken] = 0;
        for (unsigned i = 0; i < taken; ++i) {
            char c = name[i];
            // Brings the letters to the case of month_names, so that "JUL" and "jul" both compare
            // as "Jul".
            if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            name[i] = c;
        }
        // Removes the name's letters stored above. An unknown name leaves the blanks, which end as
        // "00", a month julian_day answers with -1.
        t[4] = t[5] = ' ';
        // A shortened name takes the first month that fits, "Ma" being March. Without the test of
        // taken, an empty name would match January.
        for (int m = 1; taken > 0 && m <= 12; ++m) {
            if (std::strncmp(month_names[m], name, taken) == 0) {
                put_digits(t + 4, m, 2);
                break;
            }
        }
    }
    // Blanks inside a date count as zeros: " 3" becomes "03".
    for (int i = 0; i < 8; ++i) {
        if (t[i] == ' ') t[i] = '0';
    }
    return *this;
}

DateOperations& DateOperations::init_today() {
    std::tm now{};
    char* t = date_text();
    if (!local_now(now)) {
        std::memset(t, ' ', 8);
        return *this;
    }
    put_digits(t, now.tm_year + 1900L, 4);
    put_digits(t + 4, now.tm_mon + 1, 2);
    put_digits(t + 6, now.tm_mday, 2);
    return *this;
}

// -------------------------------------------------------------------- Date

Date::Date() {
    // The other constructors run this one first, so the zero byte is in place before init writes
    // its eight characters.
    std::memset(text_, ' ', 8);
    text_[8] = 0;
}

Date::Date(long julian) : Date() {
    init(julian);
}

Date::Date(const char* text) : Date() {
    assign(text);
}

char* Date::date_text() const {
    return const_cast<char*>(text_);
}

Date::operator long() const {
    return julian_day();
}

unsigned Date::len() const {
    return 8;
}

unsigned Date::len_max() const {
    return 8;
}

char* Date::ptr() const {
    return const_cast<char*>(text_);
}

// -------------------------------------------------------------------- Time

Time::Time(const char* text) {
    // A text shorter than eight characters keeps blanks behind it, a longer one is cut.
    std::memset(text_, ' ', 8);
    text_[8] = 0;
    if (text) {
        size_t n = strnlen(text, 8);
        std::memcpy(text_, text, n);
    }
}

Time& Time::init_now() {
    std::tm now{};
    if (!local_now(now)) {
        std::memset(text_, ' ', 8);
        return *this;
    }
    char buf[16];
    // The remainders hold each field to two digits, so the text has exactly the eight characters
    // copied below.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", now.tm_hour % 100, now.tm_min % 100, now.tm_sec % 100);
    std::memcpy(text_, buf, 8);
    return *this;
}

unsigned Time::len() const {
    return 8;
}

unsigned Time::len_max() const {
    return 8;
}

char* Time::ptr() const {
    return const_cast<char*>(text_);
}
