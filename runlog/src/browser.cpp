// The print log browser "Edit Log File" (RUNLOGDLG) and the print
// callbacks that walk its tables.
//
// The list holds one line per record that passes the filter, in the order
// of the table's current index; each line's data is the record's number in
// that order, through which a selected line reaches its record.
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>

#include "browser_layout.h"
#include "export_csv.h"
#include "filter.h"
#include "library.h"
#include "print_job.h"
#include "tables.h"
#include "varlist.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/filewrite.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/qtapp.h>

#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

using namespace runlog;

namespace {

constexpr unsigned long kBrowserHelp = 436;

enum : unsigned {
    kIdsTooLarge = 1000,
    kIdsDocName = 1002,
    kIdsAbortTitle = 1010,
    kIdsDeleteRecords = 1012,
    kIdsAreYouSure = 1013,
    kIdsWrittenTo = 1035,
    kIdsNotPrinted = 1036,
    kIdsPrintCaption = 1037,
    kIdsSummary = 1051,
    kIdsExportCaption = 1052,
    kIdsExported = 1053,
    kIdsNotExported = 1054,
};

constexpr int kTabStops[4] = {42, 67, 185, 267};
constexpr int kIdSummary = 122;  // the line under the list: jobs listed and their quantity
constexpr int kIdExport = 123;
constexpr int kListUnits = 324;  // the list's width in the template, dialog units
// The columns when the list is wider than the template: date, time and user
// keep their room, the label name takes what is left before the quantity.
constexpr int kUserColumnEnd = 150;
constexpr int kQuantityColumnUnits = 52;
constexpr int kTemplateLabelChars = 16;
// Runs parallel to kSortCodes and SortButtons: one slot number selects the field, the code and the
// radio button. The null entry stands for date and time order, which has no single field here.
constexpr const char* kSortFields[4] = {nullptr, kUser, kLabelName, kQuantity};  // sort codes 0, 3, 4, 5
constexpr int kSortCodes[4] = {0, 3, 4, 5};

// Turns a stored sort code into its slot, for example 4 into 2. An unknown code gives slot 0, date
// order.
int sort_slot(int code) {
    for (int i = 0; i < 4; ++i)
        if (kSortCodes[i] == code) return i;
    return 0;
}

// A field of the current record as text; false when it cannot be read.
bool read(TZajem& z, const char* field, char* buf, int size, int decimals) {
    // Emptied first, so that a read that fails without writing still leaves a terminated text;
    // many callers ignore the result and use the buffer anyway.
    buf[0] = 0;
    return z.Get_Rec_Field(field, size, buf, decimals) == 0;
}

// The first five bytes of a time ("HH:MM").
void cut_time(char* time) {
    // "14:05:33" becomes "14:05", the form of the filter's hour bounds; a shorter text stays as it
    // is.
    if (std::strlen(time) > 5) time[5] = 0;
}

// A label name of more than fit characters as "..." and its last fit - 3.
std::string short_label(const char* label, int fit) {
    std::vector<size_t> starts;  // byte offset of each character
    for (size_t i = 0; label[i]; ++i)
        if ((static_cast<unsigned char>(label[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (int(starts.size()) <= fit) return label;
    return std::string("...") + (label + starts[starts.size() - size_t(fit - 3)]);
}

// Enter in the list loads the chosen job into the fields, as a double
// click does, instead of pressing the dialog's default button.
class EnterInList : public QObject {
public:
    EnterInList(QObject* parent, std::function<void()> enter) : QObject(parent), enter_(std::move(enter)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                enter_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> enter_;
};

runlog::ExportFileChooser& export_chooser() {
    static runlog::ExportFileChooser chooser;
    return chooser;
}

// Text and caption need a buffer each because both are in use during the same MessageBox call.
// Callers that only inform leave answer null.
void message(HWND owner, unsigned text, unsigned caption, unsigned flags, int* answer = nullptr) {
    char t[kTextSize], c[kTextSize];
    const int a = win::MessageBox(owner, load_text(text, t), load_text(caption, c), flags);
    if (answer) *answer = a;
}

}  // namespace

TRunLogDialog::TRunLogDialog(TWindowsObject* parent, const char* log_table, const char* var_table)
    : TDialog(parent, "RUNLOGDLG", language_module()) {
    UserEdit = new TEdit(this, IdLogUser, 21);
    LabelEdit = new TEdit(this, IdLogLabel, 81);
    QtyEdit = new TEdit(this, IdLogQty, 11);
    ListFrame = new TGroupBox(this, IdLogListFrame);
    EditFrame = new TGroupBox(this, IdLogEditFrame);
    for (int i = 0; i < 4; ++i)
        SortButtons[i] = new TRadioButton(this, IdLogSortDate + i);
    List = new TListBox(this, IdLogList);
    FilterBox = new TCheckBox(this, IdLogFilterOn);
    std::snprintf(LogTableName, sizeof LogTableName, "%s", log_table ? log_table : "");
    std::snprintf(VarTableName, sizeof VarTableName, "%s", var_table ? var_table : "");

    // Both tables stay open while the dialog exists; a table that cannot be
    // opened or created leaves the list empty.
    TWindowsObject* owner = parent;
    LogTable = new TZajem(KindParadox, owner);
    VarTable = new TVarTable(owner, VarTableName);
    const std::string password = TablePassword();
    if (LogTable->Open_File(LogTableName, password.c_str(), 0, 0, nullptr, 1) != 0)
        CreateLogTable(LogTable, LogTableName, password.c_str(), 0, 0);
    if (VarTable->Open_File(VarTableName, password.c_str(), 0, 0, nullptr, 0) != 0)
        CreateVarTable(VarTable, VarTableName, password.c_str(), 0, 0, nullptr, 0);
    Filter.On = 0;
    DeletePrinted = 0;

    on_notify(IdLogList, LBN_SELCHANGE, &TRunLogDialog::ListSelChange);
    on_notify(IdLogList, LBN_DBLCLK, &TRunLogDialog::ListDblClick);
    on_notify(IdLogList, LBN_SELCANCEL, &TRunLogDialog::ListSelCancel);
    on_notify(IdLogList, LBN_ERRSPACE, &TRunLogDialog::ListErrSpace);
    on_command(IdLogSave, &TRunLogDialog::SaveButton);
    on_command(IdLogDelete, &TRunLogDialog::DeleteButton);
    on_command(IdLogDeleteAll, &TRunLogDialog::DeleteAllButton);
    on_command(IdLogPrint, &TRunLogDialog::PrintButton);
    on_command(IDHELP, &TRunLogDialog::HelpButton);
    for (int i = 0; i < 4; ++i)
        on_command(IdLogSortDate + i, &TRunLogDialog::SortButton);
    on_command(IdLogFilterOn, &TRunLogDialog::FilterCheck);
    on_command(IdLogFilter, &TRunLogDialog::FilterButton);
    on_command(IdLogVars, &TRunLogDialog::VarsButton);
    on_command(kIdExport, &TRunLogDialog::ExportButton);
    on_message(WM_ENTERIDLE, &TRunLogDialog::EnterIdle);
}

TRunLogDialog::~TRunLogDialog() {
    // The tables are closed before they are deleted, because the destructor of TZajem frees memory
    // but closes nothing. The 1 also withdraws the table password from the engine.
    LogTable->Close_File(1);
    VarTable->Close_File(1);
    delete LogTable;
    delete VarTable;
}

void TRunLogDialog::SetupWindow() {
    TDialog::SetupWindow();
    List->SetTabStops(4, kTabStops);
    read_filter_settings(Filter, SortCode, VarOrder);
    FilterBox->SetCheck(Filter.On ? BF_CHECKED : BF_UNCHECKED);

    // Dates in the list appear in the user's short date format.
    char picture[20];
    win::GetProfileString("Intl", "sShortDate", "DD.MM.YY", picture, sizeof picture);
    LogTable->SetDatePicture(picture);

    if (SortCode != 3 && SortCode != 4 && SortCode != 5) SortCode = 0;
    const int slot = sort_slot(SortCode);
    open_log_table_on(LogTable, LogTableName, kSortFields[slot]);
    SortButtons[slot]->Check();

    FillLogList();
    DisableSave();

    QWidget* list = List->HWindow;
    if (HWindow && list) {
        list_units_px_ = double(list->width()) / kListUnits;
        list->installEventFilter(new EnterInList(list, [this] { ShowSelectedRecord(1); }));
        new BrowserLayout(HWindow, list, ListFrame->HWindow, [this] { ColumnsToWidth(); });
    }
}

// The label column takes the list's width beyond the template's; label
// names are shortened only where they do not fit it.
void TRunLogDialog::ColumnsToWidth() {
    QWidget* list = List->HWindow;
    if (!list || list_units_px_ <= 0) return;
    const int units = int(list->width() / list_units_px_);
    if (units <= kListUnits) {
        List->SetTabStops(4, kTabStops);
        label_chars_ = kTemplateLabelChars;
    } else {
        const int stops[4] = {kTabStops[0], kTabStops[1], kUserColumnEnd, units - kQuantityColumnUnits};
        List->SetTabStops(4, stops);
        const int average = std::max(1, QFontMetrics(list->font()).averageCharWidth());
        label_chars_ = std::max(kTemplateLabelChars, int((stops[3] - stops[2] - 4) * list_units_px_ / average));
    }
    keep_selected_id_ = SelectedId();
    FillLogList();
}

std::int32_t TRunLogDialog::SelectedId() const {
    const int sel = List->GetSelIndex();
    return sel >= 0 && size_t(sel) < line_ids_.size() ? line_ids_[size_t(sel)] : -1;
}

void TRunLogDialog::FillLogList() {
    List->ClearList();
    line_ids_.clear();
    long long total = 0;
    LogTable->Get_First_Rec();
    ShowWaitCursor();
    char date[15], time[30], user[30], label[100], quantity[30];
    char line[kPrintLineSize];
    do {
        if (!read(*LogTable, kDatum, date, sizeof date, 0)) date[0] = 0;
        read(*LogTable, kUra, time, sizeof time, 0);
        cut_time(time);
        read(*LogTable, kUser, user, sizeof user, 0);
        read(*LogTable, kLabelName, label, sizeof label, 0);
        if (!read(*LogTable, kQuantity, quantity, sizeof quantity, 0)) break;
        const long rec_no = LogTable->GetRecNum();
        const std::string shown = short_label(label, label_chars_);
        if (!PassesFilter()) continue;
        std::snprintf(line, sizeof line, "%s%c%s%c%s%c%s%c%s", date, 9, time, 9, user, 9, shown.c_str(), 9, quantity);
        const int index = List->AddString(line);
        if (index < 0) {  // no room: the list's out-of-space notification tells the user
            ShowArrowCursor();
            return;
        }
        List->SetItemData(index, rec_no);
        line_ids_.push_back(std::int32_t(read_number(*LogTable, kId, 0)));
        total += read_number(*LogTable, kQuantity, 0);
    } while (LogTable->Get_Next_Rec() == 0);

    // The job chosen before stays chosen (after Save, a new order or a
    // resize); after a Delete the line that took the deleted job's place.
    int select = 0;
    if (keep_selected_id_ >= 0) {
        const auto it = std::find(line_ids_.begin(), line_ids_.end(), keep_selected_id_);
        if (it != line_ids_.end()) select = int(it - line_ids_.begin());
    } else if (keep_selected_index_ >= 0) {
        select = std::min(keep_selected_index_, int(line_ids_.size()) - 1);
    }
    keep_selected_id_ = keep_selected_index_ = -1;

    HWND remove = GetItemHandle(IdLogDelete);
    if (List->GetCount() == 0) {
        List->SetSelIndex(-1);
        if (GetFocus() == remove) SetFocus(GetItemHandle(IDOK));
        EnableWindow(remove, false);
    } else {
        List->SetSelIndex(std::max(0, select));
        EnableWindow(remove, true);
    }
    SetDlgItemText(HWindow, kIdSummary,
                   fill_text(kIdsSummary, {std::to_string(line_ids_.size()), std::to_string(total)}).c_str());
    ShowArrowCursor();
}

// Tests the current record without moving the cursor, so FillLogList and ZgradiNiz can call it in
// the middle of their walks. With the filter off every record passes.
int TRunLogDialog::PassesFilter() {
    if (!Filter.On) return 1;
    // The date as "CCYY.MM.DD", so that it compares with the bounds by text.
    char picture[30], date[15], time[30], user[30], label[100], quantity[30];
    // The date picture is shared by the whole process, so it is saved and put back right after the
    // one read that needs another. As text, "1999.12.31" sorts before "2000.01.01", whereas
    // "31.12.99" would sort after "01.01.00".
    LogTable->GetDatePicture(picture);
    LogTable->SetDatePicture("YYYY.MM.DD");
    read(*LogTable, kDatum, date, sizeof date, 0);
    LogTable->SetDatePicture(picture);
    read(*LogTable, kUra, time, sizeof time, 0);
    cut_time(time);
    read(*LogTable, kUser, user, sizeof user, 0);
    read(*LogTable, kLabelName, label, sizeof label, 0);
    // The text only shows whether the field can be read; the value compared comes from
    // read_number. A record whose quantity cannot be read passes.
    if (!read(*LogTable, kQuantity, quantity, sizeof quantity, -1)) return 1;
    const long qty = read_number(*LogTable, kQuantity, 0);
    return record_passes(Filter, date, time, user, label, std::int32_t(qty)) ? 1 : 0;
}

long TRunLogDialog::SelectedRecord() const {
    const int sel = List->GetSelIndex();
    return sel < 0 ? -1 : long(List->GetItemData(sel));
}

// Also moves the focus to OK when the button holds it, before disabling it.
void TRunLogDialog::DisableSave() {
    HWND save = GetItemHandle(IdLogSave);
    if (save && GetFocus() == save) SetFocus(GetItemHandle(IDOK));
    EnableWindow(save, false);
}

void TRunLogDialog::ShowSelectedRecord(int show) {
    if (!show) {
        UserEdit->SetText("");
        LabelEdit->SetText("");
        QtyEdit->SetText("");
        DisableSave();
        return;
    }
    const long rec_no = SelectedRecord();
    // Without a selection, or when the record cannot be reached, the edit fields and the save
    // button stay as they are.
    if (rec_no < 0 || LogTable->Get_N_Rec(rec_no) != 0) return;
    char user[100], label[100], quantity[30];
    read(*LogTable, kUser, user, sizeof user, 0);
    read(*LogTable, kLabelName, label, sizeof label, 0);
    read(*LogTable, kQuantity, quantity, sizeof quantity, 0);
    UserEdit->SetText(user);
    LabelEdit->SetText(label);
    QtyEdit->SetText(std::to_string(read_number(*LogTable, kQuantity, 0)).c_str());
    // The enabled button doubles as the mark of a loaded record: Ok and PrintButton save the edit
    // fields only when it is enabled.
    EnableWindow(GetItemHandle(IdLogSave), true);
}

// Writes user, label name and quantity; date, time and Id stay. The list is not refreshed here,
// and a changed sort field may move the record to another number, so a caller that goes on using
// the list must refill it.
void TRunLogDialog::SaveEditedRecord() {
    const long rec_no = SelectedRecord();
    if (rec_no < 0) return;
    char user[21], label[81], quantity[11];
    UserEdit->GetText(user, sizeof user);
    LabelEdit->GetText(label, sizeof label);
    QtyEdit->GetText(quantity, sizeof quantity);
    // The record is made current first, because the Change_Field calls work on the current
    // record's buffer and Update_Rec then writes it to the table in one step.
    if (LogTable->Get_N_Rec(rec_no) != 0) return;
    LogTable->Change_Field(kUser, user, 0);
    LogTable->Change_Field(kLabelName, label, 0);
    LogTable->Change_Field(kQuantity, quantity, 0);
    LogTable->Update_Rec();
}

void TRunLogDialog::Ok(TMessage& msg) {
    // The edit fields are read while the window still shows them.
    if (IsWindowEnabled(GetItemHandle(IdLogSave))) SaveEditedRecord();
    TDialog::Ok(msg);
    // Uses members after TDialog::Ok has closed the window, so the dialog object must outlive that
    // call.
    write_sort_order(SortCode);
    write_var_sort(VarOrder);
}

// Selecting a line only empties the edit fields; a double click loads them. The text of the record
// loaded before can therefore not be saved into the newly selected one.
void TRunLogDialog::ListSelChange(TMessage&) {
    EnableWindow(GetItemHandle(IdLogDelete), true);
    DisableSave();
    ShowSelectedRecord(0);
}

void TRunLogDialog::ListDblClick(TMessage&) {
    ShowSelectedRecord(1);
}

void TRunLogDialog::ListSelCancel(TMessage&) {
    SetFocus(GetItemHandle(IDOK));
    EnableWindow(GetItemHandle(IdLogDelete), false);
    EnableWindow(GetItemHandle(IdLogSave), false);
}

void TRunLogDialog::ListErrSpace(TMessage&) {
    message(HWindow, kIdsTooLarge, kTextError, win::MB_ICONSTOP);
}

void TRunLogDialog::SaveButton(TMessage&) {
    keep_selected_id_ = SelectedId();
    SaveEditedRecord();
    FillLogList();
    ShowSelectedRecord(0);
}

void TRunLogDialog::DeleteButton(TMessage&) {
    const long rec_no = SelectedRecord();
    if (rec_no < 0) return;
    ShowWaitCursor();
    if (LogTable->Get_N_Rec(rec_no) == 0) {
        const long id = read_number(*LogTable, kId, 0);
        DeleteVariables(VarTable, id);
        LogTable->Delete_Rec();
        keep_selected_index_ = List->GetSelIndex();
        FillLogList();
    }
    SetFocus(GetItemHandle(IDOK));
    ShowSelectedRecord(0);
    ShowArrowCursor();
}

void TRunLogDialog::DeleteAllButton(TMessage&) {
    int answer = IDNO;
    message(HWindow, kIdsAreYouSure, kIdsDeleteRecords, win::MB_YESNO | win::MB_ICONQUESTION, &answer);
    if (answer != IDYES) return;
    ShowWaitCursor();
    // Both tables are closed before they are emptied; the 0 leaves the password with the engine in
    // the meantime.
    LogTable->Close_File(0);
    VarTable->Close_File(0);
    LogTable->Empty_File();
    VarTable->Empty_File();
    const std::string password = TablePassword();
    if (LogTable->Open_File(LogTableName, password.c_str(), 0, 0, nullptr, 1) != 0)
        CreateLogTable(LogTable, LogTableName, password.c_str(), 0, 0);
    if (VarTable->Open_File(VarTableName, password.c_str(), 0, 0, nullptr, 0) != 0)
        CreateVarTable(VarTable, VarTableName, password.c_str(), 0, 0, nullptr, 0);
    FillLogList();
    ShowSelectedRecord(0);
    ShowArrowCursor();
}

void TRunLogDialog::PrintButton(TMessage&) {
    if (!run_print_options(this)) return;
    if (IsWindowEnabled(GetItemHandle(IdLogSave))) SaveEditedRecord();
    LogTable->Get_First_Rec();
    PrintedIds.clear();
    char title[kTextSize], doc_name[kTextSize];
    const int result = PrintLog(this, load_text(kIdsAbortTitle, title), load_text(kIdsDocName, doc_name), nullptr,
                                ZgradiNiz, ZgradiVarNiz, VarPrvi, PrintVariables);
    // Only what the printer took whole is deleted: a job that failed or was
    // stopped keeps every record.
    if (result == 0 && DeletePrinted) DeletePrintedRecords();
    PrintedIds.clear();
    TellWherePrinted();
    FillLogList();
    ShowSelectedRecord(0);
}

// A PDF's path after it was written, or why a job failed; a job the user
// stopped and a system without a printer say nothing.
void TRunLogDialog::TellWherePrinted() {
    const PrintOutcome& outcome = last_print_outcome();
    char caption[kTextSize];
    std::string text;
    unsigned icon = win::MB_ICONINFORMATION;
    if (outcome.printed && outcome.to_file) {
        text = fill_text(kIdsWrittenTo, {outcome.port});
    } else if (!outcome.printed && !outcome.stopped && !outcome.error.empty()) {
        text = fill_text(kIdsNotPrinted, {outcome.error});
        icon = win::MB_ICONSTOP;
    } else {
        return;
    }
    win::MessageBox(HWindow, text.c_str(), load_text(kIdsPrintCaption, caption), win::MB_OK | icon);
}

// Finds records by Id and not by number, since each deletion shifts the numbers after it: once
// record 2 is gone, the former 3 is 2. A record is deleted only when the Id read back equals the
// one searched for.
void TRunLogDialog::DeletePrintedRecords() {
    ShowWaitCursor();
    for (std::int32_t id : PrintedIds) {
        DeleteVariables(VarTable, id);
        const std::string text = std::to_string(id);
        if (LogTable->Search_Rec(kId, text.c_str()) == 0 && read_number(*LogTable, kId, -1) == id)
            LogTable->Delete_Rec();
    }
    ShowArrowCursor();
}

// The jobs that pass the filter, with their variables, as CSV into a file
// the user chooses; the file is replaced whole or not at all.
void TRunLogDialog::ExportButton(TMessage&) {
    if (IsWindowEnabled(GetItemHandle(IdLogSave))) SaveEditedRecord();
    char caption[kTextSize];
    load_text(kIdsExportCaption, caption);
    const std::string file =
        export_chooser() ? export_chooser()(HWindow, caption)
        : win::interactive()
            ? QFileDialog::getSaveFileName(HWindow, QString::fromUtf8(caption), QStringLiteral("printlog.csv"),
                                           QStringLiteral("CSV (*.csv);;All files (*)"))
                  .toStdString()
            : std::string();
    if (file.empty()) return;
    keep_selected_id_ = SelectedId();
    std::string csv;
    ShowWaitCursor();
    build_log_csv(*LogTable, *VarTable, Filter, csv);
    const bool written = win::replace_file(file, csv);
    const std::string why = written ? std::string() : file + ": " + std::strerror(errno);
    ShowArrowCursor();
    // The walk moved the table's cursor: the list is read again.
    FillLogList();
    ShowSelectedRecord(0);
    const size_t jobs = line_ids_.size();
    if (written)
        win::MessageBox(HWindow, fill_text(kIdsExported, {std::to_string(jobs), file}).c_str(), caption,
                        win::MB_OK | win::MB_ICONINFORMATION);
    else
        win::MessageBox(HWindow, fill_text(kIdsNotExported, {why}).c_str(), caption, win::MB_OK | win::MB_ICONSTOP);
}

namespace runlog {
ExportFileChooser set_export_file_chooser(ExportFileChooser chooser) {
    return std::exchange(export_chooser(), std::move(chooser));
}
}  // namespace runlog

void TRunLogDialog::HelpButton(TMessage&) {
    win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kBrowserHelp);
}

// The filter, the variable list and the print options wait in their own
// loop with this browser as their owner: F1 held down there acts as the
// waiting dialog's Help button.
void TRunLogDialog::EnterIdle(TMessage& msg) {
    if (msg.WParam == MSGF_DIALOGBOX && GetKeyState(VK_F1) < 0)
        PostMessage(reinterpret_cast<HWND>(msg.LParam), WM_COMMAND, IDHELP, 0);
}

void TRunLogDialog::SortButton(TMessage& msg) {
    // Id 110 less 108 is slot 2, which holds sort code 4, the label name.
    Sort(kSortCodes[int(msg.WParam) - IdLogSortDate]);
}

void TRunLogDialog::Sort(int code) {
    const int slot = sort_slot(code);
    // Reopening in another order renumbers the records, so the list has to be rebuilt before any
    // line is used again.
    open_log_table_on(LogTable, LogTableName, kSortFields[slot]);
    SortCode = code;
    if (code != 0) write_sort_order(code);  // date order is stored when the dialog ends with OK
    FillLogList();
    ShowSelectedRecord(0);
}

// The check box decides the state of the switch, which is stored at once and not only on OK.
// FilterButton calls this too, to apply new bounds.
void TRunLogDialog::FilterCheck(TMessage&) {
    Filter.On = FilterBox->GetCheck() == BF_CHECKED ? 1 : 0;
    write_filter_switch(Filter.On);
    FillLogList();
    ShowSelectedRecord(0);
    DisableSave();
}

void TRunLogDialog::FilterButton(TMessage& msg) {
    run_filter_dialog(this, Filter);
    // While the filter is off, new bounds change nothing in the list; they take effect when it is
    // switched on.
    if (Filter.On) FilterCheck(msg);
}

void TRunLogDialog::VarsButton(TMessage&) {
    const long rec_no = SelectedRecord();
    if (rec_no < 0 || LogTable->Get_N_Rec(rec_no) != 0) return;
    const long id = read_number(*LogTable, kId, 0);
    // VarOrder goes by address so that the dialog can change it; VarPrvi then prints in that order
    // and Ok stores it.
    run_var_list_dialog(this, VarTableName, VarTable, &VarOrder, id);
}

extern "C" int _Browse_log_file(const char* table, const char* var_table, TWindowsObject* parent) {
    own_module()->ExecDialog(new TRunLogDialog(parent, table, var_table));
    return 0;
}

// ---- print callbacks ---------------------------------------------------

extern "C" int ZgradiNiz(TRunLogDialog* browser, char* line) {
    TZajem& log = *browser->LogTable;
    line[0] = 0;
    char date[15], time[30], user[30], label[100], quantity[30];
    // Skips records that fail the filter and leaves the cursor on the one after the printed
    // record, where the next call goes on. With three records of which only the second fails, the
    // first call returns 0 with record 1, and the second returns -2 with record 3.
    while (!line[0]) {
        // Stays set after the call returns, so VarPrvi and ZgradiVarNiz know whose variables to
        // print.
        browser->CurrentId = std::int32_t(read_number(log, kId, 0));
        read(log, kDatum, date, sizeof date, 0);
        read(log, kUra, time, sizeof time, 0);
        cut_time(time);
        read(log, kUser, user, sizeof user, 0);
        read(log, kLabelName, label, sizeof label, 0);
        if (!read(log, kQuantity, quantity, sizeof quantity, 0)) return -1;
        if (browser->PassesFilter()) {
            // The label name is printed whole, unlike the shortened one in the list.
            std::snprintf(line, kPrintLineSize, "%s%c%s%c%s%c%s%c%s", date, 9, time, 9, user, 9, label, 9, quantity);
            // Collected only when printed records are to be deleted; PrintButton acts on the Ids
            // once the whole job has succeeded.
            if (browser->DeletePrinted) browser->PrintedIds.push_back(browser->CurrentId);
        }
        // At the table's end without a line there is no record to print.
        if (log.Get_Next_Rec() != 0) return line[0] ? -2 : -1;
    }
    return 0;
}

extern "C" int VarPrvi(TRunLogDialog* browser) {
    // Only 101 counts as nothing found. After any other result, ZgradiVarNiz still compares the Id
    // before it builds a line.
    return FindFirstVariable(browser->VarTable, browser->CurrentId, browser->VarOrder) == 101 ? -1 : 0;
}

extern "C" int ZgradiVarNiz(TRunLogDialog* browser, char* line) {
    TVarTable& vars = *browser->VarTable;
    line[0] = 0;
    char id[100];
    // The walk ends at the first record with another Id, so it relies on an order that keeps the
    // variables of one Id together, starting where VarPrvi put the cursor.
    if (!read(vars, kId, id, sizeof id, 0) || read_number(vars, kId, -1) != browser->CurrentId) return -1;
    build_variable_line(vars, line, kPrintLineSize);
    return vars.Get_Next_Rec() != 0 ? -2 : 0;
}
