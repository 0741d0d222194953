// idxtool's NTX format.
//
// NTX keys are text: character and date fields as they stand, numeric
// fields with their leading blanks written as zeros (how the programs that
// write NTX files store a non-negative number).

#include "dbf_reader.h"
#include "format.h"
#include "steps.h"
#include "walk.h"

#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>

#include <ostream>
#include <string>

namespace {

struct Ntx {
    static constexpr const char* name = "NTX";
    static constexpr const char* extension = ".ntx";
    // How a failed open names the file.
    static constexpr const char* opens_as = "an NTX index (missing, or its header fails the checks)";
};
using NtxFormat = FormatOf<Ntx>;

// The NTX key of a record: the fields' bytes, numbers with leading zeros.
bool record_key(DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out) {
    if (!dbf.key(recno, fields, out)) return false;
    size_t at = 0;
    for (int f : fields) {
        const DbfReader::Field& field = dbf.fields()[static_cast<size_t>(f)];
        if (field.type == 'N' || field.type == 'F')
            for (size_t i = at; i < at + field.length && out[i] == ' '; ++i)
                out[i] = '0';
        at += field.length;
    }
    return true;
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
    return walk_index(ntx, path, 8, static_cast<std::size_t>(ntx.key_len), o, out, err, record_key);
}

template <>
int NtxFormat::seek(const std::string& path, const std::string& key, const ToolOptions&, std::ostream& out,
                    std::ostream& err) {
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, Ntx::opens_as, err)) return 2;
    return seek_report(
        ntx, path, key, [&] { return current_key(ntx, 8); }, out, err);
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
    return build_one_key<NtxIndex>(path, dbf, fields, o, 330, record_key, Ntx::opens_as, out, err);
}

namespace {

const FormatRegistration registration(std::make_unique<NtxFormat>());

}  // namespace
