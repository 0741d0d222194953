// idxtool's NTX format.
//
// NTX keys are text: character and date fields as they stand, numeric
// fields with their leading blanks written as zeros (how the programs that
// write NTX files store a non-negative number).

#include "dbf_reader.h"
#include "format.h"
#include "walk.h"

#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>

#include <ostream>
#include <string>

namespace {

class NtxFormat : public IndexFormat {
public:
    const char* name() const override { return "NTX"; }
    bool claims(const std::string& path) const override { return has_extension(path, ".ntx"); }
    int info(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
             std::ostream& err) override;
    int check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
};

const FormatRegistration registration(std::make_unique<NtxFormat>());

bool opened(NtxIndex& ntx, const std::string& path, std::ostream& err)
{
    if (ntx.open_ok)
        return true;
    err << "idxtool: " << path << ": cannot open as an NTX index (missing, or its header fails the checks)\n";
    return false;
}

std::string current_key(const NtxIndex& ntx)
{
    return std::string(ntx.key() + 8, static_cast<size_t>(ntx.key_len));
}

// The NTX key of a record: the fields' bytes, numbers with leading zeros.
bool record_key(DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& out)
{
    if (!dbf.key(recno, fields, out))
        return false;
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

int NtxFormat::info(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err)
{
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, err))
        return 2;
    char expression[257] = {};
    ntx.file.read_at(22, expression, 256);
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
        << "expression  " << printable_key(expression, std::char_traits<char>::length(expression)) << "\n";
    return 0;
}

int NtxFormat::walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err)
{
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, err))
        return 2;
    return walk_index(ntx, path, 8, static_cast<std::size_t>(ntx.key_len), o, out, err, record_key);
}

int NtxFormat::seek(const std::string& path, const std::string& key, const ToolOptions&, std::ostream& out,
                    std::ostream& err)
{
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, err))
        return 2;
    const int r = ntx.seek(StrSpan(key.data(), static_cast<unsigned>(key.size())));
    if (r < 0) {
        err << "idxtool: " << path << ": cannot read the tree\n";
        return 2;
    }
    if (ntx.eof()) {
        out << "not found (behind the last key)\n";
        return 1;
    }
    const std::string here = current_key(ntx);
    out << (r == 0 ? "found" : "not found, next") << "\t" << ntx.recno() << "\t"
        << printable_key(here.data(), here.size()) << "\n";
    return r == 0 ? 0 : 1;
}

int NtxFormat::check(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err)
{
    std::string fault;
    NtxCheckStats s;
    const int r = ntx_check(path.c_str(), fault, &s);
    if (r < 0) {
        err << "idxtool: " << path << ": cannot read the file\n";
        return 2;
    }
    if (r > 0) {
        out << path << ": " << fault << "\n";
        return 1;
    }
    out << path << ": sound: " << s.entries << " entries, " << s.tree_pages << " pages in the tree, depth "
        << s.min_depth;
    if (s.depth != s.min_depth)
        out << " to " << s.depth;
    out << ", " << s.free_pages << " free pages";
    if (s.lost_pages)
        out << ", " << s.lost_pages << " pages neither in the tree nor free";
    out << "\n";
    return 0;
}

int NtxFormat::build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err)
{
    DbfReader dbf;
    std::vector<int> fields;
    if (!open_dbf_fields(dbf, o, fields, err))
        return 2;
    const unsigned key_len = dbf.key_length(fields);
    if (key_len < 1 || key_len > 330) {
        err << "idxtool: key length " << key_len << " outside 1 to 330\n";
        return 2;
    }
    if (int r = NtxIndex::create(path.c_str(), static_cast<int>(key_len), o.unique, o.field.c_str())) {
        err << "idxtool: " << path << ": cannot create (" << r << ")\n";
        return 2;
    }
    NtxIndex ntx(path.c_str());
    if (!opened(ntx, path, err))
        return 2;
    long added = 0, skipped = 0;
    std::string key;
    for (long recno = 1; recno <= dbf.records(); ++recno) {
        if (!record_key(dbf, recno, fields, key)) {
            err << "idxtool: " << o.dbf << ": cannot read record " << recno << "\n";
            return 2;
        }
        const int r = ntx.add(StrSpan(key.data(), static_cast<unsigned>(key.size())), recno);
        if (r == 20) {
            ++skipped;
        } else if (r) {
            err << "idxtool: adding record " << recno << " failed (" << r << ")\n";
            return 2;
        } else {
            ++added;
        }
    }
    if (ntx.close()) {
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
