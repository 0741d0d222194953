// idxtool's NDX format.

#include "dbf_reader.h"
#include "format.h"
#include "walk.h"

#include <tarvello/idxkit/ndx.h>

#include <ostream>
#include <string>

namespace {

class NdxFormat : public IndexFormat {
public:
    const char* name() const override { return "NDX"; }
    bool claims(const std::string& path) const override { return has_extension(path, ".ndx"); }
    int info(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
             std::ostream& err) override;
    int check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
};

const FormatRegistration registration(std::make_unique<NdxFormat>());

bool opened(NdxIndex& ndx, const std::string& path, std::ostream& err)
{
    if (ndx.open_ok)
        return true;
    err << "idxtool: " << path << ": cannot open as an NDX index (missing, or its header fails the checks)\n";
    return false;
}

std::string current_key(const NdxIndex& ndx)
{
    return std::string(ndx.key() + 8, static_cast<size_t>(ndx.header.key_len));
}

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

int NdxFormat::walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err)
{
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, err))
        return 2;
    return walk_index(ndx, path, 8, static_cast<std::size_t>(ndx.header.key_len), o, out, err);
}

int NdxFormat::seek(const std::string& path, const std::string& key, const ToolOptions&, std::ostream& out,
                    std::ostream& err)
{
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, err))
        return 2;
    int r = ndx.seek(StrSpan(key.data(), static_cast<unsigned>(key.size())));
    if (r < 0) {
        err << "idxtool: " << path << ": cannot read the tree\n";
        return 2;
    }
    if (ndx.eof()) {
        out << "not found (behind the last key)\n";
        return 1;
    }
    std::string here = current_key(ndx);
    out << (r == 0 ? "found" : "not found, next") << "\t" << ndx.recno() << "\t"
        << printable_key(here.data(), here.size()) << "\n";
    return r == 0 ? 0 : 1;
}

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
    unsigned key_len = dbf.key_length(fields);
    if (key_len < 1 || key_len > 100) {
        err << "idxtool: key length " << key_len << " outside 1 to 100\n";
        return 2;
    }
    if (int r = NdxIndex::create(path.c_str(), static_cast<int>(key_len), o.unique, o.field.c_str())) {
        err << "idxtool: " << path << ": cannot create (" << r << ")\n";
        return 2;
    }
    NdxIndex ndx(path.c_str());
    if (!opened(ndx, path, err))
        return 2;
    long added = 0, skipped = 0;
    std::string key;
    for (long recno = 1; recno <= dbf.records(); ++recno) {
        if (!dbf.key(recno, fields, key)) {
            err << "idxtool: " << o.dbf << ": cannot read record " << recno << "\n";
            return 2;
        }
        int r = ndx.add(StrSpan(key.data(), static_cast<unsigned>(key.size())), recno);
        if (r == 20) {
            ++skipped;
        } else if (r) {
            err << "idxtool: adding record " << recno << " failed (" << r << ")\n";
            return 2;
        } else {
            ++added;
        }
    }
    if (ndx.close()) {
        err << "idxtool: " << path << ": writing failed\n";
        return 2;
    }
    out << path << ": " << added << " entries";
    if (skipped)
        out << ", " << skipped << " records with a key already present left out (unique)";
    out << "\n";
    return 0;
}

} // namespace
