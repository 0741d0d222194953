// idxtool's NDX format.

#include "dbf_reader.h"
#include "format.h"
#include "steps.h"
#include "walk.h"

#include <tarvello/idxkit/ndx.h>

#include <ostream>
#include <string>

namespace {

struct Ndx {
    static constexpr const char* name = "NDX";
    static constexpr const char* extension = ".ndx";
    // How a failed open names the file.
    static constexpr const char* opens_as = "an NDX index (missing, or its header fails the checks)";
};
using NdxFormat = FormatOf<Ndx>;

bool opened(NdxIndex& ndx, const std::string& path, std::ostream& err)
{
    return opened(ndx, path, Ndx::opens_as, err);
}

std::string current_key(const NdxIndex& ndx)
{
    return std::string(ndx.key() + 8, static_cast<size_t>(ndx.header.key_len));
}

} // namespace

template <>
int NdxFormat::info(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err)
{
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, err))
        return 2;
    if (ndx.lock()) {
        err << "idxtool: " << path << ": cannot read the header\n";
        return 2;
    }
    const NdxHeader& h = ndx.header;
    char expression[257] = {};
    ndx.file.read_at(24, expression, 256);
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
        << "expression  " << printable_key(expression, std::char_traits<char>::length(expression)) << "\n";
    return 0;
}

template <>
int NdxFormat::walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err)
{
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, err))
        return 2;
    return walk_index(ndx, path, 8, static_cast<std::size_t>(ndx.header.key_len), o, out, err);
}

template <>
int NdxFormat::seek(const std::string& path, const std::string& key, const ToolOptions&, std::ostream& out,
                    std::ostream& err)
{
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, err))
        return 2;
    return seek_report(ndx, path, key, [&] { return current_key(ndx); }, out, err);
}

template <>
int NdxFormat::check(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err)
{
    std::string fault;
    NdxCheckStats s;
    int r = ndx_check(path.c_str(), fault, &s);
    if (r < 0) {
        err << "idxtool: " << path << ": cannot read the file\n";
        return 2;
    }
    if (r > 0) {
        out << path << ": " << fault << "\n";
        return 1;
    }
    out << path << ": sound: " << s.entries << " entries, " << s.tree_blocks << " blocks in the tree, depth "
        << s.depth << "\n";
    if (s.unordered_equal_keys)
        out << path << ": note: " << s.unordered_equal_keys
            << " equal keys not in ascending record number (this library keeps them ascending)\n";
    return 0;
}

template <>
int NdxFormat::build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err)
{
    DbfReader dbf;
    std::vector<int> fields;
    if (!open_dbf_fields(dbf, o, fields, err))
        return 2;
    // Other programs store numeric and date keys of NDX files as numbers;
    // this builder writes character keys only.
    for (int f : fields) {
        const DbfReader::Field& field = dbf.fields()[static_cast<size_t>(f)];
        if (field.type != 'C') {
            err << "idxtool: field " << field.name << " is not a character field (NDX keys of type "
                << field.type << " are not built here)\n";
            return 2;
        }
    }
    return build_one_key<NdxIndex>(path, dbf, fields, o, 100, fields_key, Ndx::opens_as, out, err);
}

namespace {

const FormatRegistration registration(std::make_unique<NdxFormat>());

} // namespace
