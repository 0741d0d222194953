// import_table: a Paradox table read whole, mapped to the engine's types and
// written through engine.h (see paradox_import.h for the mapping).
#include "../paradox_import.h"

#include "../name_lock.h"
#include "../paradox_table.h"

#include <tarvello/platform/engine/engine.h>

#include <strings.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace paradox {
namespace {

constexpr int kMaxText = 255;
constexpr int kMaxNameBytes = engine::kNameBufferSize - 1;
constexpr std::int64_t kDayMs = 86400000;
constexpr int kLockAttempts = 1200;  // of about 50 ms each: a minute

std::string two(std::int64_t v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", static_cast<int>(v));
    return b;
}

std::string time_text(std::int64_t ms) {
    std::string t = two(ms / 3600000) + ":" + two(ms / 60000 % 60) + ":" + two(ms / 1000 % 60);
    if (ms % 1000) {
        char b[8];
        std::snprintf(b, sizeof b, ".%03d", static_cast<int>(ms % 1000));
        t += b;
    }
    return t;
}

std::string timestamp_text(double ms_total) {
    const auto ms = static_cast<std::int64_t>(std::llround(ms_total));
    int m = 0, d = 0, y = 0;
    engine::decode_date(static_cast<engine::DayNumber>(ms / kDayMs), &m, &d, &y);
    char b[16];
    std::snprintf(b, sizeof b, "%04d%02d%02d ", y, m, d);
    return b + time_text(ms % kDayMs);
}

// What a Paradox field becomes: the engine type letter and, for text, the
// value converted to its text.
char engine_letter(char type) {
    switch (type) {
        case 'A':
        case 'L':
        case 'T':
        case '@':
            return 'A';
        case 'I':
        case '+':
        case 'N':
            return 'N';
        case '$':
        case 'D':
        case 'S':
        case 'M':
            return type;
        default:
            return 0;
    }
}

const char* type_name(char type) {
    switch (type) {
        case 'B':
            return "binary blob";
        case 'F':
            return "formatted memo";
        case 'O':
            return "OLE object";
        case 'G':
            return "graphic";
        case 'Y':
            return "bytes";
        case '#':
            return "BCD number";
        default:
            return "field";
    }
}

// The value of a field that is stored as engine text.
std::string as_text(const Value& v) {
    switch (v.kind) {
        case Value::Kind::kLogical:
            return v.integer ? "T" : "F";
        case Value::Kind::kTime:
            return time_text(v.integer);
        case Value::Kind::kTimestamp:
            return timestamp_text(v.number);
        case Value::Kind::kText:
            return v.text;
        default:
            return {};
    }
}

int put(engine::RecordHandle rec, engine::FieldHandle f, char letter, const Value& v) {
    if (v.kind == Value::Kind::kBlank) return engine::kOk;  // the buffer is blank
    switch (letter) {
        case 'A':
        case 'M':
            return engine::put_text(rec, f, as_text(v).c_str());
        case 'N':
        case '$':
            return engine::put_double(rec, f,
                                      v.kind == Value::Kind::kNumber ? v.number : static_cast<double>(v.integer));
        case 'S':
            return engine::put_short(rec, f, static_cast<std::int16_t>(v.integer));
        case 'D':
            return engine::put_date(rec, f, static_cast<engine::DayNumber>(v.integer));
        default:
            return engine::kErrInvalidArgument;
    }
}

bool named(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) return true;
    return false;
}

// A table name without the "sqlite:" or "server:" that chooses its place.
std::string plain_path(const std::string& table) {
    for (const char* prefix : {"sqlite:", "server:"})
        if (table.rfind(prefix, 0) == 0) return table.substr(std::strlen(prefix));
    return table;
}

// True when table dst names the source file itself: the engine keeps
// table DIR/NAME in DIR/NAME.db, and a name may end in ".db" itself, so a
// Paradox table in a file NAME.db in lower case is where table NAME lives.
bool is_source(const std::string& table, const std::string& source) {
    if (table.rfind("server:", 0) == 0) return false;
    const std::string dst = plain_path(table);
    std::error_code ec;
    const bool named_db = dst.size() > 3 && strcasecmp(dst.c_str() + dst.size() - 3, ".db") == 0;
    return std::filesystem::equivalent(dst + ".db", source, ec) ||
           (named_db && std::filesystem::equivalent(dst, source, ec));
}

