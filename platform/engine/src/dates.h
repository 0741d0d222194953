// Day numbers of the engine's date fields: days of the proleptic Gregorian
// calendar, 1 January of year 1 = 1, up to 31 December 9999.
#pragma once

#include <tarvello/platform/engine/engine.h>

namespace engine::detail {

inline constexpr DayNumber kLastDay = 3652059;  // 31 December 9999

// The day number of a civil date (proleptic Gregorian); the date is not checked.
DayNumber days_from_civil(int year, int month, int day);

}  // namespace engine::detail
