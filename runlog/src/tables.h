// The print log table and the log variables table: their fields, keys and
// indexes, how they are opened, created and repaired, and the small
// operations that recording, the browser and printing share.
//
// Print log table, two layouts of the same six fields (the deliverable that
// creates a table gives it its own layout; both work on either):
//
//   field  RUNLOG layout        RUNLOGX layout
//   1      "Datum" D            "Datum" D
//   2      "Ura" A8             "Ura" A8
//   3      "User" A20           "Id" N
//   4      "Label name" A80     "User" A20
//   5      "Quantity" N         "Label name" A80
//   6      "Id" N               "Quantity" N
//   key    fields 1, 2          fields 1, 2, 3
//
// Each of "User", "Label name", "Quantity" and "Id" has a single-field
// secondary index whose index number is its field number; a field's number
// is always looked up by name in the table at hand (log_field, open_log_table_on).
//
// Log variables table: "Id" N, "Subid" N, "Var_name" A13, "Type" S,
// "Curr_value" A30, "Flag" S, "Step" S, "Quantity" N; key "Id", "Subid";
// composite secondary indexes "SOVariables" ("Id", "Var_name") and "SOType"
// ("Id", "Type"), whose numbers the engine hands out (TVarTable keeps them).
//
// Every open passes the system table password; creating a table protects it
// with it. Result codes are the record layer's (0 or an engine code) unless
// stated otherwise.
#pragma once

#include <tarvello/recsrc/zajem.h>

namespace runlog {

// Field names of the print log table.
inline constexpr const char* kDatum = "Datum";
inline constexpr const char* kUra = "Ura";
inline constexpr const char* kId = "Id";
inline constexpr const char* kUser = "User";
inline constexpr const char* kLabelName = "Label name";
inline constexpr const char* kQuantity = "Quantity";

// Field names of the log variables table (its "Id" and "Quantity" are kId
// and kQuantity).
inline constexpr const char* kSubid = "Subid";
inline constexpr const char* kVarName = "Var_name";
inline constexpr const char* kType = "Type";
inline constexpr const char* kCurrValue = "Curr_value";
inline constexpr const char* kFlag = "Flag";
inline constexpr const char* kStep = "Step";
inline constexpr const char* kSOVariables = "SOVariables";
inline constexpr const char* kSOType = "SOType";

// Variable order codes ("VarSort").
inline constexpr int kVarOrderRecorded = 0;
inline constexpr int kVarOrderName = 1;
inline constexpr int kVarOrderType = 2;

// Result when the user declines to create a missing table.
inline constexpr int kDeclined = 120;

// The two layouts of the print log table.
enum class LogLayout { kRunlog, kRunlogx };
// The layout this deliverable creates.
LogLayout own_layout();
// The layout last seen of print log `name` (own_layout() for one not seen
// yet): only a first guess, which every open checks against the table.
LogLayout known_layout(const char* name);
void remember_layout(const char* name, LogLayout layout);
// The number of print log field `field` in a table of `layout`; 0 for a
// name that is no print log field.
int layout_field(LogLayout layout, const char* field);

// The number of field `field` in the open table of z; 0 when it has none.
int log_field(TZajem& z, const char* field);

// The print log table object: an engine table object, nothing else.
// Opens the print log `name` on index `indexId` with the table password;
// when that fails, CreateLogTable(z, name, password, 0, indexId). 0 when
// open.
int OpenLogTable(TZajem* z, const char* name, int indexId);
// As OpenLogTable, on the index of field `field` (kId, kUser, kLabelName,
// kQuantity) in the table at hand, whichever its layout; 0 opens on the
// primary key.
int open_log_table_on(TZajem* z, const char* name, const char* field);
// Creates the print log `name` when it is missing (after asking: text 1011;
// kDeclined when the answer is No), or rebuilds the key and indexes of an
// existing table that cannot be opened; then opens it. A table is created
// with this deliverable's layout; an existing table keeps its own. Another
// program creating the same table at the same moment is waited for, never
// replaced.
int CreateLogTable(TZajem* z, const char* name, const char* password, int askPassword, int indexId);

// The log variables table object: an engine table object that keeps the
// numbers of the composite indexes "SOVariables" and "SOType" of its table,
// asked for when it is constructed.
class TVarTable : public TZajem {
public:
    TVarTable(TWindowsObject* parent, const char* name);
    int so_variables = 0;  // index number (256 + n), 0 when the engine refused
    int so_type = 0;
    int map_result = 0;  // the engine's answer when asked for them
    // The kept index number of order code 1 or 2; 0 for other codes.
    int order_index(int order) const;
};

// Opens the variables table `name` in variable order `order` (0, 1, 2;
// other codes: kDeclined and nothing done); when that fails,
// CreateVarTable. 0 when open.
int OpenVarTable(TVarTable* v, const char* name, int order);
// As CreateLogTable for the variables table (text 1014).
int CreateVarTable(TVarTable* v, const char* name, const char* password, int askPassword, int indexId,
                   const char* indexName, int openFlag);
// Goes to the first variable of log record `id`, or to the nearest record
// when it has none: the search result (0 found, 89 nearest, 101 when no
// record could be reached). Order codes 1 and 2 search their composite
// index, any other the field "Id".
int FindFirstVariable(TVarTable* v, long id, int order);
// Deletes every variable of log record `id`, whatever the order the table is
// open in. 101 when no record could be reached, else 1.
int DeleteVariables(TVarTable* v, long id);

// The texts of a variable type code (0..9; others: the text of 0) and of a
// flag code (0..2; others: the text of 0) into buf (room for 80 bytes).
char* TypeText(int code, char* buf);
char* FlagText(int code, char* buf);

// Reads a number field of the current record ("Id", "Quantity", ...) as the
// library reads numbers: as text, through its international settings, cut
// to a 32-bit whole number. def when the field cannot be read.
long read_number(TZajem& z, const char* field, long def);
// Puts a whole number into a field as decimal text.
int put_number(TZajem& z, const char* field, long value);

}  // namespace runlog
