// Code pages of dBASE text, for programs that read dBASE files or index
// keys themselves (TZajem converts its texts on its own, zajem.h).
//
// Code pages are Windows code page numbers (437, 850, 852, 1252, ...;
// 65001 for UTF-8); the conversion is the C library's iconv. Bytes that the
// code page has no character for become U+FFFD; a code page the C library
// does not know converts ASCII only (every other byte becomes U+FFFD).
#pragma once

#include <tarvello/recsrc/recsrc_export.h>

#include <string>
#include <string_view>

namespace recsrc {

// The code page a dBASE language driver byte (header offset 29) names; 0
// for the byte 0 and for bytes that name none.
RECSRC_EXPORT int CodePageOfLanguageDriver(unsigned char driver);
// The code page of data files whose language driver byte is 0: KORVANE.INI
// [dBASE] CodePage, default 437.
RECSRC_EXPORT int DbfCodePageSetting();
// Whether the C library converts the code page.
RECSRC_EXPORT bool CodePageKnown(int code_page);
// Bytes in the code page as UTF-8.
RECSRC_EXPORT std::string CodePageToUtf8(int code_page, std::string_view bytes);
// UTF-8 text in the code page; false when the text is no valid UTF-8 or
// holds a character the code page lacks.
RECSRC_EXPORT bool Utf8ToCodePage(int code_page, std::string_view text, std::string& out);

}  // namespace recsrc
