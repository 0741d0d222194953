// The filter of the print log browser: the dialog "Log File Filter Setup"
// (FILTERDLG), the date conversions between what a person types and what
// the browser compares, and the filter settings of KORVANE.INI.
#include "filter.h"

#include "filter_input.h"
#include "library.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/runlog/runlog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <strings.h>

namespace runlog {

namespace {

constexpr const char* kIni = "KORVANE.INI";
constexpr const char* kSection = "LogFile";
constexpr unsigned long kFilterHelp = 439;

// Where the system's dates begin and end: the range when no bound is stored.
constexpr const char* kFirstDate = "1980.01.01";
// Both default dates are already in the stored CCYY.MM.DD form. They are copied straight into the
// bounds and never go through ToStoredDate.
constexpr const char* kLastDate = "2099.12.31";

// Two-digit years: 80 to 99 are 19xx, 00 to 79 are 20xx, the window in
// which the system writes dates.
int full_year(int year) {
    if (year >= 100) return year;
    // 95 gives 1995 and 79 gives 2079. A year of 0 becomes 2000, which is where both date
    // conversions get their fallback year when nothing could be read.
    return year >= 80 ? 1900 + year : 2000 + year;
}

// Lenient reader for quantities in the INI file. It stops at the first character that is not part
// of the number, and text without digits gives 0. The value is parsed in 64 bits and then clamped,
// so "3000000000" becomes 2147483647 instead of wrapping to a negative bound.
std::int32_t read_long(const char* text) {
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Cuts src to size-1 characters, always ends dst with a zero, and takes a null src as empty text.
void copy(char* dst, size_t size, const char* src) {
    std::snprintf(dst, size, "%s", src ? src : "");
}

}  // namespace

// Tries the strict reader of filter_input.cpp first, then falls back to the looser ParseDate, so
// some date always results. The dialog's OK check calls read_typed_date directly instead, because
// there a bad date must be refused and not replaced.
void ToStoredDate(const char* shown, char stored[11]) {
    char picture_text[30];
    Intl().GetDatePicture(picture_text);
    if (read_typed_date(shown, picture_text, stored)) return;
    // A copy, so that the changed century base stays out of the settings the whole library shares.
    recsrc::IntlSettings picture = Intl();
    picture.CenturyBase = 0;  // the year as typed; the window above completes two digits
    // These starting values stand for whatever ParseDate leaves unset: day 1, month 1, and year 0,
    // which full_year turns into 2000.
    int day = 1, month = 1, year = 0;
    picture.ParseDate(shown ? shown : "", &day, &month, &year);
    year = full_year(year);
    if (year < 0 || year > 9999) year = full_year(0);
    // Keeps month and day to two digits, so that the result is exactly ten characters and fills
    // stored[11] with its zero. Whether the day exists in that month is not tested on this path;
    // text comparison needs only the fixed width.
    if (month < 1 || month > 99) month = 1;
    if (day < 1 || day > 99) day = 1;
    std::snprintf(stored, 11, "%04d.%02d.%02d", year, month, day);
}

void ToShownDate(const char* stored, char* shown, int size) {
    int year = 0, month = 1, day = 1;
    // All three numbers must be read. Otherwise a half-read date is dropped as a whole and 1
    // January 2000 is shown.
    if (std::sscanf(stored ? stored : "", "%d.%d.%d", &year, &month, &day) != 3) {
        year = 0;
        month = day = 1;
    }
    // Four-digit years, so that what is shown reads back as the same date.
    recsrc::IntlSettings format = Intl();
    // Only the year part of the user's picture is widened: with "DD.MM.YY", the stored
    // "1995.12.24" is shown as "24.12.1995". The picture is set on a copy, so Intl() keeps its
    // own.
    char picture[30];
    format.GetDatePicture(picture);
    format.SetDatePicture(four_digit_picture(picture).c_str());
    char out[64];
    format.FormatDate(out, day, month, full_year(year));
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
    win::GetPrivateProfileString(kSection, "LowDate", "", buf, 31, kIni);
    // KORVANE.INI holds dates as shown to the user, so a stored bound has to be converted before
    // it can be compared.
    if (buf[0])
        ToStoredDate(buf, f.LowDate);
    else
        copy(f.LowDate, sizeof f.LowDate, kFirstDate);
    win::GetPrivateProfileString(kSection, "HiDate", "", buf, 31, kIni);
    if (buf[0])
        ToStoredDate(buf, f.HiDate);
    else
        copy(f.HiDate, sizeof f.HiDate, kLastDate);

    // The size of 6 leaves room for five characters, so the default "00:00:00" arrives as "00:00"
    // and "23:59:59" as "23:59". That is the HH:MM form record_passes compares.
    win::GetPrivateProfileString(kSection, "LowHour", "00:00:00", f.LowHour, 6, kIni);
    win::GetPrivateProfileString(kSection, "HiHour", "23:59:59", f.HiHour, 6, kIni);
    win::GetPrivateProfileString(kSection, "LowUser", "", f.LowUser, sizeof f.LowUser, kIni);
    win::GetPrivateProfileString(kSection, "HiUser", "", f.HiUser, sizeof f.HiUser, kIni);
    win::GetPrivateProfileString(kSection, "LowLabel", "", f.LowLabel, sizeof f.LowLabel, kIni);
    win::GetPrivateProfileString(kSection, "HiLabel", "", f.HiLabel, sizeof f.HiLabel, kIni);
    win::GetPrivateProfileString(kSection, "LowQty", "", buf, 15, kIni);
    f.LowQty = read_long(buf);
    win::GetPrivateProfileString(kSection, "HiQty", "999999", buf, 15, kIni);
    f.HiQty = read_long(buf);

    win::GetPrivateProfileString(kSection, "Filter", "No", buf, sizeof buf, kIni);
    // Only "On", in any case, switches the filter on. The default "No" and the "Off" that
    // write_filter_switch stores both read as 0.
    f.On = strcasecmp(buf, "On") == 0;
}

void write_filter_switch(int on) {
    win::WritePrivateProfileString(kSection, "Filter", on ? "On" : "Off", kIni);
}

void write_sort_order(int sort_code) {
    // A code other than 3, 4 or 5 is stored as "0", the same value read_filter_settings assumes
    // when the key is absent.
    const char* text = sort_code == 3 ? "3" : sort_code == 4 ? "4" : sort_code == 5 ? "5" : "0";
    win::WritePrivateProfileString(kSection, "SortOrder", text, kIni);
}

void write_var_sort(int var_order) {
    win::WritePrivateProfileString(kSection, "VarSort", std::to_string(var_order).c_str(), kIni);
}

namespace {

// Edits and check boxes of FILTERDLG.
enum : int {
    // The constructor reaches the edits and check boxes by adding an index to kIdLowDate and
    // kIdDateOn, so each block must stay consecutive and in this order.
    kIdLowDate = 200,  // low and high bounds: 200/201 date, 202/203 hour, 204/205 user,
                       // 206/207 label name, 208/209 quantity
    kIdDateOn = 210,   // 210 to 214: the range switches in the same order
    kIdFrame = 215,
    kIdToday = 216,  // quick ranges of dates: today, the last 7 days, the last 30 days, all
    kIdLast7Days = 217,
    kIdLast30Days = 218,
    kIdAllDates = 219,
};

// Texts of the checks made when OK is pressed.
enum : unsigned {
    kIdsLowDate = 1040,  // 1040 to 1045: low and high date, hour, quantity
    kIdsNotADate = 1046,
    kIdsNotAnHour = 1047,
    kIdsNotANumber = 1048,
    kIdsAfter = 1049,
    kIdsFilterCaption = 1050,
};

class TFilterDialog : public TDialog {
public:
    TFilterDialog(TWindowsObject* parent, LogFilter& filter)
        : TDialog(parent, "FILTERDLG", language_module()), filter_(filter) {
        // One limit per edit in id order, low and high bound side by side. The 11 and 6 equal the
        // sizes of the stored date and hour buffers, including the closing zero.
        static constexpr WORD kLimits[10] = {11, 11, 6, 6, 21, 21, 81, 81, 11, 11};
        for (int i = 0; i < 10; ++i)
            edits_[i] = new TEdit(this, kIdLowDate + i, kLimits[i]);
        for (int i = 0; i < 5; ++i)
            checks_[i] = new TCheckBox(this, kIdDateOn + i);
        new TGroupBox(this, kIdFrame);
        on_command(IDHELP, &TFilterDialog::help);
        // The four quick range buttons share one handler, which tells them apart by the control id
        // in the message.
        on_command(kIdToday, &TFilterDialog::quick_range);
        on_command(kIdLast7Days, &TFilterDialog::quick_range);
        on_command(kIdLast30Days, &TFilterDialog::quick_range);
        on_command(kIdAllDates, &TFilterDialog::quick_range);
    }

