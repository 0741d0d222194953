// The characters of a string as a std::string, for comparisons in tests.
#pragma once

#include <tarvello/idxkit/str.h>

#include <string>

inline std::string str_text(const Str& s) {
    return std::string(s.ptr() ? s.ptr() : "", s.len());
}
