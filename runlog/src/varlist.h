// The variables of one logged job: the line that the variable list and the
// printout show for a variable record, and the dialog "Variable list".
#pragma once

class TWindowsObject;

namespace runlog {

class TVarTable;

// The current variable record as a line: name, type text, initial value,
// flag text, step and count, separated by tabs, each piece cut to 190
// characters; out has room for size bytes.
void build_variable_line(TVarTable& vars, char* out, int size);

// The variable list (VARDLG) of log record `id` on the browser's variables
// table `vars` of table `name`, in the order *order (0, 1, 2); the radio
// buttons reopen the table in another order and store it in *order.
// Returns the dialog's end code.
int run_var_list_dialog(TWindowsObject* parent, const char* name, TVarTable* vars, int* order, long id);

}  // namespace runlog
