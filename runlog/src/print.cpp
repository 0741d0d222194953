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

#include <strings.h>

namespace runlog {

namespace {

// String resources of the page header.
enum : unsigned {
    kIdsTitle = 1002,
    kIdsPrinted = 1003,
    kIdsPage = 1004,
    // PrintLog loads head i as this base plus i, so the strings must stay consecutive and as many
    // as there are columns. Variable head 5, for instance, is 1029 + 5 = 1034.
    kIdsFirstColumnHead = 1005,    // 1005 to 1009
    kIdsFirstVariableHead = 1029,  // 1029 to 1034
};

constexpr unsigned long kPrintOptionsHelp = 440;
constexpr int kRecordColumns = 5;
constexpr int kVariableColumns = 6;
// Entry i belongs to head i and to the i-th tab-separated field that the callback writes, so all
// three must keep one order.
constexpr int kRecordWidths[kRecordColumns] = {10, 5, 20, 80, 10};  // in "M" characters
constexpr int kVariableWidths[kVariableColumns] = {13, 15, 30, 15, 5, 10};

// Where each column starts, from the start of the previous one.
struct Step {
    // When this is set, place_columns goes to the layout's left edge and ignores dx.
    bool new_line = false;
    int dx = 0;
};

struct Layout {
    int left = 0;             // left edge of the first column and of every new line
    std::vector<Step> steps;  // steps[i]: from column i-1 to column i (steps[0] unused)
};

// PRINTDLGPROC and ABORTPROC get no pointer to a job, so they share this state with the printing
// code through one global object.
struct Job {
    TRunLogDialog* browser = nullptr;
    win::HDC dc = nullptr;
    int page = 1;
    // Set by PRINTDLGPROC; the loops in print_pages and ABORTPROC poll it.
    bool stopped = false;  // the abort switch
    HWND abort_dialog = nullptr;
    char title[50] = "";
    std::string header, printed, page_text;
    std::string record_heads[kRecordColumns], variable_heads[kVariableColumns];
    char short_date[20] = "";
    int line_height = 0, gap = 0, page_width = 0, page_height = 0;
    int print_variables = 0;
    Layout records, variables;
    int x = 0, y = 0;
};

Job g_job;

std::string text(unsigned id) {
    char buf[kTextSize];
    return load_text(id, buf);
}

// Measures with the font of the job's device context, so it works only while g_job.dc is open.
int extent(const std::string& text) {
    win::SIZE size;
    win::GetTextExtentPoint(g_job.dc, text.c_str(), int(text.size()), &size);
    return size.cx;
}

// The running sum of column widths and gaps decides where a column goes:
// on the same line, or at the left edge of a new line once the sum passes
// the page width.
Layout build_layout(const int* widths, int count, int left) {
    // Needs dc, gap and page_width in g_job. With a page of 1000, a gap of 50 and an "M" 8 wide,
    // the first three record columns bring the sum to 130, 220 and 430. The fourth adds 640 + 50,
    // and 1120 is over 1000, so it starts a new line.
    Layout layout;
    layout.left = left;
    layout.steps.resize(count);
    std::vector<int> px(count);
    for (int i = 0; i < count; ++i)
        px[i] = extent(std::string(widths[i], 'M'));
    int sum = left;
    for (int i = 0; i < count; ++i) {
        sum += px[i] + g_job.gap;
        // The first column has no predecessor and so no step, but its width already counts in the
        // sum.
        if (i == 0) continue;
        Step& s = layout.steps[i];
        if (sum > g_job.page_width) {
            s.new_line = true;
            sum = left;
        } else {
            // A step leads from the start of the previous column, so it takes that column's width
            // and not this one's: 80 + 50 = 130 for the second record column in the example above.
            s.dx = px[i - 1] + g_job.gap;
            if (s.dx > g_job.page_width) s.new_line = true;
        }
    }
    return layout;
}

// Gives exactly count parts: missing fields stay empty and fields beyond count are dropped.
// "a<tab><tab>c" with a count of 5 becomes "a", "", "c", "", "".
std::vector<std::string> split_tabs(const char* line, int count) {
    std::vector<std::string> parts(count);
    int i = 0;
    for (const char* p = line; *p && i < count; ++p) {
        if (*p == '\t')
            ++i;
        else if (i < count)
            parts[i] += *p;
    }
    return parts;
}

// Draws the columns from the layout's left edge; a column that starts a
// new line moves one line down.
void place_columns(const Layout& layout, const std::vector<std::string>& columns) {
    // On return y is still on the last line drawn, which may be lower than the first; the caller
    // moves on from there.
    g_job.x = layout.left;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            const Step& s = layout.steps[i];
            if (s.new_line) {
                g_job.x = layout.left;
                g_job.y += g_job.line_height;
            } else {
                g_job.x += s.dx;
            }
        }
        // An empty column draws nothing, but its step has been taken, so the columns after it keep
        // their places.
        if (!columns[i].empty()) win::TextOut(g_job.dc, g_job.x, g_job.y, columns[i].c_str(), int(columns[i].size()));
    }
}