    void SetupWindow() override {
        // The base call comes first because OWL attaches the child objects to their controls
        // there; before that the edits have no window to put text into.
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
        // Written without thousands separators, so quantity_field can read the text back whatever
        // separator the user's settings name.
        edits_[8]->SetText(std::to_string(filter_.LowQty).c_str());
        edits_[9]->SetText(std::to_string(filter_.HiQty).c_str());
        // Same order as checks_ and the ids from 210. Ok repeats this order when it reads the
        // boxes back, and its INI keys follow it too.
        const int* switches[5] = {&filter_.DateOn, &filter_.HourOn, &filter_.UserOn, &filter_.LabelOn, &filter_.QtyOn};
        for (int i = 0; i < 5; ++i)
            if (*switches[i]) checks_[i]->Check();
    }

protected:
    // Every date, hour and quantity is checked before anything is stored;
    // the first bad one is named and gets the focus, and the dialog stays.
    void Ok(TMessage& msg) override {
        // The values are gathered in locals, so a refusal at a later field leaves filter_ and the
        // INI file as they were.
        char low_date[11], hi_date[11], low_hour[6], hi_hour[6];
        std::int32_t low_qty = 0, hi_qty = 0;
        // Each helper shows its own message on failure, and the || stops at the first one, so the
        // user sees one box at a time. Fields are checked even when their range is switched off.
        // Dates and hours use one number for edit and name, while quantities pass field 4 or 5.
        if (!date_field(0, kFirstDate, low_date) || !date_field(1, kLastDate, hi_date) ||
            !hour_field(2, "00:00", low_hour) || !hour_field(3, "23:59", hi_hour) || !quantity_field(4, 0, &low_qty) ||
            !quantity_field(5, 999999, &hi_qty))
            return;
        // Plain text comparison orders dates and hours correctly because both are zero-padded with
        // the largest unit first: "2026.12.31" sorts before "2027.01.01". Equal bounds are allowed
        // and select a single day or minute.
        if (std::strcmp(low_date, hi_date) > 0) return refuse(0, fill_text(kIdsAfter, {name(0), name(1)}));
        if (std::strcmp(low_hour, hi_hour) > 0) return refuse(2, fill_text(kIdsAfter, {name(2), name(3)}));
        // The focus goes to edit 8, the low quantity, while its name has field number 4.
        if (low_qty > hi_qty) return refuse(8, fill_text(kIdsAfter, {name(4), name(5)}));

        // From here on nothing is refused. User and label bounds are taken as typed, without a
        // check of their order.
        edits_[4]->GetText(filter_.LowUser, sizeof filter_.LowUser);
        edits_[5]->GetText(filter_.HiUser, sizeof filter_.HiUser);
        edits_[6]->GetText(filter_.LowLabel, sizeof filter_.LowLabel);
        edits_[7]->GetText(filter_.HiLabel, sizeof filter_.HiLabel);
        copy(filter_.LowDate, sizeof filter_.LowDate, low_date);
        copy(filter_.HiDate, sizeof filter_.HiDate, hi_date);
        copy(filter_.LowHour, sizeof filter_.LowHour, low_hour);
        copy(filter_.HiHour, sizeof filter_.HiHour, hi_hour);
        filter_.LowQty = low_qty;
        filter_.HiQty = hi_qty;

        int* switches[5] = {&filter_.DateOn, &filter_.HourOn, &filter_.UserOn, &filter_.LabelOn, &filter_.QtyOn};
        for (int i = 0; i < 5; ++i)
            *switches[i] = checks_[i]->GetCheck() == BF_CHECKED ? 1 : 0;

        // These are the keys read_filter_settings reads. The main switch "Filter" is not among
        // them; write_filter_switch stores that one.
        static constexpr const char* kKeys[5] = {"FDate", "FHour", "FUser", "FLabel", "FQty"};
        for (int i = 0; i < 5; ++i)
            win::WritePrivateProfileString(kSection, kKeys[i], *switches[i] ? "1" : "0", kIni);
        char date[64];
        // Dates go to the INI file in the user's picture with a four-digit year, the form
        // read_filter_settings passes to ToStoredDate.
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
        // The base Ok closes the dialog, so it is called only after everything has been checked
        // and stored.
        TDialog::Ok(msg);
    }
    void help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kFilterHelp); }

