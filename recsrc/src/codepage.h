// Code pages of dBASE text: the conversion between the bytes of a data file
// (or an index key) in its code page and the UTF-8 that the record source
// hands out and takes.
//
// A Converter is made once per code page number and kept for the life of
// the process (Converter::get); it never changes after it is made, so it
// may be used from any thread.
//
// Single-byte code pages (the DOS and Windows pages of dBASE files) are
// converted through a table of 256 entries filled from the C library's
// iconv when the converter is made; the multi-byte pages (932, 936, 949,
// 950) and UTF-8 (65001) go through iconv or a strict UTF-8 check at each
// call. Bytes that the code page gives no character for become U+FFFD;
// nothing is dropped. A code page that iconv does not know converts its
// ASCII bytes and turns every other byte into U+FFFD (known() is false).
// Code page 0 stands for "bytes as stored": no conversion either way.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace recsrc::cp {

inline constexpr int kAsStored = 0;
inline constexpr int kUtf8 = 65001;
inline constexpr int kDefaultCodePage = 437;  // the DOS default

// The code page that a dBASE language driver byte (header offset 29) names;
// 0 for the byte 0 and for bytes that name none.
int of_language_driver(unsigned char driver);

// The code page for data files whose language driver byte names none:
// KORVANE.INI, section "dBASE", key "CodePage" (default 437).
int setting_code_page();

class Converter {
public:
    // The converter of code page number (kept for the process); never null.
    static const Converter& get(int number);

    int number() const { return number_; }
    // False when iconv does not know the code page (see above).
    bool known() const { return known_; }

    // Appends the UTF-8 text of bytes to out.
    void to_utf8(std::string_view bytes, std::string& out) const;
    // Writes the UTF-8 text of bytes into out (room for room bytes), whole
    // characters only, and returns the number of bytes written (no
    // terminator is written).
    std::size_t to_utf8(std::string_view bytes, char* out, std::size_t room) const;
    // The bytes in this code page of the UTF-8 text into out; false when
    // the text is no valid UTF-8 or holds a character the code page lacks.
    bool from_utf8(std::string_view text, std::string& out) const;

    explicit Converter(int number);  // use Get
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

private:
    struct Char {
        unsigned char length = 0;
        char bytes[3] = {};  // the UTF-8 of one character of the BMP
    };
    enum class Mode { kAsStored, kTable, kMultibyte, kUtf8 };

    void to_utf8_multibyte(std::string_view bytes, std::string& out) const;

    int number_;
    bool known_ = false;
    Mode mode_ = Mode::kTable;
    std::string iconv_name_;
    std::array<Char, 256> table_{};                      // Mode::kTable
    std::unordered_map<char32_t, unsigned char> bytes_;  // Mode::kTable, the way back
};

}  // namespace recsrc::cp
