// Dates: day numbers to and from civil dates.
#include "dates.h"

namespace engine {

namespace detail {

// Counts in years that start in March, so the leap day falls at the end of a year and month
// lengths follow one formula.
DayNumber days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The two constants net to -305. 1 January of year 1 becomes y = 0 with doy = 306, so the
    // result is 306 - 305 = 1.
    return era * 146097 + doe - 719468 + 719163;
}

}  // namespace detail

using detail::days_from_civil;
using detail::kLastDay;

int decode_date(DayNumber date, int* month, int* day, int* year) {
    if (!month || !day || !year) return kErrInvalidArgument;
    if (date < 1 || date > kLastDay) return kErrInvalidDate;
    // Undoes the shift: date 1 gives z = 306, then mp = 10, d = 1, m = 1 and year 1.
    const int z = date - 719163 + 719468;
    const int era = z / 146097;
    const int doe = z - era * 146097;
    // The corrections take out leap days before dividing by 365.
    const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int mp = (5 * doy + 2) / 153;
    const int d = doy - (153 * mp + 2) / 5 + 1;
    const int m = mp < 10 ? mp + 3 : mp - 9;
    *year = yoe + era * 400 + (m <= 2);
    *month = m;
    *day = d;
    return kOk;
}

int encode_date(int month, int day, int year, DayNumber* date) {
    if (!date) return kErrInvalidArgument;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return kErrInvalidDate;
    // Century years need divisibility by 400: 29 February 2000 passes, 1900 fails.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return kErrInvalidDate;
    *date = days_from_civil(year, month, day);
    return kOk;
}

}  // namespace engine
