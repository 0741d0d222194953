// idxtool's NTX format.
//
// NTX keys are text: character and date fields as they stand, numeric
// fields in the encoding of the programs that write NTX files (leading
// blanks as zeros, a negative number's digits complemented; keys.h). An
// index over one numeric field is walked and sought by value: walk shows
// its keys as numbers, seek takes a number.

#include "dbf_reader.h"
#include "format.h"
#include "steps.h"
#include "walk.h"

#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Carries out idxtool's commands for NTX indexes, mostly by handing an opened index or data file
// to the shared helpers. The format's own rule is record_key, which turns a record into key bytes.
// build stores what it returns and walk compares stored keys with it, so a change to it makes walk
// report mismatches in indexes built before. seek does not apply it: KEY is sought byte for byte,
// zeros included.
struct Ntx {
    static constexpr const char* name = "NTX";
    static constexpr const char* extension = ".ntx";
    // How a failed open names the file.
    static constexpr const char* opens_as = "an NTX index (missing, or its header fails the checks)";
};
using NtxFormat = FormatOf<Ntx>;

bool numeric_type(char type) {
    return type == 'N' || type == 'F';
}

// The NTX key of a record: the fields' bytes, numbers encoded as numbers.
bool record_key(DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out) {
    if (!dbf.key(recno, fields, out)) return false;
    size_t at = 0;
    for (int f : fields) {
        const DbfReader::Field& field = dbf.fields()[static_cast<size_t>(f)];
        if (numeric_type(field.type)) idxkit::ntx_number_key(out.data() + at, field.length, out.data() + at);
        at += field.length;
    }
    return true;
}

// The one numeric field of o.field in o.dbf, or null (no --dbf, another
// key, or a file that does not open: walk reports that itself).
struct NumericKey {
    DbfReader dbf;
    const DbfReader::Field* field = nullptr;

    explicit NumericKey(const ToolOptions& o) {
        std::vector<int> fields;
        if (o.dbf.empty() || !dbf.open(o.dbf) || !dbf.key_fields(o.field, fields) || fields.size() != 1) return;
        const DbfReader::Field& f = dbf.fields()[static_cast<size_t>(fields[0])];
        if (numeric_type(f.type)) field = &f;
    }
};

// A numeric key as the number it holds, with the index's decimals.
std::string number_text(const std::string& key, int decimals) {
    double value = 0;
    if (!idxkit::ntx_key_number(key.data(), key.size(), value)) return printable_key(key.data(), key.size());
    char text[400];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

template <>
int NtxFormat::info(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err) {
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, Ntx::opens_as, err)) return 2;
    out << "format      NTX\n"
        << "tag         " << ntx.tag_name.ptr() << "\n"
        << "signature   " << ntx.signature << "\n"
        << "version     " << ntx.version << "\n"
        << "root        " << ntx.root << "\n"
        << "free_page   " << ntx.free_page << "\n"
        << "item_size   " << ntx.item_size << "\n"
        << "key_len     " << ntx.key_len << "\n"
        << "key_dec     " << ntx.key_dec << "\n"
        << "keys_max    " << ntx.keys_max << "\n"
        << "half_page   " << ntx.half_page << "\n"
        << "unique      " << (ntx.unique ? 1 : 0) << "\n"
        << "expression  " << stored_text(ntx.file, 22) << "\n";
    if (ntx.conditional())
        out << "condition   " << printable_key(ntx.condition(), std::char_traits<char>::length(ntx.condition()))
            << "\n";
    return 0;
}

template <>
int NtxFormat::walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, Ntx::opens_as, err)) return 2;
    const NumericKey numeric(o);
    ShowKey show;
    if (numeric.field) {
        const int decimals = ntx.key_dec;
        show = [decimals](const std::string& key) { return number_text(key, decimals); };
    }
    return walk_index(ntx, path, 8, static_cast<std::size_t>(ntx.key_len), o, out, err, record_key, show);
}

template <>
int NtxFormat::seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
                    std::ostream& err) {
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, Ntx::opens_as, err)) return 2;
    const NumericKey numeric(o);
    if (!numeric.field)
        return seek_report(
            ntx, path, key, [&] { return current_key(ntx, 8); }, out, err);
    // A number, read whole, sought as the key of its value.
    char* end = nullptr;
    const double value = std::strtod(key.c_str(), &end);
    std::string bytes(static_cast<std::size_t>(ntx.key_len), '0');
    if (key.empty() || *end != '\0' || !idxkit::ntx_number_key(value, ntx.key_len, ntx.key_dec, bytes.data())) {
        err << "idxtool: " << key << ": not a number of " << ntx.key_len << " characters with " << ntx.key_dec
            << " decimals\n";
        return 2;
    }
    return seek_report(
        ntx, path, bytes, [&] { return number_text(current_key(ntx, 8), ntx.key_dec); }, out, err, false);
}

template <>
int NtxFormat::check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    NtxCheckStats s;
    if (const int r = check_one_key(ntx_check, path, s, out, err); r >= 0) return r;
    out << path << ": sound: " << s.entries << " entries, " << s.tree_pages << " pages in the tree, depth "
        << s.min_depth;
    if (s.depth != s.min_depth) out << " to " << s.depth;
    out << ", " << s.free_pages << " free pages";
    out << "\n";
    if (o.dbf.empty()) return 0;
    // A conditional index holds only the records of its condition.
    const bool conditional = NtxIndex(path.c_str()).conditional();
    return compare_with_records([this](const std::string& p, const ToolOptions& w, std::ostream& wo,
                                       std::ostream& we) { return walk(p, w, wo, we); },
                                path, o, s.unique != 0 || conditional, out, err);
}

template <>
int NtxFormat::build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DbfReader dbf;
    std::vector<int> fields;
    if (!open_dbf_fields(dbf, o, fields, err)) return 2;
    const unsigned key_len = dbf.key_length(fields);
    if (!key_length_fits(key_len, 330, err)) return 2;
    // An index over one numeric field carries the field's decimals.
    const DbfReader::Field& first = dbf.fields()[static_cast<size_t>(fields[0])];
    const int key_dec = fields.size() == 1 && numeric_type(first.type) ? static_cast<int>(first.decimals) : 0;
    const auto create = [&](const std::string& file) {
        return NtxIndex::create(file.c_str(), static_cast<int>(key_len), o.unique, o.field.c_str(), key_dec);
    };
    return build_one_key_with<NtxIndex>(path, dbf, fields, o, create, record_key, Ntx::opens_as, out, err);
}

namespace {

const FormatRegistration registration(std::make_unique<NtxFormat>());

}  // namespace
