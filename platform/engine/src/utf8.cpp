#include "utf8.h"

#include <tarvello/platform/win/windir.h>

namespace engine::detail {

bool valid_utf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

void cut_text(std::string& s, std::size_t n) {
    if (s.size() <= n) return;
    // In well-formed UTF-8 the shared cut rule backs up to the lead byte of
    // the character that n splits.
    s.resize(valid_utf8(s) ? win::utf8_cut(s, n) : n);
}

}  // namespace engine::detail
