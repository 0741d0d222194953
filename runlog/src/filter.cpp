// The filter of the print log browser: the dialog "Log File Filter Setup"
// (FILTERDLG), the date conversions between what a person types and what
// the browser compares, and the filter settings of KORVANE.INI.
#include "filter.h"

#include "library.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/runlog/runlog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <strings.h>

namespace runlog {

namespace {

// Carries one LogFilter between KORVANE.INI, the dialog and the test of single records.
// read_filter_settings fills the filter from the INI section, run_filter_dialog lets a person edit
// it in place, and record_passes compares a record with it. Dates pass through ToStoredDate on the
// way in and ToShownDate on the way out, so the filter itself holds sortable text while the edits
// and the INI file hold the user's picture. The dialog's OK saves the ranges and their switches;
// the overall On state, the sort code and the variable order have writers of their own.
constexpr const char* kIni = "KORVANE.INI";
constexpr const char* kSection = "LogFile";
constexpr unsigned long kFilterHelp = 439;

// Where the system's dates begin and end: the range when no bound is stored.
constexpr const char* kFirstDate = "1980.01.01";
constexpr const char* kLastDate = "2099.12.31";

// Two-digit years: 80 to 99 are 19xx, 00 to 79 are 20xx, the window in
// which the system writes dates.
int full_year(int year) {
    // A year typed in full passes unchanged; 79 gives 2079 and 80 gives 1980.
    if (year >= 100) return year;
    return year >= 80 ? 1900 + year : 2000 + year;
}

// Cuts the fraction, so 12.7 gives 12. The range tests must come before the cast, because casting
// a double outside the target range is undefined in C++.
std::int32_t clamp_to_long(double value) {
    if (!(value > double(INT32_MIN))) return value != value ? 0 : INT32_MIN;  // NaN gives 0
    if (value >= double(INT32_MAX)) return INT32_MAX;
    return static_cast<std::int32_t>(value);
}

// Text without leading digits gives 0. strtoll saturates on overflow, so even a number too long
// for 64 bits ends at the nearer 32-bit limit.
std::int32_t read_long(const char* text) {
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Cuts src to size-1 characters and terminates it; a null src counts as empty.
void copy(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

}  // namespace

void ToStoredDate(const char* shown, char stored[11]) {
    // A copy, so that changing CenturyBase leaves the library's shared settings as they are.
    recsrc::IntlSettings picture = Intl();
    picture.CenturyBase = 0;  // the year as typed; the window above completes two digits
    int day = 1, month = 1, year = 0;
    picture.ParseDate(shown ? shown : "", &day, &month, &year);
    year = full_year(year);
    // The limits on year, month and day keep the fields at four, two and two digits, so the text
    // fills exactly ten characters plus the terminator of stored[11]. A year beyond them becomes
    // 2000.
    if (year < 0 || year > 9999) year = full_year(0);
    if (month < 1 || month > 99) month = 1;
    if (day < 1 || day > 99) day = 1;
    std::snprintf(stored, 11, "%04d.%02d.%02d", year, month, day);
}

void ToShownDate(const char* stored, char* shown, int size) {
    int year = 0, month = 1, day = 1;
    if (std::sscanf(stored ? stored : "", "%d.%d.%d", &year, &month, &day) != 3) {
        // sscanf may have filled some fields before it failed, so all three are reset; the result
        // is 1 January 2000.
        year = 0;
        month = day = 1;
    }
    char out[64];
    // Formatted into a roomy buffer first, then cut to the caller's size.
    Intl().FormatDate(out, day, month, full_year(year));
    copy(shown, size, out);
}

void read_filter_settings(LogFilter& f, int& sort_code, int& var_order) {
    char buf[100];
    f.DateOn = win::GetPrivateProfileInt(kSection, "FDate", 0, kIni);
    f.HourOn = win::GetPrivateProfileInt(kSection, "FHour", 0, kIni);
    f.UserOn = win::GetPrivateProfileInt(kSection, "FUser", 0, kIni);
    f.LabelOn = win::GetPrivateProfileInt(kSection, "FLabel", 0, kIni);
    f.QtyOn = win::GetPrivateProfileInt(kSection, "FQty", 0, kIni);
    sort_code = win::GetPrivateProfileInt(kSection, "SortOrder", 0, kIni);
    var_order = win::GetPrivateProfileInt(kSection, "VarSort", 0, kIni);

    // A date bound that is not stored leaves the whole range of the system open.
    win::GetPrivateProfileString(kSection, "LowDate", "", buf, 11, kIni);
    // The empty case is kept apart because ToStoredDate would turn it into 2000.01.01 and close
    // the range.
    if (buf[0])
        ToStoredDate(buf, f.LowDate);
    else
        copy(f.LowDate, sizeof f.LowDate, kFirstDate);
    win::GetPrivateProfileString(kSection, "HiDate", "", buf, 11, kIni);
    if (buf[0])
        ToStoredDate(buf, f.HiDate);
    else
        copy(f.HiDate, sizeof f.HiDate, kLastDate);

    // Size 6 leaves five characters, so the defaults arrive as "00:00" and "23:59", the HH:MM form
    // that record_passes compares.
    win::GetPrivateProfileString(kSection, "LowHour", "00:00:00", f.LowHour, 6, kIni);
    win::GetPrivateProfileString(kSection, "HiHour", "23:59:59", f.HiHour, 6, kIni);
    win::GetPrivateProfileString(kSection, "LowUser", "", f.LowUser, sizeof f.LowUser, kIni);
    win::GetPrivateProfileString(kSection, "HiUser", "", f.HiUser, sizeof f.HiUser, kIni);
    win::GetPrivateProfileString(kSection, "LowLabel", "", f.LowLabel, sizeof f.LowLabel, kIni);
    win::GetPrivateProfileString(kSection, "HiLabel", "", f.HiLabel, sizeof f.HiLabel, kIni);
    // A missing low quantity reads as empty text and becomes 0; a missing high one becomes 999999.
    win::GetPrivateProfileString(kSection, "LowQty", "", buf, 15, kIni);
    f.LowQty = read_long(buf);
    win::GetPrivateProfileString(kSection, "HiQty", "999999", buf, 15, kIni);
    f.HiQty = read_long(buf);

    win::GetPrivateProfileString(kSection, "Filter", "No", buf, sizeof buf, kIni);
    // Only "On", in either case, switches the filter on; the default "No" and the "Off" of
    // write_filter_switch both leave it off.
    f.On = strcasecmp(buf, "On") == 0;
}

void write_filter_switch(int on) {
    win::WritePrivateProfileString(kSection, "Filter", on ? "On" : "Off", kIni);
}

void write_sort_order(int sort_code) {
    const char* text = sort_code == 3 ? "3" : sort_code == 4 ? "4" : sort_code == 5 ? "5" : "0";
    win::WritePrivateProfileString(kSection, "SortOrder", text, kIni);
}

void write_var_sort(int var_order) {
    win::WritePrivateProfileString(kSection, "VarSort", std::to_string(var_order).c_str(), kIni);
}

namespace {

// Edits and check boxes of FILTERDLG.
enum : int {
    // The constructor reaches the controls as first id plus index, so each group must stay
    // consecutive and in this order.
    kIdLowDate = 200,  // low and high bounds: 200/201 date, 202/203 hour, 204/205 user,
                       // 206/207 label name, 208/209 quantity
    kIdDateOn = 210,   // 210 to 214: the range switches in the same order
    kIdFrame = 215,
};

// Edits the caller's filter through a reference: SetupWindow copies it into the controls and
// nothing is written back before Ok, which is why Cancel needs no undo. The filter must outlive
// the dialog.
class TFilterDialog : public TDialog {
public:
    TFilterDialog(TWindowsObject* parent, LogFilter& filter)
        : TDialog(parent, "FILTERDLG", _GetRunLogModule()), filter_(filter) {
        // One limit for each edit in id order. The 11 of the dates and the 6 of the hours match
        // the sizes Ok reads with.
        static constexpr WORD kLimits[10] = {11, 11, 6, 6, 21, 21, 81, 81, 11, 11};
        for (int i = 0; i < 10; ++i)
            edits_[i] = new TEdit(this, kIdLowDate + i, kLimits[i]);
        for (int i = 0; i < 5; ++i)
            checks_[i] = new TCheckBox(this, kIdDateOn + i);
        // No pointer is kept, since the frame is never read or set; as an OWL child it belongs to
        // the dialog.
        new TGroupBox(this, kIdFrame);
        on_command(IDHELP, &TFilterDialog::help);
    }

    void SetupWindow() override {
        // The base call comes first because it connects the child objects to their windows, which
        // SetText and Check need.
        TDialog::SetupWindow();
        char date[64];
        ToShownDate(filter_.LowDate, date, sizeof date);
        edits_[0]->SetText(date);
        ToShownDate(filter_.HiDate, date, sizeof date);
        edits_[1]->SetText(date);
        edits_[2]->SetText(filter_.LowHour);
        edits_[3]->SetText(filter_.HiHour);
        edits_[4]->SetText(filter_.LowUser);
        edits_[5]->SetText(filter_.HiUser);
        edits_[6]->SetText(filter_.LowLabel);
        edits_[7]->SetText(filter_.HiLabel);
        edits_[8]->SetText(std::to_string(filter_.LowQty).c_str());
        edits_[9]->SetText(std::to_string(filter_.HiQty).c_str());
        // Same order as the check box ids 210 to 214, so index i means the same range in both
        // arrays.
        const int* switches[5] = {&filter_.DateOn, &filter_.HourOn, &filter_.UserOn, &filter_.LabelOn, &filter_.QtyOn};
        for (int i = 0; i < 5; ++i)
            if (*switches[i]) checks_[i]->Check();
    }

protected:
    // Works in three steps: controls into filter_, filter_ into KORVANE.INI, then the base class
    // closes the dialog. The INI text is taken from the converted filter values rather than from
    // the edits, so the file agrees with the filter in use.
    void Ok(TMessage& msg) override {
        char buf[100];
        edits_[4]->GetText(filter_.LowUser, sizeof filter_.LowUser);
        edits_[5]->GetText(filter_.HiUser, sizeof filter_.HiUser);
        edits_[6]->GetText(filter_.LowLabel, sizeof filter_.LowLabel);
        edits_[7]->GetText(filter_.HiLabel, sizeof filter_.HiLabel);
        double value = 0;
        edits_[8]->GetText(buf, 20);
        Intl().ParseNumber(buf, &value);
        filter_.LowQty = clamp_to_long(value);
        // Cleared so that the low quantity cannot carry over into the high one.
        value = 0;
        edits_[9]->GetText(buf, 20);
        Intl().ParseNumber(buf, &value);
        filter_.HiQty = clamp_to_long(value);
        edits_[2]->GetText(filter_.LowHour, 6);
        edits_[3]->GetText(filter_.HiHour, 6);
        edits_[0]->GetText(buf, 11);
        // The typed text goes through buf because filter_ must hold only the stored form:
        // "24.12.95" under "DD.MM.YY" arrives as "1995.12.24".
        ToStoredDate(buf, filter_.LowDate);
        edits_[1]->GetText(buf, 11);
        ToStoredDate(buf, filter_.HiDate);

        int* switches[5] = {&filter_.DateOn, &filter_.HourOn, &filter_.UserOn, &filter_.LabelOn, &filter_.QtyOn};
        for (int i = 0; i < 5; ++i)
            *switches[i] = checks_[i]->GetCheck() == BF_CHECKED ? 1 : 0;

        static constexpr const char* kKeys[5] = {"FDate", "FHour", "FUser", "FLabel", "FQty"};
        // These are the keys read_filter_settings reads, in the order of switches.
        for (int i = 0; i < 5; ++i)
            win::WritePrivateProfileString(kSection, kKeys[i], *switches[i] ? "1" : "0", kIni);
        char date[64];
        // Converted back to the picture, since read_filter_settings passes the stored text through
        // ToStoredDate again.
        ToShownDate(filter_.LowDate, date, sizeof date);
        win::WritePrivateProfileString(kSection, "LowDate", date, kIni);
        ToShownDate(filter_.HiDate, date, sizeof date);
        win::WritePrivateProfileString(kSection, "HiDate", date, kIni);
        win::WritePrivateProfileString(kSection, "LowHour", filter_.LowHour, kIni);
        win::WritePrivateProfileString(kSection, "HiHour", filter_.HiHour, kIni);
        win::WritePrivateProfileString(kSection, "LowUser", filter_.LowUser, kIni);
        win::WritePrivateProfileString(kSection, "HiUser", filter_.HiUser, kIni);
        win::WritePrivateProfileString(kSection, "LowLabel", filter_.LowLabel, kIni);
        win::WritePrivateProfileString(kSection, "HiLabel", filter_.HiLabel, kIni);
        win::WritePrivateProfileString(kSection, "LowQty", std::to_string(filter_.LowQty).c_str(), kIni);
        win::WritePrivateProfileString(kSection, "HiQty", std::to_string(filter_.HiQty).c_str(), kIni);
        // Comes last because it ends the dialog, and the controls have to be read while their
        // windows exist.
        TDialog::Ok(msg);
    }
    void help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kFilterHelp); }

private:
    LogFilter& filter_;
    // Index is the control id minus 200, so even entries are low bounds and odd ones high bounds.
    TEdit* edits_[10];
    TCheckBox* checks_[5];
};

}  // namespace

// Modal: returns once the dialog has ended. ExecDialog takes over the new object and deletes it,
// so no pointer is kept here.
int run_filter_dialog(TWindowsObject* parent, LogFilter& filter) {
    return _GetRunLogModule()->ExecDialog(new TFilterDialog(parent, filter));
}

}  // namespace runlog

