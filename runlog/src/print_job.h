// Printing the print log: the job that pulls its lines from callbacks and
// lays them out on the default printer's pages.
#pragma once

#include <string>

class TRunLogDialog;

namespace runlog {

using LineCallback = int (*)(TRunLogDialog* browser, char* line);
using FirstVariableCallback = int (*)(TRunLogDialog* browser);

// Prints one job on the default printer: the record lines from line, each
// followed (print_variables) by its variable lines from variable_line once
// first_variable gave 0, under a page header with title, date and page
// number. title is the abort dialog's caption, doc_name the job's name,
// output a file instead of the printer (nullptr: the printer). While it
// prints, the browser's window is disabled and the abort dialog takes the
// input. 0 when the printer took the whole job; 1 when there is no
// printer, it refused the job, or the user stopped it.
int PrintLog(TRunLogDialog* browser, const char* title, const char* doc_name, const char* output, LineCallback line,
             LineCallback variable_line, FirstVariableCallback first_variable, int print_variables);

// What the last PrintLog did, for telling the user.
struct PrintOutcome {
    bool printed = false;  // the printer took the whole job
    bool stopped = false;  // the user stopped it
    bool to_file = false;  // the printer writes a PDF file at port
    std::string port;      // where the job went ("" without a printer)
    std::string error;     // why the job failed, or the printer could not be used; "" otherwise
};
const PrintOutcome& last_print_outcome();

// Runs the print options dialog (PRINTDLG) and stores its choices in the
// browser; false when it was cancelled.
bool run_print_options(TRunLogDialog* browser);

}  // namespace runlog
