// idxtool's MDX format: a file of several tags; walk, seek and build work
// on the tag named by --tag (or the only one), check on every tag or on
// that one.

#include "dbf_reader.h"
#include "format.h"
#include "steps.h"
#include "walk.h"

#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Mdx {
    static constexpr const char* name = "MDX";
    static constexpr const char* extension = ".mdx";
    // How a failed open names the file.
    static constexpr const char* opens_as =
        "an MDX file (missing, or its header, tag table or a tag header fails the checks)";
};
using MdxFormat = FormatOf<Mdx>;

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The tag named by --tag, or the only tag of the file.
MdxTag* chosen_tag(MdxIndex& mdx, const ToolOptions& o, const std::string& path, std::ostream& err) {
    if (!o.tag.empty()) {
        if (MdxTag* t = mdx.tag(upper(o.tag).c_str())) return t;
        err << "idxtool: " << path << ": no tag " << o.tag << "\n";
        return nullptr;
    }
    if (mdx.tag_count() == 1) return static_cast<MdxTag*>(mdx.tags.first());
    err << "idxtool: " << path << ": " << mdx.tag_count() << " tags; choose one with --tag NAME\n";
    return nullptr;
}

// The key expression stored behind the tag header (other writers put it
// there; this library's create does too).
std::string expression(MdxTag& t) {
    char text[221] = {};
    t.index->file.read_at(t.header_pos + 24, text, 220);
    return text;
}

}  // namespace

template <>
int MdxFormat::info(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err) {
    MdxIndex mdx(path.c_str());
    if (!opened(mdx, path, Mdx::opens_as, err)) return 2;
    if (mdx.lock_file()) {
        err << "idxtool: " << path << ": cannot read the header\n";
        return 2;
    }
    out << "format      MDX\n"
        << "block_size  " << mdx.block_size() << "\n"
        << "next_free   " << mdx.next_free() << "\n"
        << "free_block  " << mdx.free_block() << "\n"
        << "version     " << mdx.version() << "\n"
        << "tags        " << mdx.tag_count() << "\n";
    for (LinkIterator it(mdx.tags); Link* l = it();) {
        MdxTag& t = *static_cast<MdxTag*>(l);
        const long root = idxkit::le::i32(t.header);  // as the tag header stores it
        const std::string expr = expression(t);
        out << "tag " << t.tag_name.ptr() << "\ttype " << static_cast<char>(t.type()) << "\tkey_len " << t.key_len()
            << "\tkeys_max " << t.keys_max() << "\tentry_size " << t.entry_size() << "\tunique " << t.unique()
            << "\troot " << root << "\texpression " << printable_key(expr.data(), expr.size()) << "\n";
    }
    return 0;
}

template <>
int MdxFormat::walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    MdxIndex mdx(path.c_str());
    MdxTag* t = opened(mdx, path, Mdx::opens_as, err) ? chosen_tag(mdx, o, path, err) : nullptr;
    if (!t) return 2;
    // Without --field the tag's own key expression names the fields.
    ToolOptions with_field = o;
    if (with_field.field.empty()) with_field.field = expression(*t);
    if (t->type() == 'C') return walk_index(*t, path, 4, static_cast<std::size_t>(t->key_len()), with_field, out, err);
    // Numeric and date keys are stored as numbers: each record number must be
    // a record of the data file, met once; the key bytes are not compared.
    std::vector<char> seen;
    RecordKey record_once = [&](DbfReader& dbf, long recno, const std::vector<int>&, std::string& key) {
        seen.resize(static_cast<std::size_t>(dbf.records()) + 1, 0);
        if (recno < 1 || recno > dbf.records() || seen[static_cast<std::size_t>(recno)]) return false;
        seen[static_cast<std::size_t>(recno)] = 1;
        key = current_key(*t, 4);
        return true;
    };
    return walk_index(*t, path, 4, static_cast<std::size_t>(t->key_len()), with_field, out, err, record_once);
}

template <>
int MdxFormat::seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
                    std::ostream& err) {
    MdxIndex mdx(path.c_str());
    MdxTag* t = opened(mdx, path, Mdx::opens_as, err) ? chosen_tag(mdx, o, path, err) : nullptr;
    if (!t) return 2;
    if (t->type() != 'C') {
        err << "idxtool: tag " << t->tag_name.ptr() << " holds " << static_cast<char>(t->type())
            << " keys stored as numbers: a text key cannot be sought there\n";
        return 2;
    }
    return seek_report(
        *t, path, key, [&] { return current_key(*t, 4); }, out, err);
}

template <>
int MdxFormat::check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    MdxCheckReport report;
    const std::string tag = upper(o.tag);
    const int r = mdx_check(path.c_str(), report, tag.empty() ? nullptr : tag.c_str());
    if (r == idxkit::result::open_failed) {
        err << "idxtool: " << path << ": cannot read the file\n";
        return 2;
    }
    if (r != idxkit::result::ok) {
        out << path << ": " << report.problem << "\n";
        return 1;
    }
    out << path << ": sound: " << report.tags.size() << " tags, " << report.free_blocks << " free blocks\n";
    for (const MdxTagReport& t : report.tags)
        if (tag.empty() || t.name == tag)
            out << "  " << t.name << ": " << t.keys << " entries, " << t.blocks << " blocks, depth " << t.depth << "\n";
    if (o.dbf.empty()) return 0;
    bool unique = false;
    {
        MdxIndex mdx(path.c_str());
        MdxTag* t = opened(mdx, path, Mdx::opens_as, err) ? chosen_tag(mdx, o, path, err) : nullptr;
        if (!t) return 2;
        unique = t->unique() != 0;
    }
    return compare_with_records([this](const std::string& p, const ToolOptions& w, std::ostream& wo,
                                       std::ostream& we) { return walk(p, w, wo, we); },
                                path, o, unique, out, err);
}

template <>
int MdxFormat::build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    DbfReader dbf;
    std::vector<int> fields;
    if (!open_dbf_fields(dbf, o, fields, err)) return 2;
    const unsigned key_len = dbf.key_length(fields);
    if (!key_length_fits(key_len, 100, err)) return 2;
    std::string tag = upper(o.tag.empty() ? o.field : o.tag);
    for (char& c : tag)
        if (c == '+') c = '_';
    if (tag.size() > 10) tag.resize(10);
    MdxTagSpec tag_spec{tag.c_str(), static_cast<int>(key_len), o.unique ? 1 : 0, 'C', o.field.c_str()};
    BuildFile built;
    if (!built.make(path, err)) return 2;
    if (int r = MdxIndex::create(built.path().c_str(), &tag_spec, 1)) return create_failed(path, r, err);
    MdxIndex mdx(built.path().c_str());
    if (!opened(mdx, path, Mdx::opens_as, err)) return 2;
    // The new file replaces the target only whole: it needs no journal.
    mdx.set_journal(false);
    MdxTag* t = mdx.tag(tag.c_str());
    if (!t || mdx.lock_file()) {
        err << "idxtool: " << path << ": cannot use the new tag\n";
        return 2;
    }
    long added = 0, skipped = 0;
    if (add_records(*t, dbf, fields, o, fields_key, added, skipped, err)) return 2;
    return close_built(mdx, built, path, "tag " + tag + ", ", added, skipped, out, err);
}

namespace {

const FormatRegistration registration(std::make_unique<MdxFormat>());

}  // namespace
