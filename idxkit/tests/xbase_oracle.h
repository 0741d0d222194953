// Perl's XBase::Index (Debian libdbd-xbase-perl) as an independent reader
// of the index files the library writes: xbase_entries.pl lists what it
// sees, "recno<TAB>key" per entry, and the tests compare that with their
// own walk in the same form.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace xbase_oracle {

inline bool available() {
    return std::system("perl -MXBase::Index -e 1 >/dev/null 2>&1") == 0;
}

#define SKIP_WITHOUT_XBASE()                                                                    \
    do {                                                                                        \
        if (!xbase_oracle::available()) GTEST_SKIP() << "Perl's XBase::Index is not installed"; \
    } while (0)

// What the reader lists for file (kind C, N or D; tag for MDX files); the
// error text of the reader on failure, after "FAILED: ".
inline std::string entries(const std::string& file, char kind, const std::string& tag = "") {
    std::string command = std::string("perl '") + TARVELLO_SOURCE_DIR + "/idxkit/tests/xbase_entries.pl' '" + file +
                          "' " + kind + (tag.empty() ? "" : " '" + tag + "'") + " 2>&1";
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return "FAILED: popen";
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    if (pclose(p) != 0) return "FAILED: " + out;
    return out;
}

// One listed line: a character key in hex, as the reader shows it.
inline std::string hex_line(long recno, const char* key, std::size_t len) {
    static const char digits[] = "0123456789abcdef";
    std::string line = std::to_string(recno) + "\t";
    for (std::size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        line += digits[c >> 4];
        line += digits[c & 15];
    }
    return line + "\n";
}

// One listed line: a number by value, as %.10g.
inline std::string number_line(long recno, double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%ld\t%.10g\n", recno, value);
    return text;
}

}  // namespace xbase_oracle
