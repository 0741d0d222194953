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
std::vector<std::string> splitTabs(const std::string& line);

// Shortest text that reads back as the same number.
std::string formatNumber(double value);
bool parseNumber(const std::string& text, double& value);
bool parseShort(const std::string& text, int& value);
// CCYYMMDD <-> year, month, day (checked only for its form here).
std::string formatDate(int year, int month, int day);
bool parseDate(const std::string& text, int& year, int& month, int& day);

}  // namespace tabletool
