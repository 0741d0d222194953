// tabletool import (see import.h).
#include "import.h"

#include "report.h"

#include "textformat.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <vector>

using namespace engine;

namespace tabletool {
namespace {

// Puts the text form v of a value into field f of r (an empty text leaves
// it blank). An empty result when done, else what is wrong with v.
std::string put_value(RecordHandle r, FieldHandle f, const Field& field, const std::string& v) {
    // Leaving the field alone is enough because fill blanks the whole record before it puts any
    // value.
    if (v.empty()) return {};
    int rc = kOk;
    switch (field.type[0]) {
        case 'A':
        case 'M':
            // put_text receives a C string, so a zero byte inside the text would cut it short
            // unnoticed.
            if (v.find('\0') != std::string::npos) return field.name + ": a zero byte in the text";
            rc = put_text(r, f, v.c_str());
            break;
        case 'N':
        case '$': {
            double d = 0;
            if (!parse_number(v, d)) return field.name + ": not a number: " + v;
            rc = put_double(r, f, d);
            break;
        }
        case 'S': {
            int n = 0;
            if (!parse_short(v, n)) return field.name + ": not a short integer: " + v;
            rc = put_short(r, f, static_cast<std::int16_t>(n));
            break;
        }
        case 'D': {
            int y = 0, m = 0, d = 0;
            DayNumber day = 0;
            // Text that parse_date cannot split and a date that encode_date refuses give the same
            // message.
            if (!parse_date(v, y, m, d) || encode_date(m, d, y, &day) != kOk)
                return field.name + ": not a date CCYYMMDD: " + v;
            rc = put_date(r, f, day);
            break;
        }
    }
    // A refusal by the engine becomes text as well, so callers need only test for an empty string.
    return rc == kOk ? std::string() : field.name + ": " + code_text(rc);
}

// A record buffer freed when it goes out of scope.
struct Buffer {
    // 0 means no record, so nothing is freed when new_record fails. Copying a Buffer would free
    // the same handle twice.
    RecordHandle r = 0;
    ~Buffer() {
        if (r) free_record(r);
    }
};

}  // namespace

// Works in two passes: every line is first converted and checked, and only then are the rows
// inserted as one group of changes. Returns 0 when done, 2 for a missing or badly escaped header
// line, and 1 for any other failure.
int import_records(TableHandle t, const std::string& tableName, std::istream& in, const std::string& source,
                   std::ostream& err, long& imported) {
    // Stays 0 on every failure, as the count is set only after the group has been ended
    // successfully.
    imported = 0;
    auto failed = [&](const std::string& where, int rc) {
        err << "tabletool: " << where << ": " << code_report(rc) << "\n";
        return 1;
    };
    std::vector<Field> fields;
    if (int rc = fields_of(t, fields)) return failed(tableName, rc);
    std::string line;
    if (!std::getline(in, line)) {
        err << "tabletool: " << source << ": the file has no header line\n";
        return 2;
    }
    // getline removes only the line feed, so a file with CRLF line ends would otherwise keep a
    // "\r" in its last column.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Column k of the file goes to field map[k].
    std::vector<size_t> map;
    // Columns may come in any order and may leave fields out. With the fields ID, NAME, QTY and a
    // header of QTY then ID, map is {2, 0} and NAME stays blank in each record. Names must match
    // exactly, including case.
    for (const std::string& col : split_tabs(line)) {
        std::string col_name;
        if (!unescape(col, col_name)) {
            err << "tabletool: " << source << ": bad escape in the header line\n";
            return 2;
        }
        auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == col_name; });
        if (it == fields.end()) {
            err << "tabletool: " << source << ": no field '" << col_name << "' in " << tableName << "\n";
            return 1;
        }
        map.push_back(static_cast<size_t>(it - fields.begin()));
    }
    Buffer r;
    if (int rc = new_record(t, &r.r)) return failed(tableName, rc);
    // Both passes use this one record buffer, so it is blanked first; otherwise an empty column
    // would keep the value of the row before.
    auto fill = [&](const std::vector<std::string>& values) {
        blank_record(r.r);
        for (size_t k = 0; k < values.size(); ++k) {
            // map holds positions from 0, while the engine's field handles count from 1.
            std::string why = put_value(r.r, static_cast<FieldHandle>(map[k] + 1), fields[map[k]], values[k]);
            if (!why.empty()) return why;
        }
        return std::string();
    };
    std::vector<std::vector<std::string>> rows;
    for (long line_no = 2; std::getline(in, line); ++line_no) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cols = split_tabs(line);
        auto bad = [&](const std::string& why) {
            err << "tabletool: " << source << ":" << line_no << ": " << why << "\n";
            return 1;
        };
        // fill indexes map by column, so a row must never have more columns than the header.
        if (cols.size() != map.size()) return bad("expected " + std::to_string(map.size()) + " fields");
        // Unescaping comes after the split, so a character produced by an escape is not taken for
        // a column separator.
        std::vector<std::string> values(cols.size());
        for (size_t k = 0; k < cols.size(); ++k)
            if (!unescape(cols[k], values[k])) return bad("bad escape");
        // A trial run that inserts nothing: the buffer is filled only to find bad values while the
        // table is still unchanged.
        if (std::string why = fill(values); !why.empty()) return bad(why);
        rows.push_back(std::move(values));
    }

    if (int rc = begin_changes(t)) return failed(tableName, rc);
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string where = source + ":" + std::to_string(i + 2);
        int rc = kOk;
        // The rows were kept as text, so each is converted again; the buffer still holds the
        // previous row.
        if (std::string why = fill(rows[i]); !why.empty()) {
            end_changes(t, 0);
            err << "tabletool: " << where << ": " << why << "\n";
            return 1;
        }
        // A failed insert ends the group with 0 instead of the 1 used on success, before the error
        // is reported.
        if ((rc = insert_record(t, r.r))) {
            end_changes(t, 0);
            return failed(where, rc);
        }
    }
    if (int rc = end_changes(t, 1)) return failed(tableName, rc);
    imported = static_cast<long>(rows.size());
    return 0;
}

// Appends in handle order, so out must start empty for position i - 1 to belong to handle i, which
// import_records relies on. On an error out may already hold some of the fields.
int fields_of(TableHandle t, std::vector<Field>& out) {
    int n = 0;
    if (int rc = field_count(t, &n)) return rc;
    for (int i = 1; i <= n; ++i) {
        char name[64], type[16];
        if (int rc = field_name(t, static_cast<FieldHandle>(i), sizeof name, name)) return rc;
        if (int rc = field_type(t, static_cast<FieldHandle>(i), sizeof type, type)) return rc;
        out.push_back({name, type});
    }
    return kOk;
}

}  // namespace tabletool
