// The settings of an old installation that this system reads, moved from
// the KORVANE.INI and WIN.INI of its directory into the Windows directory's
// files: KORVANE.INI [LogFile], [INTERNATIONAL] and [dBASE] whole, [PATH]
// SYSTEM, LOGIN and LOG set to the new directory (SYSTEM always); WIN.INI
// [Intl] whole and [windows] device. Other keys, and secrets such as a
// table password, are not moved.
#pragma once

#include <functional>
#include <string>

namespace admtool {

// The file name (KORVANE.INI, WIN.INI) in dir, found ignoring case; "" when
// there is none.
std::string old_settings_file(const std::string& dir, const char* name);

// Moves the settings; moved gets "setting FILE [SECTION] KEY=VALUE" for each,
// left what it could not move with why.
void migrate_settings(const std::string& old_dir, const std::string& new_dir,
                      const std::function<void(const std::string&)>& moved,
                      const std::function<void(const std::string&, const std::string&)>& left);

}  // namespace admtool
