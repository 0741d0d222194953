// idxtool's NDX format. An index over one numeric field holds its numbers,
// one over a date field its day numbers (both 8-byte doubles, key type 1,
// as dBASE III makes them); with --dbf naming a date field, walk shows the
// keys as dates (CCYYMMDD) and seek takes one.

#include "dbf_reader.h"
#include "format.h"
#include "steps.h"
#include "walk.h"

#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/ndx.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Carries out idxtool's info, walk, seek, check and build commands for NDX indexes. Keys are
// either text or numbers, and walk and seek branch on header.numeric(): text keys reach the shared
// helpers as plain bytes, while numbers are turned into 8 key bytes on the way in and back into
// decimal text for display. build makes the same choice from the type of the data file's field.
struct Ndx {
    static constexpr const char* name = "NDX";
    static constexpr const char* extension = ".ndx";
    // How a failed open names the file.
    static constexpr const char* opens_as = "an NDX index (missing, or its header fails the checks)";
};
using NdxFormat = FormatOf<Ndx>;

// A number as the walk and seek show it.
std::string number_text(double v) {
    // Fifteen significant digits hide the rounding of a binary double, so 0.1 prints as 0.1. Sign,
    // point and exponent included, the text stays well under 40 characters.
    char text[40];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// A field's text as a number: blanks are 0; false when it is not a number.
bool field_number(const std::string& text, double& v) {
    const char* p = text.c_str();
    while (*p == ' ')
        ++p;
    if (*p == 0) {
        v = 0;
        return true;
    }
    // strtod stops at the first character it cannot use, so only blanks may follow: "12.5  " gives
    // 12.5, "12x" fails. Text that starts with no number leaves end at p, on a nonblank character,
    // and fails too.
    char* end = nullptr;
    v = std::strtod(p, &end);
    while (end && *end == ' ')
        ++end;
    return end && *end == 0;
}

// The key of a record in an index of numbers of the given kind: the number
// its field holds.
RecordKey number_key(int kind) {
    // kind is captured by value because the function is called after number_key has returned.
    // False covers both an unreadable record and a field that is not a number: a walk counts a
    // mismatch, a build stops with exit code 2.
    return [kind](DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out) {
        std::string text;
        double v = 0;
        if (!dbf.key(recno, fields, text) || !field_number(text, v)) return false;
        out.assign(8, '\0');
        NdxIndex::number_key(v, kind, out.data());
        return true;
    };
}

// The key of a record in an index of day numbers (a blank date is 0).
bool date_key(DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out) {
    std::string text;
    unsigned char key[idxkit::kDateKeyLen];
    if (!dbf.key(recno, fields, text) || text.size() != idxkit::kDateKeyLen || !idxkit::date_key(text.data(), 0, key))
        return false;
    out.assign(8, '\0');
    NdxIndex::number_key(idxkit::double_key(key), NdxHeader::number_keys, out.data());
    return true;
}

// A day number as CCYYMMDD (blank for 0), or as a number when it is no day.
std::string date_text(double day) {
    if (day == 0) return "";
    if (!(day >= 1 && day < 1.0e8) || day != static_cast<double>(static_cast<long>(day))) return number_text(day);
    Date date(static_cast<long>(day));
    return std::string(date.ptr(), date.len());
}

// True when --dbf and --field name one date field.
bool date_field(const ToolOptions& o) {
    DbfReader dbf;
    std::vector<int> fields;
    return !o.dbf.empty() && dbf.open(o.dbf) && dbf.key_fields(o.field, fields) && fields.size() == 1 &&
           dbf.fields()[static_cast<std::size_t>(fields[0])].type == 'D';
}

}  // namespace

template <>
int NdxFormat::info(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err) {
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, Ndx::opens_as, err)) return 2;
    if (ndx.lock()) {
        err << "idxtool: " << path << ": cannot read the header\n";
        return 2;
    }
    const NdxHeader& h = ndx.header;
    out << "format      NDX\n"
        << "tag         " << ndx.name.ptr() << "\n"
        << "root        " << h.root << "\n"
        << "next_free   " << h.next_free << "\n"
        << "key_len     " << h.key_len << "\n"
        << "keys_max    " << h.keys_max << "\n"
        << "key type    " << h.key_kind << "\n"
        << "entry_size  " << h.entry_size << "\n"
        << "unique      " << (h.unique ? 1 : 0) << "\n"
        << "version     " << ndx.version << "\n"
        << "expression  " << stored_text(ndx.file, 24) << "\n";
    return 0;
}