// Removes what creating the file table dst left, when the engine stored
// it in a file ("file PATH.db"); a server table stays (empty).
bool remove_created(const std::string& dst) {
    char where[1024];
    if (engine::table_location(dst.c_str(), sizeof where, where) != engine::kOk) return true;
    std::string w = where;
    if (w.rfind("file ", 0) != 0) return false;
    std::string db = w.substr(5);
    std::error_code ec;
    std::filesystem::remove(db, ec);
    for (const char* extra : {"-wal", "-shm", "-journal"})
        std::filesystem::remove(db + extra, ec);
    std::filesystem::remove(db.substr(0, db.size() - 3) + ".lck", ec);
    return true;
}

// True when table dst is empty, unprotected and has exactly these fields:
// what an import into it that was cut short leaves (the table is made
// before its records go in as one transaction), so a new import takes it.
// A file that the engine finds but opens as no table at all (kErrTableNotFound:
// a create that was killed) is taken as well; create_table replaces it only
// when it is the engine's own.
bool empty_with_fields(const std::string& dst, const std::vector<std::string>& names,
                       const std::vector<std::string>& types) {
    engine::TableHandle t = 0;
    const int opened = engine::open_table(dst.c_str(), &t, 0, 0);
    if (opened == engine::kErrTableNotFound) return true;
    if (opened != engine::kOk) return false;
    int prot = 1;
    if (engine::is_protected(dst.c_str(), &prot) != engine::kOk || prot) {
        engine::close_table(t);
        return false;
    }
    int count = 0;
    bool same = engine::field_count(t, &count) == engine::kOk && count == static_cast<int>(names.size()) &&
                engine::first_record(t) == engine::kErrEmptyTable;
    for (int f = 1; same && f <= count; ++f) {
        char name[engine::kNameBufferSize], type[16];
        same = engine::field_name(t, static_cast<engine::FieldHandle>(f), sizeof name, name) == engine::kOk &&
               engine::field_type(t, static_cast<engine::FieldHandle>(f), sizeof type, type) == engine::kOk &&
               names[static_cast<std::size_t>(f - 1)] == name && types[static_cast<std::size_t>(f - 1)] == type;
    }
    engine::close_table(t);
    return same;
}

}  // namespace

