// admtool: the supervisor's administration program of the Tarvello label
// application (see commandline.h for its command line).
#include "commandline.h"
#include "setupapp.h"

#include <tarvello/platform/win/qtapp.h>

#include <cstdio>
#include <string>
#include <vector>

// Parses the arguments and either finishes a command on the standard streams, returning its exit
// code, or falls out of the switch to start the windowed program. Only that last path sets up the
// GUI application, so the subcommands do not go through it.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    admtool::CommandLine cl = admtool::parse_command_line(args);
    switch (cl.action) {
        case admtool::CommandLine::Action::kHelp:
            admtool::print_usage(stdout);
            return 0;
        case admtool::CommandLine::Action::kBad:
            std::fprintf(stderr, "admtool: %s (admtool --help tells the usage)\n", cl.error.c_str());
            return admtool::kExitUsage;
        case admtool::CommandLine::Action::kInit:
            return admtool::run_init(cl, admtool::library_services(), stdin, stdout, stderr);
        case admtool::CommandLine::Action::kMigrate:
            return admtool::run_migrate_command(cl, stdout, stderr);
        case admtool::CommandLine::Action::kExport:
            return admtool::run_export(cl, admtool::library_services(), stdin, stdout, stderr);
        case admtool::CommandLine::Action::kRun:
            break;
    }
    // Has to come before run_admtool, because Qt needs its application object before a window is
    // created.
    win::ensure_application();
    return admtool::run_admtool(admtool::library_services());
}
