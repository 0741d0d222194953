// Profile files (KORVANE.INI, WIN.INI, algo.def) with the semantics of the
// Windows profile functions.
//
// A profile file is lines of text: "[section]" starts a section, "key=value"
// is an entry, lines starting with ';' and anything else are kept as they
// are and otherwise ignored. Section names and keys match ignoring case;
// the first matching section and the first matching key in it count.
// Keys and values are trimmed of blanks; a value enclosed in a pair of
// double or single quotes loses them.
//
// File names: a name without a directory part is the file of that name in
// the Windows directory (windir.h); an existing file is found ignoring the
// case of its last component. A missing or unreadable file reads as empty.
// Reading never fails on the contents of a file (binary data, huge lines);
// files above 64 MiB read as empty and are not rewritten.
//
// Writing changes or adds exactly one line (or removes one entry or one
// section) and keeps every other line, their order and the line endings of
// the file. The new contents go to a temporary file in the same directory
// that is synced and renamed over the old one, so a crash leaves either the
// old or the new file. Writers in different processes are serialised by a
// lock on the directory.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

namespace win {

// Copies the value of section/key into buf (size bytes) and returns the
// number of bytes copied, without the terminator. A missing key or
// section gives def (nullptr counts as ""). A value longer than size-1
// bytes is cut to size-1 bytes.
// A cut never splits a UTF-8 sequence (the texts are UTF-8), so it may
// give up to three bytes less.
// section nullptr: buf gets the names of all sections (each once), each
// ended by a zero, and one more zero after the last; key nullptr: the same
// for the keys of the section. When a list does not fit, it is cut at the
// name that does not fit, ends with two zeros and size-2 is returned.
// buf nullptr or size <= 0: returns 0 and writes nothing.
PLATFORM_WIN_EXPORT int GetPrivateProfileString(const char* section, const char* key, const char* def, char* buf,
                                                int size, const char* file);

// The value of section/key read as a number: blanks, an optional sign and
// the leading decimal digits ("12abc" gives 12, "abc" gives 0, a value
// beyond the int range gives INT_MAX or INT_MIN). A missing key gives def.
PLATFORM_WIN_EXPORT int GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);

// Sets section/key to value, replacing the first entry of that key in the
// first matching section or adding a line at the end of that section; a
// missing section is added at the end of the file; a missing file is
// created (and the Windows directory with it).
// key nullptr removes the whole first matching section; value nullptr
// removes the entry. Returns true when the file now holds the change
// (removing something absent is success), false when section is nullptr or
// the file could not be written (the old file is then unchanged).
// Line breaks in section, key or value are refused (false).
PLATFORM_WIN_EXPORT bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                                                   const char* file);

// The same on WIN.INI in the Windows directory.
PLATFORM_WIN_EXPORT int GetProfileString(const char* section, const char* key, const char* def, char* buf, int size);
PLATFORM_WIN_EXPORT int GetProfileInt(const char* section, const char* key, int def);
PLATFORM_WIN_EXPORT bool WriteProfileString(const char* section, const char* key, const char* value);

}  // namespace win
