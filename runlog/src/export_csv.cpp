/*
 * Turns the print log and its variables into CSV text, one line per variable with the job's fields
 * repeated on each. The builder walks the log in its current order, applies the filter and looks
 * up the variables by the job's id. It works on tables that are already open, so a dialog can pass
 * its own, while the second entry point opens both tables, builds the whole text, closes them and
 * only then writes to a file descriptor.
 */
#include "export_csv.h"

#include "filter.h"
#include "filter_input.h"
#include "library.h"
#include "tables.h"

#include <tarvello/platform/win/profile.h>
#include <tarvello/recsrc/zajem.h>
#include <tarvello/runlog/export.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace runlog {

namespace {

constexpr const char* kHeader = "Date,Time,User,Label name,Quantity,Id,Variable,Type,Value,Flag,Step,Count\r\n";

// A field that can't be read becomes empty text, so its column stays in place.
std::string text(TZajem& z, const char* name, int decimals) {
    char buf[256] = "";
    if (z.Get_Rec_Field(name, sizeof buf, buf, decimals) != 0) buf[0] = 0;
    return buf;
}

// Quotes are added only where a comma, quote or line break needs them, and inner quotes are
// doubled: a"b,c becomes "a""b,c".
void append_field(std::string& out, const std::string& field) {
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void append_line(std::string& out, const std::string (&job)[6], const std::string (&variable)[6]) {
    for (int i = 0; i < 6; ++i) {
        append_field(out, job[i]);
        out += ',';
    }
    for (int i = 0; i < 6; ++i) {
        append_field(out, variable[i]);
        out += i < 5 ? "," : "\r\n";
    }
}

}  // namespace

// Appends to out, which holds at least the header even when the log has no records. Moves the
// cursors of both tables, so a caller showing the log must position it again.
void build_log_csv(TZajem& log, TVarTable& vars, const LogFilter& filter, std::string& out) {
    char user_picture[30];
    log.GetDatePicture(user_picture);
    char short_date[20];
    win::GetProfileString("Intl", "sShortDate", "DD.MM.YY", short_date, sizeof short_date);
    const std::string shown_picture = four_digit_picture(short_date);
    out += kHeader;
    if (log.Get_First_Rec() != 0) return;
    do {
        // The date is read twice: year first for the filter, which compares dates as text, then in
        // the user's order with a four-digit year for the output. The caller's picture is put back
        // before the filter can skip the record.
        log.SetDatePicture("YYYY.MM.DD");
        const std::string stored_date = text(log, kDatum, 0);
        log.SetDatePicture(shown_picture.c_str());
        const std::string shown_date = text(log, kDatum, 0);
        log.SetDatePicture(user_picture);
        const std::string time = text(log, kUra, 0), user = text(log, kUser, 0), label = text(log, kLabelName, 0);
        const long quantity = read_number(log, kQuantity, 0), id = read_number(log, kId, 0);
        // Only the filter sees the shortened time: 14:05:33 is tested as 14:05 but exported whole.
        const std::string hour = time.substr(0, 5);
        if (filter.On && !record_passes(filter, stored_date.c_str(), hour.c_str(), user.c_str(), label.c_str(),
                                        std::int32_t(quantity)))
            continue;
        const std::string job[6] = {shown_date, time, user, label, std::to_string(quantity), std::to_string(id)};
        bool any = false;
        if (FindFirstVariable(&vars, id, 0) == 0) {
            do {
                // The walk runs on into the next job's variables, so a different id ends this
                // job's lines.
                if (text(vars, kId, 0).empty() || read_number(vars, kId, -1) != id) break;
                char type[kTextSize], flag[kTextSize];
                const std::string variable[6] = {text(vars, kVarName, -1),
                                                 TypeText(int(read_number(vars, kType, 0)), type),
                                                 text(vars, kCurrValue, -1),
                                                 FlagText(int(read_number(vars, kFlag, 0)), flag),
                                                 std::to_string(read_number(vars, kStep, 0)),
                                                 std::to_string(read_number(vars, kQuantity, 0))};
                append_line(out, job, variable);
                any = true;
            } while (vars.Get_Next_Rec() == 0);
        }
        // A job without variables still gets one line, its last six columns empty.
        if (!any) append_line(out, job, {"", "", "", "", "", ""});
    } while (log.Get_Next_Rec() == 0);
    log.SetDatePicture(user_picture);
}

// Returns 0, the failing table's own open code, or one of the kExport codes; error may be null.
// The descriptor stays open for the caller, and a failed write may leave part of the text in it.
int export_log_csv(const char* log_table, const char* var_table, const char* from, const char* to, int fd,
                   std::string* error) {
    auto fail = [&](int code, const std::string& why) {
        if (error) *error = why;
        return code;
    };
    LogFilter filter;
    char picture[30];
    Intl().GetDatePicture(picture);
    // A null or empty bound is skipped, and either bound alone switches the date filter on. Bad
    // dates are refused before a table is opened.
    for (auto [bound, stored, name] : {std::tuple{from, filter.LowDate, "--from"}, {to, filter.HiDate, "--to"}}) {
        if (!bound || !*bound) continue;
        if (!read_typed_date(bound, picture, stored))
            return fail(kExportBadDate, std::string(name) + ": \"" + bound + "\" is not a date (YYYY-MM-DD)");
        filter.On = filter.DateOn = 1;
    }

    const std::string password = TablePassword();
    TZajem log(KindParadox, nullptr);
    TVarTable vars(nullptr, var_table ? var_table : "");
    if (int rc = log.Open_File(log_table ? log_table : "", password.c_str(), 0, 0, nullptr, 0); rc != 0)
        return fail(rc, std::string(log_table ? log_table : "") + ": the print log cannot be opened");
    if (int rc = vars.Open_File(var_table ? var_table : "", password.c_str(), 0, 0, nullptr, 0); rc != 0) {
        log.Close_File(1);
        return fail(rc, std::string(var_table ? var_table : "") + ": the variables table cannot be opened");
    }
    std::string csv;
    build_log_csv(log, vars, filter, csv);
    log.Close_File(1);
    vars.Close_File(1);

    std::string_view rest = csv;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        // write may take only part of the text, so the loop goes on with the rest and repeats a
        // call that a signal interrupted.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            return fail(kExportWriteFailed, std::string("writing the CSV: ") + std::strerror(n < 0 ? errno : EIO));
        rest.remove_prefix(size_t(n));
    }
    return 0;
}

}  // namespace runlog