void rule() {
    win::MoveTo(g_job.dc, 0, g_job.y);
    win::LineTo(g_job.dc, g_job.page_width, g_job.y);
}

void draw_text(const std::string& text) {
    win::TextOut(g_job.dc, g_job.x, g_job.y, text.c_str(), int(text.size()));
}

// Called for each page header, so a job running past midnight changes its date between pages.
std::string today() {
    recsrc::IntlSettings format(0);
    format.SetDatePicture(g_job.short_date);
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char out[64];
    // std::tm counts months from 0 and years from 1900: March 2024 is held as 2 and 124 and passed
    // on as 3 and 2024.
    format.FormatDate(out, t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
    return out;
}

// Starts at the current y, which callers set to 0, and leaves y one line below the rule, where the
// first record goes.
void PrintPageHeader() {
    g_job.x = 0;
    draw_text(g_job.header);
    g_job.x = extent(g_job.header);
    // The date starts at 45 % of the width, or 20 units after a long title. On a page of 1000, a
    // title 300 wide gives 450 and one 500 wide gives 520.
    g_job.x = std::max(g_job.x + 20, int(g_job.page_width * 0.45));

    const std::string printed = g_job.printed + today();
    if (g_job.x + extent(printed) > g_job.page_width) {
        g_job.x = 0;
        g_job.y += g_job.line_height;
    }
    draw_text(printed);
    // Now the end of the date, which the page number must clear.
    g_job.x += extent(printed);

    const std::string page = g_job.page_text + std::to_string(g_job.page);
    const int page_x = g_job.page_width - extent(page) - 20;
    // The page number is set from the right edge; if it would touch the date, it goes one line
    // lower at the same x.
    if (page_x <= g_job.x) g_job.y += g_job.line_height;
    g_job.x = page_x;
    draw_text(page);

    g_job.y += g_job.line_height;
    place_columns(g_job.records, std::vector<std::string>(g_job.record_heads, g_job.record_heads + kRecordColumns));
    if (g_job.print_variables) {
        g_job.y += g_job.line_height;
        place_columns(g_job.variables,
                      std::vector<std::string>(g_job.variable_heads, g_job.variable_heads + kVariableColumns));
    }
    g_job.y += g_job.line_height;
    g_job.x = 0;
    rule();
    g_job.y += g_job.line_height;
}

// Starts a new page once 90 % of the page height is passed.
void page_check() {
    // Checked before a line is placed, not after, so a record that wraps runs on into the last
    // tenth. With a height of 3000, y = 2700 still prints here and 2701 starts a new page.
    if (g_job.y <= int(g_job.page_height * 0.9)) return;
    g_job.y = 0;
    g_job.x = 0;
    win::EndPage(g_job.dc);
    // Counted up before PrintPageHeader, which prints this number.
    ++g_job.page;
    win::StartPage(g_job.dc);
    PrintPageHeader();
}

void print_pages(LineCallback line, LineCallback variable_line, FirstVariableCallback first_variable) {
    // Both callbacks write into this buffer and are told no size, so a line with its closing zero
    // must fit kPrintLineSize.
    std::vector<char> buf(kPrintLineSize);
    g_job.x = g_job.y = 0;
    win::StartPage(g_job.dc);
    PrintPageHeader();
    int result = 0;
    do {
        page_check();
        // Cleared first, so a callback that writes nothing gives empty columns instead of the
        // previous line.
        buf[0] = 0;
        result = line(g_job.browser, buf.data());
        // -1 means there is no line to draw. 0 means draw this one and ask for more; other values
        // mean draw it as the last.
        if (result == -1) break;
        place_columns(g_job.records, split_tabs(buf.data(), kRecordColumns));
        if (g_job.print_variables && first_variable(g_job.browser) == 0) {
            g_job.y += g_job.line_height;
            int variable = 0;
            do {
                // A long list of variables may cross pages too; the new page then repeats both
                // rows of heads.
                page_check();
                buf[0] = 0;
                variable = variable_line(g_job.browser, buf.data());
                if (variable == -1) break;
                place_columns(g_job.variables, split_tabs(buf.data(), kVariableColumns));
                g_job.y += g_job.line_height;
            } while (variable == 0 && !g_job.stopped);
        }
        // After variables y is already below the last of them, so this adds an empty line before
        // the rule.
        g_job.y += g_job.line_height;
        g_job.x = 0;
        rule();
        g_job.y += g_job.line_height;
    } while (result == 0 && !g_job.stopped);
    // Reached after a stop as well, so the page begun last is ended in either case.
    win::EndPage(g_job.dc);
    ++g_job.page;
}

PrintOutcome g_outcome;

// The default printer of WIN.INI, its port taken whole; nullptr when there
// is none or its device context cannot be made. A setting that is there but
// cannot be used says why in g_outcome.
win::HDC OpenDefaultPrinter() {
    std::vector<char> setting(win::kDeviceSettingSize);
    const int length = win::GetProfileString("windows", "device", "", setting.data(), int(setting.size()));
    if (length == 0) return nullptr;  // no printer is set up: nothing to say
    if (length >= int(setting.size()) - 1) {
        g_outcome.error = "WIN.INI [windows] device: longer than " + std::to_string(setting.size() - 2) + " characters";
        return nullptr;
    }
    const auto printer = win::parse_printer_device(setting.data());
    if (!printer) {
        g_outcome.error = std::string("WIN.INI [windows] device: \"") + setting.data() + "\" is not name,driver,port";
        return nullptr;
    }
    g_outcome.to_file = strcasecmp(printer->driver.c_str(), "PDF") == 0;
    g_outcome.port = printer->port;
    win::HDC dc = win::CreateDC(printer->driver.c_str(), printer->name.c_str(), printer->port.c_str(), nullptr);
    if (!dc) g_outcome.error = printer->name + ": no such printer";
    return dc;
}

// The print options (PRINTDLG): whether printed records are deleted and
// whether each record's variables are printed; both unticked at the start.
class PrintOptionsDialog : public TDialog {
public:
    explicit PrintOptionsDialog(TRunLogDialog* browser)
        : TDialog(browser, "PRINTDLG", language_module()),
          browser_(browser),
          delete_(new TCheckBox(this, 106)),
          variables_(new TCheckBox(this, 109)) {
        on_command(IDHELP, &PrintOptionsDialog::help);
    }

protected:
    // The choices are stored only here, so cancelling leaves the browser's fields as they were.
    // The browser must not be null.
    void Ok(TMessage& msg) override {
        browser_->DeletePrinted = delete_->GetCheck() == BF_CHECKED ? 1 : 0;
        browser_->PrintVariables = variables_->GetCheck() == BF_CHECKED ? 1 : 0;
        TDialog::Ok(msg);
    }
    void help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kPrintOptionsHelp); }

