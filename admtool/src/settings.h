// The settings the administration program reads from KORVANE.INI.
//
// Directories come from section PATH: SYSTEM (the system directory: login
// tables for the user administration, the print log for its setup, the
// language files), LOGIN (the login tables for the start-up login) and LOG
// (the print log for browsing). A key that is missing, empty or "none"
// (any case) counts as not set: SYSTEM then gives the current working
// directory, LOGIN and LOG the system directory. Directories are used at
// their full length; "/" separates the table name.
#pragma once

#include <string>

namespace admtool {

inline constexpr const char* kIniFile = "KORVANE.INI";

std::string system_directory();

// The program-wide system directory: read again by read_system_directory()
// (at the main window's set-up and by the language dialog), used by the
// commands in between.
const std::string& read_system_directory();
const std::string& program_system_directory();
std::string login_directory();  // reads the system directory again when not set
std::string log_directory();

// INTERNATIONAL/Language, "English" when missing; at most 18 characters.
std::string current_language();

// dir + "/" + name (no second "/" when dir already ends with one).
std::string table_path(const std::string& dir, const char* name);

}  // namespace admtool
