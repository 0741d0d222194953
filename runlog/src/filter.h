// The browser's filter: its settings in KORVANE.INI, the date conversions
// and the filter dialog.
//
// The browser compares dates as "CCYY.MM.DD" text, so that ranges across a
// turn of the century hold; a person sees and types dates in the library's
// date picture (the user's short date format) with a four-digit year, and
// KORVANE.INI keeps them so. Two-digit years read as 1980 to 2079.
#pragma once

#include <tarvello/runlog/browser.h>

#include <cstdint>

class TWindowsObject;

namespace runlog {

// A date as shown ("24.12.95" with the picture "DD.MM.YY") to the stored
// form ("1995.12.24"). Text that cannot be read gives day and month 1 of
// 2000.
void ToStoredDate(const char* shown, char stored[11]);
// The stored form to the shown text, its year in four digits (at most
// size-1 bytes).
void ToShownDate(const char* stored, char* shown, int size);

// Reads the filter, the sort code and the variable order of section
// "LogFile"; a date bound that is not stored is 1 January 1980 or
// 31 December 2099.
void read_filter_settings(LogFilter& filter, int& sort_code, int& var_order);
void write_filter_switch(int on);
void write_sort_order(int sort_code);  // "3", "4", "5", else "0"
void write_var_sort(int var_order);

// Whether a record with these values passes: every range switched on
// includes it (bounds inclusive; user and label names compare ignoring
// case; empty user and label bounds do not limit).
// date is "CCYY.MM.DD", hour "HH:MM".
bool record_passes(const LogFilter& filter, const char* date, const char* hour, const char* user, const char* label,
                   std::int32_t quantity);

// The filter dialog on filter; OK checks every date, hour and quantity
// (a bad one is named and nothing is stored), then stores the ranges in
// filter and in KORVANE.INI; Cancel changes nothing. Returns the dialog's
// end code.
int run_filter_dialog(TWindowsObject* parent, LogFilter& filter);

}  // namespace runlog