    // Today, the last 7 or 30 days (today among them), or every date; the
    // date range is switched on.
    void quick_range(TMessage& msg) {
        const int id = int(msg.WParam);
        // These defaults stay in place for the "all dates" button, which therefore sets the same
        // range as two empty date fields.
        std::string low = kFirstDate, high = kLastDate;
        if (id != kIdAllDates) {
            high = stored_day_before_today(0);
            // Today counts as one of the days, so 7 days reach back 6 and 30 days reach back 29.
            // With today 2027.03.10 the low dates are 2027.03.04 and 2027.02.09.
            low = stored_day_before_today(id == kIdToday ? 0 : id == kIdLast7Days ? 6 : 29);
        }
        char shown[64];
        ToShownDate(low.c_str(), shown, sizeof shown);
        edits_[0]->SetText(shown);
        ToShownDate(high.c_str(), shown, sizeof shown);
        edits_[1]->SetText(shown);
        // Only the controls change here; filter_ and the INI file follow when OK is pressed.
        checks_[0]->Check();
    }

private:
    // The name of a checked field: 0/1 low and high date, 2/3 hour, 4/5 quantity.
    static std::string name(int field) {
        char buf[kTextSize];
        // Relies on the six name texts having consecutive ids in field order: field 4, the low
        // quantity, is text 1044.
        return load_text(kIdsLowDate + unsigned(field), buf);
    }
    std::string typed(int edit) {
        char buf[100];
        edits_[edit]->GetText(buf, sizeof buf);
        return buf;
    }
    void refuse(int edit, const std::string& text) {
        char caption[kTextSize];
        win::MessageBox(HWindow, text.c_str(), load_text(kIdsFilterCaption, caption),
                        win::MB_OK | win::MB_ICONEXCLAMATION);
        // The focus is set after the message box has closed, so that the user lands in the field
        // to correct.
        SetFocus(edits_[edit]->HWindow);
    }
    // An empty field stands for the whole range on its side.
    bool date_field(int edit, const char* empty, char stored[11]) {
        const std::string text = typed(edit);
        char picture[30];
        Intl().GetDatePicture(picture);
        // A field holding only spaces counts as empty as well.
        if (text.find_first_not_of(' ') == std::string::npos) {
            copy(stored, 11, empty);
            return true;
        }
        if (read_typed_date(text.c_str(), picture, stored)) return true;
        // Today's date in the user's own picture goes into the message as a sample of what the
        // field accepts.
        char example[64];
        ToShownDate(stored_day_before_today(0).c_str(), example, sizeof example);
        refuse(edit, fill_text(kIdsNotADate, {name(edit), example}));
        return false;
    }
    bool hour_field(int edit, const char* empty, char hour[6]) {
        const std::string text = typed(edit);
        if (text.find_first_not_of(' ') == std::string::npos) {
            copy(hour, 6, empty);
            return true;
        }
        if (read_typed_hour(text.c_str(), hour)) return true;
        refuse(edit, fill_text(kIdsNotAnHour, {name(edit)}));
        return false;
    }
    bool quantity_field(int field, std::int32_t empty, std::int32_t* value) {
        const int edit = field + 4;  // the quantity edits are 208 and 209
        const std::string text = typed(edit);
        if (text.find_first_not_of(' ') == std::string::npos) {
            *value = empty;
            return true;
        }
        if (read_typed_quantity(text.c_str(), Intl().sThousand, value)) return true;
        refuse(edit, fill_text(kIdsNotANumber, {name(field)}));
        return false;
    }

