// The print log browser: the dialog "Edit Log File" (TRunLogDialog), in
// which a supervisor looks through the recorded jobs, filters and sorts
// them, corrects a record, deletes records, looks at a job's variables and
// prints the log; and the print callbacks that read the browser's tables.
//
// _Browse_log_file (runlog.h) runs the dialog modally. The dialog owns both
// tables from construction to destruction.
//
// Dates of the filter are held as "CCYY.MM.DD" text (four-digit years), so
// that ranges across the turn of a century compare right; what a person
// sees and types, and what KORVANE.INI keeps, is in the user's short date
// format.
#pragma once

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/types.h>
#include <tarvello/platform/win/printer.h>
#include <tarvello/recsrc/zajem.h>
#include <tarvello/runlog/runlog_export.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace runlog {
class TVarTable;
}

// The browser's filter: which ranges take part and their inclusive bounds.
// Empty user and label bounds do not limit.
struct LogFilter {
    int On = 0;      // the filter switch
    int DateOn = 0;  // the five range switches
    int HourOn = 0;
    int UserOn = 0;
    int LabelOn = 0;
    int QtyOn = 0;
    char LowDate[11] = "1980.01.01";  // "CCYY.MM.DD"
    char HiDate[11] = "2099.12.31";
    char LowHour[9] = "00:00";  // hours and minutes, five characters used
    char HiHour[9] = "23:59";
    char LowUser[21] = "";
    char HiUser[21] = "";
    char LowLabel[81] = "";
    char HiLabel[81] = "";
    std::int32_t LowQty = 0;
    std::int32_t HiQty = 999999;
};

// Control ids of the browser (RUNLOGDLG).
enum : int {
    IdLogQty = 107,
    IdLogSortDate = 108,
    IdLogSortUser = 109,
    IdLogSortLabel = 110,
    IdLogSortQty = 111,
    IdLogList = 112,
    IdLogFilterOn = 113,
    IdLogUser = 114,
    IdLogLabel = 115,
    IdLogListFrame = 116,
    IdLogEditFrame = 119,
    IdLogSave = 105,
    IdLogDelete = 106,
    IdLogPrint = 117,
    IdLogFilter = 118,
    IdLogDeleteAll = 120,
    IdLogVars = 121,
};

// The size of the line buffer that the print callbacks fill.
inline constexpr int kPrintLineSize = 1280;

class RUNLOG_EXPORT TRunLogDialog : public TDialog {
public:
    // Opens (or offers to create) both tables; a table that cannot be
    // opened leaves the list empty.
    TRunLogDialog(TWindowsObject* parent, const char* log_table, const char* var_table);
    ~TRunLogDialog() override;

    void SetupWindow() override;

    // Rebuilds the list from the table: one line per record that passes
    // the filter, its record number as the line's data.
    void FillLogList();
    // 1: the selected record into the edit fields, "&Save" enabled; 0: the
    // edit fields emptied, "&Save" disabled.
    void ShowSelectedRecord(int show);
    // Writes the three edit fields into the selected record.
    void SaveEditedRecord();
    // The filter test on the current record of the print log table: 1
    // passes, 0 fails.
    int PassesFilter();

    char LogTableName[81] = "";
    char VarTableName[81] = "";
    TZajem* LogTable = nullptr;
    runlog::TVarTable* VarTable = nullptr;  // keeps the numbers of its composite indexes
    int DeletePrinted = 0;                  // print options
    int PrintVariables = 0;
    LogFilter Filter;
    int SortCode = 0;                      // 0 date and time, 3 user, 4 label name, 5 quantity
    int VarOrder = 0;                      // 0 recording, 1 name, 2 type
    std::int32_t CurrentId = 0;            // the record being printed
    std::vector<std::int32_t> PrintedIds;  // records handed to the printer in this job

    TEdit* UserEdit;
    TEdit* LabelEdit;
    TEdit* QtyEdit;
    TGroupBox* EditFrame;
    TGroupBox* ListFrame;
    TRadioButton* SortButtons[4];
    TListBox* List;
    TCheckBox* FilterBox;

protected:
    void Ok(TMessage& msg) override;
    void ListSelChange(TMessage& msg);
    void ListDblClick(TMessage& msg);
    void ListSelCancel(TMessage& msg);
    void ListErrSpace(TMessage& msg);
    void SaveButton(TMessage& msg);
    void DeleteButton(TMessage& msg);
    void DeleteAllButton(TMessage& msg);
    void PrintButton(TMessage& msg);
    void HelpButton(TMessage& msg);
    void SortButton(TMessage& msg);
    void FilterCheck(TMessage& msg);
    void FilterButton(TMessage& msg);
    void VarsButton(TMessage& msg);
    void EnterIdle(TMessage& msg);  // F1 in a dialog the browser opened
    void ExportButton(TMessage& msg);

private:
    void Sort(int code);
    void DisableSave();
    long SelectedRecord() const;  // the record number of the selected line, -1 without one
    void DeletePrintedRecords();
    void TellWherePrinted();
    void ColumnsToWidth();
    std::int32_t SelectedId() const;  // the Id of the selected line's job, -1 without one

    std::vector<std::int32_t> line_ids_;  // the Id of each line's job
    std::int32_t keep_selected_id_ = -1;  // the next FillLogList chooses this job ...
    int keep_selected_index_ = -1;        // ... or this line
    int label_chars_ = 16;                // label names longer than this are shortened
    double list_units_px_ = 0;            // pixels per dialog unit of the list's width
};

namespace runlog {
// Chooses the file of an export: the path, or "" to cancel. The browser
// asks with the desktop's file chooser unless a chooser is set (tests);
// without a display there is none and nothing is exported. Returns the
// previous chooser; pass {} to remove.
using ExportFileChooser = std::function<std::string(HWND owner, const char* caption)>;
RUNLOG_EXPORT ExportFileChooser set_export_file_chooser(ExportFileChooser chooser);
}  // namespace runlog

extern "C" {

// Print callbacks (line: kPrintLineSize bytes).
// The next record that passes the filter as a tab-separated line: 0, -2
// when the table's end follows, -1 when there is no such record.
RUNLOG_EXPORT int ZgradiNiz(TRunLogDialog* browser, char* line);
// The next variable of the record being printed: 0, -2 when the table's
// end follows, -1 when the record has no more variables (no line).
RUNLOG_EXPORT int ZgradiVarNiz(TRunLogDialog* browser, char* line);
// Puts the variables table on the record's variables: 0, or -1 when no
// variable record could be reached.
RUNLOG_EXPORT int VarPrvi(TRunLogDialog* browser);

// The abort dialog's procedure and the job's abort procedure.
RUNLOG_EXPORT int PRINTDLGPROC(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
RUNLOG_EXPORT int ABORTPROC(win::HDC dc, int code);

}  // extern "C"
