// Printing the print log on the default printer.
//
// One job at a time: its state lives here from the start of PrintLog to
// its end. The printer's device units are used throughout: the line
// height is the printer font's character height, the gap 5 % of the page
// width, and each column is as wide as its number of "M" characters.
#include "print_job.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/dlgproc.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/printer.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>

#include "library.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace runlog {

namespace {

// String resources of the page header.
enum : unsigned {
    IdsTitle = 1002,
    IdsPrinted = 1003,
    IdsPage = 1004,
    IdsFirstColumnHead = 1005,    // 1005 to 1009
    IdsFirstVariableHead = 1029,  // 1029 to 1034
};

constexpr unsigned long kPrintOptionsHelp = 440;
constexpr int kRecordColumns = 5;
constexpr int kVariableColumns = 6;
constexpr int kRecordWidths[kRecordColumns] = {10, 5, 20, 80, 10};  // in "M" characters
constexpr int kVariableWidths[kVariableColumns] = {13, 15, 30, 15, 5, 10};

// Where each column starts, from the start of the previous one.
struct Step {
    bool newLine = false;
    int dx = 0;
};

struct Layout {
    int left = 0;  // left edge of the first column and of every new line
    std::vector<Step> steps;  // steps[i]: from column i-1 to column i (steps[0] unused)
};

struct Job {
    TRunLogDialog* browser = nullptr;
    win::HDC dc = nullptr;
    int page = 1;
    bool stopped = false;  // the abort switch
    HWND abortDialog = nullptr;
    char title[50] = "";
    std::string header, printed, pageText;
    std::string recordHeads[kRecordColumns], variableHeads[kVariableColumns];
    char shortDate[20] = "";
    int lineHeight = 0, gap = 0, pageWidth = 0, pageHeight = 0;
    int printVariables = 0;
    Layout records, variables;
    int x = 0, y = 0;
};

Job g_job;

std::string Text(unsigned id) {
    char buf[kTextSize];
    return LoadText(id, buf);
}

int Extent(const std::string& text) {
    win::SIZE size;
    win::GetTextExtentPoint(g_job.dc, text.c_str(), int(text.size()), &size);
    return size.cx;
}

// The running sum of column widths and gaps decides where a column goes:
// on the same line, or at the left edge of a new line once the sum passes
// the page width.
Layout BuildLayout(const int* widths, int count, int left) {
    Layout layout;
    layout.left = left;
    layout.steps.resize(count);
    std::vector<int> px(count);
    for (int i = 0; i < count; ++i) px[i] = Extent(std::string(widths[i], 'M'));
    int sum = left;
    for (int i = 0; i < count; ++i) {
        sum += px[i] + g_job.gap;
        if (i == 0) continue;
        Step& s = layout.steps[i];
        if (sum > g_job.pageWidth) {
            s.newLine = true;
            sum = left;
        } else {
            s.dx = px[i - 1] + g_job.gap;
            if (s.dx > g_job.pageWidth) s.newLine = true;
        }
    }
    return layout;
}

std::vector<std::string> SplitTabs(const char* line, int count) {
    std::vector<std::string> parts(count);
    int i = 0;
    for (const char* p = line; *p && i < count; ++p) {
        if (*p == '\t') ++i;
        else if (i < count) parts[i] += *p;
    }
    return parts;
}

// Draws the columns from the layout's left edge; a column that starts a
// new line moves one line down.
void PlaceColumns(const Layout& layout, const std::vector<std::string>& columns) {
    g_job.x = layout.left;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            const Step& s = layout.steps[i];
            if (s.newLine) {
                g_job.x = layout.left;
                g_job.y += g_job.lineHeight;
            } else {
                g_job.x += s.dx;
            }
        }
        if (!columns[i].empty())
            win::TextOut(g_job.dc, g_job.x, g_job.y, columns[i].c_str(), int(columns[i].size()));
    }
}

void Rule() {
    win::MoveTo(g_job.dc, 0, g_job.y);
    win::LineTo(g_job.dc, g_job.pageWidth, g_job.y);
}

void DrawText(const std::string& text) { win::TextOut(g_job.dc, g_job.x, g_job.y, text.c_str(), int(text.size())); }