private:
    TRunLogDialog* browser_;
    TCheckBox* delete_;
    TCheckBox* variables_;
};

}  // namespace

int PrintLog(TRunLogDialog* browser, const char* title, const char* doc_name, const char* output, LineCallback line,
             LineCallback variable_line, FirstVariableCallback first_variable, int print_variables) {
    g_job = Job{};
    g_outcome = PrintOutcome{};
    g_job.browser = browser;
    g_job.page = 1;
    g_job.print_variables = print_variables;
    std::snprintf(g_job.title, sizeof g_job.title, "%s", title ? title : "");

    win::GetProfileString("Intl", "sShortDate", "DD.MM.YY", g_job.short_date, sizeof g_job.short_date);
    g_job.header = text(kIdsTitle);
    g_job.printed = text(kIdsPrinted);
    g_job.page_text = text(kIdsPage);
    for (int i = 0; i < kRecordColumns; ++i)
        g_job.record_heads[i] = text(kIdsFirstColumnHead + i);
    for (int i = 0; i < kVariableColumns; ++i)
        g_job.variable_heads[i] = text(kIdsFirstVariableHead + i);

    g_job.dc = OpenDefaultPrinter();
    if (!g_job.dc) return 1;

    win::TEXTMETRIC tm;
    win::GetTextMetrics(g_job.dc, &tm);
    g_job.line_height = tm.tmHeight;
    g_job.page_width = win::GetDeviceCaps(g_job.dc, win::HORZRES);
    g_job.page_height = win::GetDeviceCaps(g_job.dc, win::VERTRES);
    g_job.gap = int(g_job.page_width * 0.05);
    g_job.records = build_layout(kRecordWidths, kRecordColumns, 0);
    g_job.variables = build_layout(kVariableWidths, kVariableColumns, g_job.gap);

    HWND window = browser ? browser->HWindow : nullptr;
    if (window) EnableWindow(window, false);
    g_job.stopped = false;
    g_job.abort_dialog = CreateDialog(language_module(), "PRINTDLGBOX", window, PRINTDLGPROC);
    win::SetAbortProc(g_job.dc, ABORTPROC);

    bool failed = false;
    win::DOCINFO info;
    info.lpszDocName = doc_name;
    info.lpszOutput = output;
    if (win::StartDoc(g_job.dc, &info) <= 0) {
        failed = true;
    } else {
        print_pages(line, variable_line, first_variable);
        if (win::EndDoc(g_job.dc) <= 0) failed = true;
    }
    if (failed && !g_job.stopped) g_outcome.error = win::last_job_error();
    if (output && *output) g_outcome.port = output;

    if (!g_job.stopped) {
        if (window) EnableWindow(window, true);
        if (g_job.abort_dialog) DestroyWindow(g_job.abort_dialog);
        g_job.abort_dialog = nullptr;
    }
    win::DeleteDC(g_job.dc);
    g_job.dc = nullptr;
    const bool stopped = g_job.stopped;
    g_job.browser = nullptr;
    g_outcome.stopped = stopped;
    g_outcome.printed = !failed && !stopped;
    return failed || stopped ? 1 : 0;
}

const PrintOutcome& last_print_outcome() {
    return g_outcome;
}

bool run_print_options(TRunLogDialog* browser) {
    return own_module()->ExecDialog(new PrintOptionsDialog(browser)) == IDOK;
}

}  // namespace runlog

int PRINTDLGPROC(HWND dialog, UINT message, WPARAM, LPARAM) {
    using runlog::g_job;
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, g_job.title);
        EnableClose(dialog, false);
        return 1;
    }
    // Any command counts as a stop; the control's id is not looked at.
    if (message == WM_COMMAND) {
        g_job.stopped = true;
        if (g_job.browser && g_job.browser->HWindow) EnableWindow(g_job.browser->HWindow, true);
        DestroyWindow(dialog);
        g_job.abort_dialog = nullptr;
        return 1;
    }
    return 0;
}

int ABORTPROC(win::HDC, int) {
    using runlog::g_job;
    // Dispatching is what lets a click reach PRINTDLGPROC while the job prints. It may set the
    // switch, so the switch is read again for the result, where 0 cancels the job.
    if (!g_job.stopped) DispatchWaitingMessages();
    return g_job.stopped ? 0 : 1;
}