template <>
int NdxFormat::walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, Ndx::opens_as, err)) return 2;
    if (!ndx.header.numeric())
        return walk_index(ndx, path, 8, static_cast<std::size_t>(ndx.header.key_len), o, out, err);
    const int kind = ndx.header.key_kind;
    if (date_field(o)) {
        const ShowKey as_date = [kind](const std::string& key) {
            return date_text(NdxIndex::key_number(key.data(), kind));
        };
        return walk_index(ndx, path, 8, 8, o, out, err, date_key, as_date);
    }
    const ShowKey as_number = [kind](const std::string& key) {
        return number_text(NdxIndex::key_number(key.data(), kind));
    };
    return walk_index(ndx, path, 8, 8, o, out, err, number_key(kind), as_number);
}

template <>
int NdxFormat::seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
                    std::ostream& err) {
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, Ndx::opens_as, err)) return 2;
    if (!ndx.header.numeric())
        return seek_report(
            ndx, path, key, [&] { return current_key(ndx, 8); }, out, err);
    // An index of numbers: KEY is a number, sought by value; over a date
    // field, a date.
    if (date_field(o)) {
        unsigned char day[idxkit::kDateKeyLen];
        if (key.size() != idxkit::kDateKeyLen || !idxkit::date_key(key.data(), 0, day)) {
            err << "idxtool: " << path << ": the keys are dates; " << key << " is not one (CCYYMMDD)\n";
            return 2;
        }
        std::string bytes(8, '\0');
        NdxIndex::number_key(idxkit::double_key(day), ndx.header.key_kind, bytes.data());
        const auto shown = [&] { return date_text(NdxIndex::key_number(ndx.key() + 8, ndx.header.key_kind)); };
        return seek_report(ndx, path, bytes, shown, out, err, false);
    }
    double v = 0;
    if (key.empty() || !field_number(key, v)) {
        err << "idxtool: " << path << ": the keys are numbers; " << key << " is not one\n";
        return 2;
    }
    std::string bytes(8, '\0');
    NdxIndex::number_key(v, ndx.header.key_kind, bytes.data());
    const auto shown = [&] { return number_text(NdxIndex::key_number(ndx.key() + 8, ndx.header.key_kind)); };
    return seek_report(ndx, path, bytes, shown, out, err, false);
}

template <>
int NdxFormat::check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    NdxCheckStats s;
    if (const int r = check_one_key(ndx_check, path, s, out, err); r >= 0) return r;
    out << path << ": sound: " << s.entries << " entries, " << s.tree_blocks << " blocks in the tree, depth " << s.depth
        << "\n";
    if (s.unordered_equal_keys)
        out << path << ": note: " << s.unordered_equal_keys
            << " equal keys not in ascending record number (this library keeps them ascending)\n";
    if (o.dbf.empty()) return 0;
    return compare_with_records([this](const std::string& p, const ToolOptions& w, std::ostream& wo,
                                       std::ostream& we) { return walk(p, w, wo, we); },
                                path, o, s.unique != 0, out, err);
}

template <>
int NdxFormat::build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DbfReader dbf;
    std::vector<int> fields;
    if (!open_dbf_fields(dbf, o, fields, err)) return 2;
    // A numeric field gives an index of numbers, a date field one of day
    // numbers (8-byte doubles, key type 1, as dBASE writes them); character
    // fields give character keys.
    const DbfReader::Field& first = dbf.fields()[static_cast<size_t>(fields[0])];
    const bool number = first.type == 'N' || first.type == 'F';
    if (fields.size() == 1 && (number || first.type == 'D')) {
        const auto create = [&](const std::string& file) {
            return NdxIndex::create(file.c_str(), 8, o.unique, o.field.c_str(), NdxHeader::number_keys);
        };
        const RecordKey record_key = number ? number_key(NdxHeader::number_keys) : RecordKey(date_key);
        return build_one_key_with<NdxIndex>(path, dbf, fields, o, create, record_key, Ndx::opens_as, out, err);
    }
    for (int f : fields) {
        const DbfReader::Field& field = dbf.fields()[static_cast<size_t>(f)];
        if (field.type != 'C') {
            err << "idxtool: field " << field.name << " is of type " << field.type
                << ": NDX keys are built from character fields, or from one numeric or date field\n";
            return 2;
        }
    }
    return build_one_key<NdxIndex>(path, dbf, fields, o, 100, fields_key, Ndx::opens_as, out, err);
}

namespace {

// Stands below the template<> members because a specialization must be declared before a use that
// would instantiate the general one.
const FormatRegistration registration(std::make_unique<NdxFormat>());

}  // namespace