std::string Today() {
    recsrc::IntlSettings format(0);
    format.SetDatePicture(g_job.shortDate);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char out[64];
    format.FormatDate(out, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return out;
}

void PrintPageHeader() {
    g_job.x = 0;
    DrawText(g_job.header);
    g_job.x = Extent(g_job.header);
    g_job.x = std::max(g_job.x + 20, int(g_job.pageWidth * 0.45));

    const std::string printed = g_job.printed + Today();
    if (g_job.x + Extent(printed) > g_job.pageWidth) {
        g_job.x = 0;
        g_job.y += g_job.lineHeight;
    }
    DrawText(printed);
    g_job.x += Extent(printed);

    const std::string page = g_job.pageText + std::to_string(g_job.page);
    const int pageX = g_job.pageWidth - Extent(page) - 20;
    if (pageX <= g_job.x) g_job.y += g_job.lineHeight;
    g_job.x = pageX;
    DrawText(page);

    g_job.y += g_job.lineHeight;
    PlaceColumns(g_job.records, std::vector<std::string>(g_job.recordHeads, g_job.recordHeads + kRecordColumns));
    if (g_job.printVariables) {
        g_job.y += g_job.lineHeight;
        PlaceColumns(g_job.variables,
                     std::vector<std::string>(g_job.variableHeads, g_job.variableHeads + kVariableColumns));
    }
    g_job.y += g_job.lineHeight;
    g_job.x = 0;
    Rule();
    g_job.y += g_job.lineHeight;
}

// Starts a new page once 90 % of the page height is passed.
void PageCheck() {
    if (g_job.y <= int(g_job.pageHeight * 0.9)) return;
    g_job.y = 0;
    g_job.x = 0;
    win::EndPage(g_job.dc);
    ++g_job.page;
    win::StartPage(g_job.dc);
    PrintPageHeader();
}

void PrintPages(LineCallback line, LineCallback variableLine, FirstVariableCallback firstVariable) {
    std::vector<char> buf(kPrintLineSize);
    g_job.x = g_job.y = 0;
    win::StartPage(g_job.dc);
    PrintPageHeader();
    int result = 0;
    do {
        PageCheck();
        buf[0] = 0;
        result = line(g_job.browser, buf.data());
        if (result == -1) break;
        PlaceColumns(g_job.records, SplitTabs(buf.data(), kRecordColumns));
        if (g_job.printVariables && firstVariable(g_job.browser) == 0) {
            g_job.y += g_job.lineHeight;
            int variable = 0;
            do {
                PageCheck();
                buf[0] = 0;
                variable = variableLine(g_job.browser, buf.data());
                if (variable == -1) break;
                PlaceColumns(g_job.variables, SplitTabs(buf.data(), kVariableColumns));
                g_job.y += g_job.lineHeight;
            } while (variable == 0 && !g_job.stopped);
        }
        g_job.y += g_job.lineHeight;
        g_job.x = 0;
        Rule();
        g_job.y += g_job.lineHeight;
    } while (result == 0 && !g_job.stopped);
    win::EndPage(g_job.dc);
    ++g_job.page;
}

// The default printer of WIN.INI; nullptr when there is none or its device
// context cannot be made.
win::HDC OpenDefaultPrinter() {
    char device[80];
    win::GetProfileString("windows", "device", "...", device, sizeof device);
    const auto printer = win::parse_printer_device(device);
    if (!printer) return nullptr;
    return win::CreateDC(printer->driver.c_str(), printer->name.c_str(), printer->port.c_str(), nullptr);
}

// The print options (PRINTDLG): whether printed records are deleted and
// whether each record's variables are printed; both unticked at the start.
class PrintOptionsDialog : public TDialog {
public:
    explicit PrintOptionsDialog(TRunLogDialog* browser)
        : TDialog(browser, "PRINTDLG", OwnModule()), browser_(browser), delete_(new TCheckBox(this, 106)),
          variables_(new TCheckBox(this, 109)) {
        on_command(IDHELP, &PrintOptionsDialog::Help);
    }

protected:
    void Ok(TMessage& msg) override {
        browser_->DeletePrinted = delete_->GetCheck() == BF_CHECKED ? 1 : 0;
        browser_->PrintVariables = variables_->GetCheck() == BF_CHECKED ? 1 : 0;
        TDialog::Ok(msg);
    }
    void Help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kPrintOptionsHelp); }

