// admtool: the supervisor's administration program of the Tarvello label
// application (see commandline.h for its command line).
#include "commandline.h"
#include "setupapp.h"

#include <tarvello/platform/win/qtapp.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  admtool::CommandLine cl = admtool::ParseCommandLine(args);
  switch (cl.action) {
    case admtool::CommandLine::Action::Help:
      admtool::PrintUsage(stdout);
      return 0;
    case admtool::CommandLine::Action::Bad:
      std::fprintf(stderr, "admtool: %s (admtool --help tells the usage)\n", cl.error.c_str());
      return admtool::kExitUsage;
    case admtool::CommandLine::Action::Init:
      return admtool::RunInit(cl, admtool::LibraryServices(), stdin, stdout, stderr);
    case admtool::CommandLine::Action::Run:
      break;
  }
  win::ensure_application();
  return admtool::RunAdmtool(admtool::LibraryServices());
}
