// What a person types into the filter dialog, checked and turned into the
// forms the filter compares: dates as "CCYY.MM.DD", hours as "HH:MM",
// quantities as 32-bit numbers.
#pragma once

#include <cstdint>
#include <string>

namespace runlog {

// The picture with its year shown in four digits: "DD.MM.YY" gives
// "DD.MM.YYYY"; a picture that already has four does not change.
std::string four_digit_picture(const char* picture);

// A date typed in the order of picture (day, month and year as its first D,
// M and Y say, separated by any one of " ./-"), or as YYYY-MM-DD. Two-digit
// years are 1980 to 2079. True with stored set when it is a real date of
// the years 1000 to 9999 ("31.02.27" is none); false for anything else.
bool read_typed_date(const char* text, const char* picture, char stored[11]);

// "H:MM" or "HH:MM", hours 0 to 23 and minutes 0 to 59; true with hour set
// to "HH:MM".
bool read_typed_hour(const char* text, char hour[6]);

// A whole number, with an optional sign and groups of the thousands
// separator thousands ("1,000"), that fits in 32 bits; true with value set.
bool read_typed_quantity(const char* text, const char* thousands, std::int32_t* value);

// "CCYY.MM.DD" of the day that lies days_back days before today (0: today).
std::string stored_day_before_today(int days_back);

}  // namespace runlog
