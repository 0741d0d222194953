// Numbers on the command line of the tools, read strictly: the whole
// argument is one decimal integer within the given range ("257abc", "",
// " 7", "0x10" and values out of range are refused), so that a typing
// error never becomes another number.
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>

namespace tools {

inline bool parse_number(std::string_view text, long min, long max, long& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    if (first == last || *first == '+' || *first == ' ') return false;
    long value = 0;
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < min || value > max) return false;
    out = value;
    return true;
}

inline bool parse_number(std::string_view text, int min, int max, int& out) {
    long value = 0;
    if (!parse_number(text, static_cast<long>(min), static_cast<long>(max), value)) return false;
    out = static_cast<int>(value);
    return true;
}

}  // namespace tools
