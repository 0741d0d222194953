// The text form of records that tabletool imports and exports, the same for
// every locale: one record a line, fields separated by tabs, dates as
// CCYYMMDD, numbers with "." as decimal point and no thousands separator, a
// blank field as an empty text, and a tab, newline or backslash inside a
// value written as \t, \n, \\.
#pragma once

#include <string>
#include <vector>

namespace tabletool {

std::string escape(const std::string& value);
// false for a backslash that starts none of the three sequences.
bool unescape(const std::string& text, std::string& value);
std::vector<std::string> split_tabs(const std::string& line);

// Shortest text that reads back as the same number.
std::string format_number(double value);
bool parse_number(const std::string& text, double& value);
bool parse_short(const std::string& text, int& value);
// CCYYMMDD <-> year, month, day (checked only for its form here).
std::string format_date(int year, int month, int day);
bool parse_date(const std::string& text, int& year, int& month, int& day);

}  // namespace tabletool
