// admtool migrate OLD_DIR NEW_DIR: moves an existing installation, whose
// tables are Paradox tables, into this system:
//   - the users (PWORD) and the login settings (KORVANE): every password
//     kept in the clear by the old tables becomes an Argon2id hash at once;
//   - the print log (RUNLOG) and its variables (VARLOG) with their Ids,
//     dates, times and running numbers, keys and indexes, so the next job
//     continues after the highest Id;
//   - every other Paradox table of OLD_DIR as label data;
//   - the settings of OLD_DIR's KORVANE.INI and WIN.INI that this system
//     reads, into the Windows directory, the paths set to NEW_DIR.
// The tables go through the table engine, so NEW_DIR's tables are files or
// live on the database server as the engine's setting says. A NEW_DIR that
// already holds a system (any of those four tables) is refused before
// anything is written. OLD_DIR is only read.
#pragma once

#include <cstdio>
#include <string>

namespace admtool {

// Prints each table, user count and setting moved and each thing left
// (with why) on out, failures on err. Returns the exit code: 0 when the
// system tables found were moved (label tables left are reported, not
// failures), 1 otherwise.
int run_migrate(const std::string& old_dir, const std::string& new_dir, std::FILE* out, std::FILE* err);

}  // namespace admtool
