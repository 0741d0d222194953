// The print log as CSV: the jobs that pass a filter, each with the
// variables recorded with it, for a spreadsheet or another program.
//
// The text is UTF-8, fields separated by commas and quoted where they hold
// a comma, a quote or a line break (RFC 4180), lines ending in CRLF. The
// first line names the columns:
//   Date,Time,User,Label name,Quantity,Id,Variable,Type,Value,Flag,Step,Count
// Then one line per variable of each job, in the order of recording; a job
// without variables has one line with the variable columns empty. Jobs come
// in date and time order. Dates are in the user's short date format (WIN.INI
// [Intl] sShortDate) with the year in four digits, times as HH:MM:SS.
#pragma once

#include <tarvello/runlog/runlog_export.h>

#include <string>

struct LogFilter;

namespace runlog {

// Results of export_log_csv besides 0 (written).
inline constexpr int kExportBadDate = -1;      // from or to is not a date
inline constexpr int kExportWriteFailed = -2;  // the output could not be written whole

// Writes the CSV of the print log table log_table and its variables table
// var_table to the file descriptor fd (standard output: 1), the jobs from
// the date from to the date to (each nullptr or "" for no bound; typed as
// YYYY-MM-DD or in the user's short date format, two-digit years 1980 to
// 2079). The engine must be started. Returns 0, kExportBadDate,
// kExportWriteFailed, or the engine's code when a table cannot be opened;
// error then says what failed.
RUNLOG_EXPORT int export_log_csv(const char* log_table, const char* var_table, const char* from, const char* to, int fd,
                                 std::string* error);

}  // namespace runlog
