// The command line of admtool:
//
//   admtool                              the administration program (needs a display)
//   admtool init DIR [--password-stdin]  sets up the login tables of a new system directory
//   admtool migrate OLD_DIR NEW_DIR      moves an existing installation in (migrate.h)
//   admtool export DIR [--from DATE] [--to DATE] [--password-stdin]
//                                        the print log of DIR as CSV on standard output
//   admtool --help                       the usage
//
// Bad usage gives one line on stderr and exit code 2.
#pragma once

#include "services.h"

#include <cstdio>
#include <string>
#include <vector>

namespace admtool {

inline constexpr int kExitUsage = 2;
inline constexpr int kExitFailed = 1;

struct CommandLine {
    enum class Action { kRun, kInit, kExport, kMigrate, kHelp, kBad } action = Action::kBad;
    std::string dir;              // init, export; migrate: OLD_DIR
    bool password_stdin = false;  // init, export
    std::string from, to;         // export: the date range, "" for none
    std::string new_dir;          // migrate
    std::string error;            // Bad: what was wrong, one line
};

CommandLine parse_command_line(const std::vector<std::string>& args);  // without the program name

void print_usage(std::FILE* to);

// Reads the supervisor password: one line of in (without its line end)
// when from_stdin, else twice from the terminal without echo, both the
// same. False with a one-line reason in error when it cannot be read or
// the two differ.
bool read_supervisor_password(bool from_stdin, std::FILE* in, std::string& password, std::string& error);

// Reads the supervisor's password once: one line of in when from_stdin,
// else from the terminal without echo.
bool read_password_once(bool from_stdin, std::FILE* in, std::string& password, std::string& error);

// admtool export: after the supervisor's password (checked against the
// login tables), the print log of dir as CSV on out. Returns the exit code.
int run_export(const CommandLine& cl, const Services& services, std::FILE* in, std::FILE* out, std::FILE* err);

// admtool init: creates the login tables of dir with the password; the
// outcome is one line on out or err. Returns the exit code.
int run_init(const CommandLine& cl, const Services& services, std::FILE* in, std::FILE* out, std::FILE* err);

// admtool migrate (migrate.h), when this build has the login library.
int run_migrate_command(const CommandLine& cl, std::FILE* out, std::FILE* err);

}  // namespace admtool