int import_table(const std::string& source, const std::string& dst, const ImportOptions& options, ImportReport& report,
                 std::string& why) {
    report = ImportReport();
    Table table;
    if (!table.open_file(source, why)) return kImportNotReadable;
    if (table.is_protected()) {
        if (!options.have_password) {
            why = "the table is protected: its password is needed";
            return kImportNeedsPassword;
        }
        if (!table.password_matches(options.password)) {
            why = "the password is not the table's";
            return kImportWrongPassword;
        }
    }
    const Header& h = table.header();
    for (const std::string& s : options.skip_fields) {
        bool found = false;
        for (const Field& f : h.fields)
            found = found || strcasecmp(f.name.c_str(), s.c_str()) == 0;
        if (!found) {
            why = "--skip-field " + s + ": the table has no such field";
            return kImportFieldRefused;
        }
    }
    // Which fields go over, and as what.
    std::vector<bool> skip(h.fields.size(), false);
    std::vector<char> letter(h.fields.size(), 0);
    std::string refused;
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const Field& f = h.fields[i];
        skip[i] = named(options.skip_fields, f.name);
        if (skip[i] && static_cast<int>(i) < h.key_fields) {
            why = "field " + f.name + " belongs to the key and cannot be left out";
            return kImportFieldRefused;
        }
        if (skip[i]) continue;
        letter[i] = engine_letter(f.type);
        if (!letter[i])
            refused += (refused.empty() ? "" : ", ") + f.name + " (" + f.type + ", " + type_name(f.type) + ")";
        else if (f.name.empty() || f.name.size() > static_cast<std::size_t>(kMaxNameBytes)) {
            why = "field name '" + f.name + "' is longer than 25 bytes";
            return kImportFieldRefused;
        }
    }
    if (!refused.empty()) {
        why = "cannot carry field " + refused + "; leave it out with --skip-field NAME";
        return kImportFieldRefused;
    }
    if (h.key_fields > engine::kMaxKeyFields) {
        why = "a key of " + std::to_string(h.key_fields) + " fields";
        return kImportFieldRefused;
    }

    std::vector<std::vector<Value>> rows;
    if (!table.read_records(rows, skip, why)) return kImportNotReadable;

    // Text widths: the Paradox width, or the longest value in UTF-8.
    std::vector<std::size_t> width(h.fields.size(), 0);
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        if (letter[i] != 'A') continue;
        const char t = h.fields[i].type;
        width[i] = t == 'A' ? static_cast<std::size_t>(h.fields[i].size) : t == 'L' ? 1 : t == 'T' ? 8 : 17;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const std::size_t n = as_text(rows[r][i]).size();
            if (n > kMaxText) {
                why = "record " + std::to_string(r + 1) + ", field " + h.fields[i].name + ": " + std::to_string(n) +
                      " bytes of UTF-8, more than a text field holds (255)";
                return kImportFieldRefused;
            }
            width[i] = std::max(width[i], n);
        }
    }
    std::vector<std::string> names, types;
    std::vector<std::size_t> source_of;
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const Field& f = h.fields[i];
        const bool sized = std::string("AMBFOGY").find(f.type) != std::string::npos;
        const std::string from = std::string(1, f.type) + (sized ? std::to_string(f.size) : "");
        if (skip[i]) {
            report.skipped.push_back(f.name + " " + from);
            continue;
        }
        std::string to = letter[i] == 'A' ? "A" + std::to_string(width[i]) : std::string(1, letter[i]);
        names.push_back(f.name);
        types.push_back(to);
        source_of.push_back(i);
        report.fields.push_back(f.name + " " + from + " -> " + to);
    }

    if (is_source(dst, source)) {
        why = "that is the Paradox table's own file";
        return kImportExists;
    }
    // Imports into one destination from several processes at once are
    // serialised under the lock by name of the destination, so one of them
    // makes the table and the others find it there.
    NameLock lock(plain_path(dst) + ".DB", kLockAttempts);
    if (lock.result() != engine::kOk) {
        why = std::string("waiting for another import: ") + engine::code_text(lock.result());
        return kImportEngine;
    }
    int exists = 0;
    if (int rc = engine::table_exists(dst.c_str(), &exists)) {
        why = std::string(engine::code_text(rc)) + " (" + std::to_string(rc) + ")";
        return kImportEngine;
    }
    if (exists && !empty_with_fields(dst, names, types)) {
        why = "the table exists already";
        return kImportExists;
    }
    std::vector<const char*> n, t;
    for (std::size_t i = 0; i < names.size(); ++i) {
        n.push_back(names[i].c_str());
        t.push_back(types[i].c_str());
    }
    int rc = engine::create_table(dst.c_str(), static_cast<int>(n.size()), n.data(), t.data());
    if (rc != engine::kOk) {
        why = std::string(engine::code_text(rc)) + " (" + std::to_string(rc) + ")";
        return kImportEngine;
    }
    std::string step = "creating it";
    if (h.key_fields > 0) {
        std::vector<engine::FieldHandle> key;
        for (int i = 1; i <= h.key_fields; ++i)
            key.push_back(static_cast<engine::FieldHandle>(i));
        step = "its key";
        rc = engine::add_index(dst.c_str(), h.key_fields, key.data(), engine::kIndexPrimary);
    }
    engine::TableHandle out = 0;
    engine::RecordHandle rec = 0;
    if (rc == engine::kOk) rc = engine::open_table(dst.c_str(), &out, 0, 1);
    if (rc == engine::kOk) rc = engine::new_record(out, &rec);
    if (rc == engine::kOk) rc = engine::begin_changes(out);
    if (rc == engine::kOk) {
        step = "its records";
        for (std::size_t r = 0; r < rows.size() && rc == engine::kOk; ++r) {
            rc = engine::blank_record(rec);
            for (std::size_t c = 0; c < source_of.size() && rc == engine::kOk; ++c)
                rc = put(rec, static_cast<engine::FieldHandle>(c + 1), letter[source_of[c]], rows[r][source_of[c]]);
            if (rc == engine::kOk) rc = engine::insert_record(out, rec);
            if (rc != engine::kOk) step = "record " + std::to_string(r + 1);
        }
        const int end = engine::end_changes(out, rc == engine::kOk);
        if (rc == engine::kOk) rc = end;
    }
    if (out) engine::close_table(out);
    const std::string password = !options.protect_with.empty() ? options.protect_with
                                 : table.is_protected()        ? options.password
                                                               : std::string();
    if (rc == engine::kOk && !password.empty()) {
        step = "protecting it";
        rc = engine::protect_table(dst.c_str(), password.c_str());
    }
    if (rc != engine::kOk) {
        why = step + ": " + engine::code_text(rc) + " (" + std::to_string(rc) + ")";
        if (!remove_created(dst)) why += "; the server keeps the table, empty";
        return kImportEngine;
    }
    report.records = static_cast<long>(rows.size());
    return 0;
}

}  // namespace paradox