    // The caller's object, not a copy: Ok writes the accepted ranges through this reference, so
    // the object must outlive the dialog.
    LogFilter& filter_;
    // Indexed by control id minus 200; checks_ by control id minus 210.
    TEdit* edits_[10];
    TCheckBox* checks_[5];
};

}  // namespace

// ExecDialog runs the dialog modally, so by the time the end code is returned filter already holds
// the accepted values.
int run_filter_dialog(TWindowsObject* parent, LogFilter& filter) {
    return _GetRunLogModule()->ExecDialog(new TFilterDialog(parent, filter));
}

}  // namespace runlog

namespace runlog {

// The main switch f.On is not looked at here, so a caller that honours it must test it itself. The
// ranges that are switched on must all hold; with none switched on, every record passes.
bool record_passes(const LogFilter& f, const char* date, const char* hour, const char* user, const char* label,
                   std::int32_t quantity) {
    if (f.DateOn && (std::strcmp(date, f.LowDate) < 0 || std::strcmp(date, f.HiDate) > 0)) return false;
    // The hour must be given as HH:MM. With seconds, "23:59:30" would sort after the bound "23:59"
    // and the record would drop out.
    if (f.HourOn && (std::strcmp(hour, f.LowHour) < 0 || std::strcmp(hour, f.HiHour) > 0)) return false;
    // Names are compared ignoring case: users are stored in capitals, and
    // a person types "anna" as well as "ANNA".
    if (f.UserOn &&
        ((f.LowUser[0] && strcasecmp(user, f.LowUser) < 0) || (f.HiUser[0] && strcasecmp(user, f.HiUser) > 0)))
        return false;
    if (f.LabelOn &&
        ((f.LowLabel[0] && strcasecmp(label, f.LowLabel) < 0) || (f.HiLabel[0] && strcasecmp(label, f.HiLabel) > 0)))
        return false;
    if (f.QtyOn && (quantity < f.LowQty || quantity > f.HiQty)) return false;
    return true;
}

}  // namespace runlog
