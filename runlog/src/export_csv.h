// The CSV of the print log (export.h), built from open tables.
#pragma once

#include <tarvello/runlog/browser.h>

#include <string>

class TZajem;

namespace runlog {

class TVarTable;

// Appends the CSV of the jobs of log (walked from its first record in its
// current order) that pass filter, with their variables from vars, to out.
// The log's date picture is put back as it was.
void build_log_csv(TZajem& log, TVarTable& vars, const LogFilter& filter, std::string& out);

}  // namespace runlog
