/*
 * Turns typed text into the fixed forms the filter compares, and refuses what does not fit instead
 * of guessing. The three readers share a pattern: trim spaces, check the shape, check the range,
 * and write the result only on success, so a false return leaves the caller's buffer untouched.
 * Dates are split into digit groups, which are then assigned to day, month and year by the user's
 * picture. Nothing is kept between calls.
 */
#include "filter_input.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

namespace runlog {

namespace {

bool is_date_separator(char c) {
    return c == '.' || c == '/' || c == '-' || c == ' ';
}

bool valid_date(int year, int month, int day) {
    using namespace std::chrono;
    // Years below 1000 are refused so that the stored form has four real digits. The calendar
    // check knows leap years: 29 February passes for 2028 but not for 2027.
    if (year < 1000 || year > 9999) return false;
    return year_month_day(std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day)))
        .ok();
}

void store(int year, int month, int day, char stored[11]) {
    std::snprintf(stored, 11, "%04d.%02d.%02d", year, month, day);
}

// The digit groups of text, split at single separators; nothing when text
// holds anything else, or two separators in a row.
std::vector<std::string> digit_groups(std::string_view text) {
    // Starts with one empty group, and each separator opens another. A leading or doubled
    // separator meets an empty group and is refused; a trailing one leaves the last group empty
    // and is caught after the loop.
    std::vector<std::string> groups(1);
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            groups.back() += c;
        } else if (is_date_separator(c) && !groups.back().empty()) {
            groups.emplace_back();
        } else {
            return {};
        }
    }
    if (groups.back().empty()) return {};
    return groups;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

}  // namespace

std::string four_digit_picture(const char* picture) {
    std::string out;
    for (const char* p = picture ? picture : ""; *p;) {
        if (*p == 'Y' || *p == 'y') {
            size_t n = 0;
            while (p[n] == 'Y' || p[n] == 'y')
                ++n;
            // A whole run of Y is replaced at once, so "YY" becomes "YYYY" and not two separate
            // years.
            out += n >= 4 ? std::string(n, 'Y') : std::string("YYYY");
            p += n;
        } else {
            out += *p++;
        }
    }
    return out;
}

bool read_typed_date(const char* text, const char* picture, char stored[11]) {
    const std::string_view t = trimmed(text ? text : "");
    const std::vector<std::string> groups = digit_groups(t);
    if (groups.size() != 3) return false;
    // Four digits at most, which also keeps std::stoi within range.
    for (const std::string& g : groups)
        if (g.size() > 4) return false;

    // YYYY-MM-DD whatever the picture says.
    int year = 0, month = 0, day = 0;
    // Four leading digits and a dash settle the order. A bad date in this form is refused outright
    // and not tried again with the picture.
    if (groups[0].size() == 4 && t.find('-') != std::string_view::npos) {
        year = std::stoi(groups[0]);
        month = std::stoi(groups[1]);
        day = std::stoi(groups[2]);
        // The length tests come before valid_date because chrono's day and month types hold only
        // small values.
        if (groups[1].size() > 2 || groups[2].size() > 2 || !valid_date(year, month, day)) return false;
        store(year, month, day, stored);
        return true;
    }

    // The order of the picture's first D, M and Y.
    const std::string pic = four_digit_picture(picture);
    const size_t d = pic.find('D'), m = pic.find('M'), y = pic.find('Y');
    if (d == std::string::npos || m == std::string::npos || y == std::string::npos) return false;
    // Each rank counts how many of the other two letters stand earlier, which gives the index of
    // the typed group. "MM/DD/YYYY" has M at 0, D at 3 and Y at 6, so the ranks are month 0, day
    // 1, year 2.
    const int rank_d = int(d > m) + int(d > y), rank_m = int(m > d) + int(m > y), rank_y = int(y > d) + int(y > m);
    const std::string& ys = groups[size_t(rank_y)];
    if (groups[size_t(rank_d)].size() > 2 || groups[size_t(rank_m)].size() > 2) return false;
    if (ys.size() != 2 && ys.size() != 4) return false;
    day = std::stoi(groups[size_t(rank_d)]);
    month = std::stoi(groups[size_t(rank_m)]);
    year = std::stoi(ys);
    // The same window as full_year in filter.cpp; the two must agree, or a date would change
    // between typing and showing.
    if (ys.size() == 2) year += year >= 80 ? 1900 : 2000;
    if (!valid_date(year, month, day)) return false;
    store(year, month, day, stored);
    return true;
}

bool read_typed_hour(const char* text, char hour[6]) {
    const std::string_view t = trimmed(text ? text : "");
    const size_t colon = t.find(':');
    // One or two hour digits and exactly two minute digits: "7:05" has its colon at 1 and length
    // 4, while "7:5" is too short.
    if (colon == std::string_view::npos || colon < 1 || colon > 2 || t.size() != colon + 3) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (i != colon && !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    const int h = std::stoi(std::string(t.substr(0, colon))), m = std::stoi(std::string(t.substr(colon + 1)));
    if (h > 23 || m > 59) return false;
    std::snprintf(hour, 6, "%02d:%02d", h, m);
    return true;
}

bool read_typed_quantity(const char* text, const char* thousands, std::int32_t* value) {
    std::string_view t = trimmed(text ? text : "");
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    const std::string_view sep = thousands ? thousands : "";
    long long v = 0;
    size_t digits = 0;
    for (size_t i = 0; i < t.size();) {
        if (std::isdigit(static_cast<unsigned char>(t[i]))) {
            v = v * 10 + (t[i] - '0');
            // Tested after each digit, so v cannot overflow however long the text is. 2147483648
            // is let through here because it is valid with a minus sign; the last check refuses it
            // without one.
            if (v > 2147483648LL) return false;
            ++digits;
            ++i;
        } else if (!sep.empty() && digits > 0 && t.substr(i, sep.size()) == sep) {
            // A separator counts only between digits, so ",5" and "5," are both refused.
            i += sep.size();
            if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i]))) return false;
        } else {
            return false;
        }
    }
    if (digits == 0) return false;
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    *value = std::int32_t(v);
    return true;
}

std::string stored_day_before_today(int days_back) {
    using namespace std::chrono;
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    // Takes the local calendar date and counts in whole days, so month ends and clock changes do
    // not matter: one day before 2027.03.01 is 2027.02.28.
    const sys_days today =
        year_month_day(std::chrono::year(t.tm_year + 1900), std::chrono::month(unsigned(t.tm_mon + 1)),
                       std::chrono::day(unsigned(t.tm_mday)));
    const year_month_day then(today - days(days_back));
    char out[11];
    store(int(then.year()), int(unsigned(then.month())), int(unsigned(then.day())), out);
    return out;
}

}  // namespace runlog
