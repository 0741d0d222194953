// labeldemo print: records one printed job as the label application does
// (print.cpp). argv[1] is "print"; returns the exit status.
#pragma once

int run_print(int argc, char** argv);
