/*
 * Converts single values to and from locale-independent text. Each parser returns false on bad
 * input instead of throwing, and may already have changed its output argument by then. A line has
 * to go through split_tabs before unescape: escaped values hold no raw tab, so each tab found is a
 * field separator.
 */
#include "textformat.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace tabletool {

std::string escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

bool unescape(const std::string& text, std::string& value) {
    value.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        // Steps onto the character after the backslash; a lone backslash at the end of the text
        // fails here.
        if (++i == text.size()) return false;
        switch (text[i]) {
            case 't':
                value += '\t';
                break;
            case 'n':
                value += '\n';
                break;
            case '\\':
                value += '\\';
                break;
            default:
                return false;
        }
    }
    return true;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t tab = line.find('\t', start);
        // Empty fields are kept: "a\t\tb" gives three parts, and an empty line gives one empty
        // part.
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

std::string format_number(double value) {
    char buf[400];
    // Fixed form avoids exponents, so 1e21 is written out as 22 digits.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

bool parse_number(const std::string& text, double& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    // from_chars accepts a leading minus but not a plus.
    if (*first == '+') ++first;
    auto r = std::from_chars(first, text.data() + text.size(), value, std::chars_format::general);
    // The end check refuses "12abc"; isfinite refuses "inf" and "nan", which from_chars reads.
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(value);
}

bool parse_short(const std::string& text, int& value) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // The range is symmetric, so -32768 is refused.
    return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= -32767 &&
           value <= 32767;
}

std::string format_date(int year, int month, int day) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year, month, day);
    return buf;
}

bool parse_date(const std::string& text, int& year, int& month, int& day) {
    if (text.size() != 8) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // Eight digits are certain here, so stoi cannot throw; "20241399" still passes as month 13,
    // day 99.
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(4, 2));
    day = std::stoi(text.substr(6, 2));
    return true;
}

}  // namespace tabletool