private:
    TRunLogDialog* browser_;
    TCheckBox* delete_;
    TCheckBox* variables_;
};

}  // namespace

int PrintLog(TRunLogDialog* browser, const char* title, const char* docName, const char* output,
             LineCallback line, LineCallback variableLine, FirstVariableCallback firstVariable,
             int printVariables) {
    g_job = Job{};
    g_job.browser = browser;
    g_job.page = 1;
    g_job.printVariables = printVariables;
    std::snprintf(g_job.title, sizeof g_job.title, "%s", title ? title : "");

    win::GetProfileString("Intl", "sShortDate", "DD.MM.YY", g_job.shortDate, sizeof g_job.shortDate);
    g_job.header = Text(IdsTitle);
    g_job.printed = Text(IdsPrinted);
    g_job.pageText = Text(IdsPage);
    for (int i = 0; i < kRecordColumns; ++i) g_job.recordHeads[i] = Text(IdsFirstColumnHead + i);
    for (int i = 0; i < kVariableColumns; ++i) g_job.variableHeads[i] = Text(IdsFirstVariableHead + i);

    g_job.dc = OpenDefaultPrinter();
    if (!g_job.dc) return 1;

    win::TEXTMETRIC tm;
    win::GetTextMetrics(g_job.dc, &tm);
    g_job.lineHeight = tm.tmHeight;
    g_job.pageWidth = win::GetDeviceCaps(g_job.dc, win::HORZRES);
    g_job.pageHeight = win::GetDeviceCaps(g_job.dc, win::VERTRES);
    g_job.gap = int(g_job.pageWidth * 0.05);
    g_job.records = BuildLayout(kRecordWidths, kRecordColumns, 0);
    g_job.variables = BuildLayout(kVariableWidths, kVariableColumns, g_job.gap);

    HWND window = browser ? browser->HWindow : nullptr;
    if (window) EnableWindow(window, false);
    g_job.stopped = false;
    g_job.abortDialog = CreateDialog(OwnModule(), "PRINTDLGBOX", window, PRINTDLGPROC);
    win::SetAbortProc(g_job.dc, ABORTPROC);

    bool failed = false;
    win::DOCINFO info;
    info.lpszDocName = docName;
    info.lpszOutput = output;
    if (win::StartDoc(g_job.dc, &info) <= 0) {
        failed = true;
    } else {
        PrintPages(line, variableLine, firstVariable);
        if (win::EndDoc(g_job.dc) <= 0) failed = true;
    }

    if (!g_job.stopped) {
        if (window) EnableWindow(window, true);
        if (g_job.abortDialog) DestroyWindow(g_job.abortDialog);
        g_job.abortDialog = nullptr;
    }
    win::DeleteDC(g_job.dc);
    g_job.dc = nullptr;
    const bool stopped = g_job.stopped;
    g_job.browser = nullptr;
    return failed || stopped ? 1 : 0;
}

bool RunPrintOptions(TRunLogDialog* browser) {
    return OwnModule()->ExecDialog(new PrintOptionsDialog(browser)) == IDOK;
}

}  // namespace runlog

int PRINTDLGPROC(HWND dialog, UINT message, WPARAM, LPARAM) {
    using runlog::g_job;
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, g_job.title);
        EnableClose(dialog, false);
        return 1;
    }
    if (message == WM_COMMAND) {
        g_job.stopped = true;
        if (g_job.browser && g_job.browser->HWindow) EnableWindow(g_job.browser->HWindow, true);
        DestroyWindow(dialog);
        g_job.abortDialog = nullptr;
        return 1;
    }
    return 0;
}

int ABORTPROC(win::HDC, int) {
    using runlog::g_job;
    if (!g_job.stopped) DispatchWaitingMessages();
    return g_job.stopped ? 0 : 1;
}
