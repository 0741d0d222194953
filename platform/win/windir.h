// The Windows directory, the system directory and the search for existing
// files whose name may differ in case; the text rules of names and buffers.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace win {

// The Windows directory: where KORVANE.INI, WIN.INI and KORVANE.lock live.
// $TARVELLO_WINDIR when set and not empty, else $XDG_CONFIG_HOME/tarvello,
// else $HOME/.config/tarvello. Read from the environment at every call; the
// directory is not created here (writers create it when they need it).
PLATFORM_WIN_EXPORT std::filesystem::path windows_directory();

// The system directory: where RESPACK.DLL and the language packs
// LNG_*.DLL are found. $TARVELLO_SYSDIR when set and not empty; else the
// value of PATH/SYSTEM in KORVANE.INI (the same setting the administration
// program reads) unless it is missing, empty or "none"; else the Windows
// directory.
PLATFORM_WIN_EXPORT std::filesystem::path system_directory();

// Copies the Windows directory into buf as a zero-terminated text and
// returns its length; when it does not fit (size too small) nothing is
// copied and the needed size including the terminator is returned.
PLATFORM_WIN_EXPORT int GetWindowsDirectory(char* buf, int size);

// A profile or data file name as the system gives it: a name without a
// directory part means the file of that name in the Windows directory; any
// other name is used as it stands.
PLATFORM_WIN_EXPORT std::filesystem::path in_windows_directory(const std::string& name);

// Finds an existing file (anything but a directory): the exact path
// first, then a file of the same directory whose last component matches
// ignoring case (ASCII). Returns the path found, or an empty path when
// neither exists. Only the last component
// is matched loosely; the directories must exist as written. When several
// names match loosely, the first in byte order of the names is taken.
PLATFORM_WIN_EXPORT std::filesystem::path find_existing_file(const std::filesystem::path& path);

// Case-insensitive equality of two texts for ASCII letters (the rule for
// section names, keys, resource names and file names).
PLATFORM_WIN_EXPORT bool equal_ignoring_case(std::string_view a, std::string_view b);

// The length of text cut to at most max bytes without splitting a UTF-8
// character (the rule for every text cut to a buffer). A cut backs up at
// most three continuation bytes to the lead byte of their character, so
// bytes that are no UTF-8 are cut where they stand.
PLATFORM_WIN_EXPORT std::size_t utf8_cut(std::string_view text, std::size_t max);

// The length in bytes of the first max_chars characters of text, by the same
// rule: a character is a lead byte and up to three continuation bytes after
// it; any other byte is a character of its own.
PLATFORM_WIN_EXPORT std::size_t utf8_cut_chars(std::string_view text, std::size_t max_chars);

}  // namespace win