namespace runlog {

// Tests the ranges one by one and rejects at the first miss. It does not look at f.On, so the
// caller decides whether filtering applies at all. A range whose low bound lies above its high
// bound passes nothing.
bool record_passes(const LogFilter& f, const char* date, const char* hour, const char* user, const char* label,
                   std::int32_t quantity) {
    // Text order equals date order because the fields have fixed width and run from year to day:
    // "1999.12.31" sorts before "2000.01.01". Hours likewise need their leading zero.
    if (f.DateOn && (std::strcmp(date, f.LowDate) < 0 || std::strcmp(date, f.HiDate) > 0)) return false;
    if (f.HourOn && (std::strcmp(hour, f.LowHour) < 0 || std::strcmp(hour, f.HiHour) > 0)) return false;
    // Without the test for an empty high bound, every non-empty user would compare above it and
    // fail. The comparison is case-sensitive and covers the whole text, so a high bound "M" admits
    // "M" but not "MA".
    if (f.UserOn &&
        ((f.LowUser[0] && std::strcmp(user, f.LowUser) < 0) || (f.HiUser[0] && std::strcmp(user, f.HiUser) > 0)))
        return false;
    if (f.LabelOn &&
        ((f.LowLabel[0] && std::strcmp(label, f.LowLabel) < 0) || (f.HiLabel[0] && std::strcmp(label, f.HiLabel) > 0)))
        return false;
    if (f.QtyOn && (quantity < f.LowQty || quantity > f.HiQty)) return false;
    return true;
}

}  // namespace runlog
