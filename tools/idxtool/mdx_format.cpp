// idxtool's MDX format: a file of several tags; walk, seek and build work
// on the tag named by --tag (or the only one), check on every tag or on
// that one. A tag over one numeric field holds numbers (type N) and one
// over a date field day numbers (type D), as dBASE IV makes them: walk shows
// them by value and seek takes a number or a date (CCYYMMDD). A build of the
// data file's production index (the same base name) sets the data file's
// production flag.

#include "dbf_reader.h"
#include "format.h"
#include "steps.h"
#include "walk.h"

#include <tarvello/idxkit/date.h>
#include <tarvello/idxkit/keys.h>
#include <tarvello/idxkit/little_endian.h>
#include <tarvello/idxkit/mdx.h>

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Apart from check, which leaves the work to mdx_check, the operations open an MdxIndex, settle on
// the tags they need and pass them to the shared helpers for walking, seeking and building. Tag
// names are folded to upper case before they are looked up or created. An unusable file or tag
// gives 2. The specializations have to stand before the registration at the end, because creating
// the format object there uses them.
struct Mdx {
    static constexpr const char* name = "MDX";
    static constexpr const char* extension = ".mdx";
    // How a failed open names the file.
    static constexpr const char* opens_as =
        "an MDX file (missing, or its header, tag table or a tag header fails the checks)";
};
using MdxFormat = FormatOf<Mdx>;

// Changes only a to z, whatever the locale, so other bytes pass through as they are.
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
    // A file with no tags is refused here just like one with several. Callers keep mdx alive for
    // as long as they use the tag they get.
    if (mdx.tag_count() == 1) return static_cast<MdxTag*>(mdx.tags.first());
    err << "idxtool: " << path << ": " << mdx.tag_count() << " tags; choose one with --tag NAME\n";
    return nullptr;
}

// The key expression stored behind the tag header (other writers put it
// there; this library's create does too).
std::string expression(MdxTag& t) {
    // One zeroed byte more than is read keeps the text terminated even when all 220 bytes are in
    // use.
    char text[221] = {};
    t.index->file.read_at(t.header_pos + 24, text, 220);
    return text;
}

// The type of the tag over fields: N for one numeric field, D for one date
// field, else C.
char tag_type(const DbfReader& dbf, const std::vector<int>& fields) {
    if (fields.size() != 1) return 'C';
    const char type = dbf.fields()[static_cast<std::size_t>(fields[0])].type;
    if (type == 'N' || type == 'F') return 'N';
    return type == 'D' ? 'D' : 'C';
}

// The key of a field's stored text in a tag of `type`; false when the text
// is no number or date.
bool typed_key(char type, const std::string& text, std::string& key) {
    unsigned char bytes[idxkit::kMdxNumberKeyLen];
    if (type == 'N') {
        if (!idxkit::mdx_number_key(text.data(), text.size(), bytes)) return false;
        key.assign(reinterpret_cast<char*>(bytes), idxkit::kMdxNumberKeyLen);
    } else {
        if (text.size() != idxkit::kDateKeyLen || !idxkit::date_key(text.data(), 1.0e100, bytes)) return false;
        key.assign(reinterpret_cast<char*>(bytes), idxkit::kDateKeyLen);
    }
    return true;
}

// A numeric or date key as text: the number, or the date as CCYYMMDD
// (blank for a blank date).
std::string typed_text(char type, const std::string& key) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    char text[64];
    if (type == 'N') {
        std::snprintf(text, sizeof text, "%.15g", idxkit::mdx_key_number(bytes));
        return text;
    }
    const double day = idxkit::double_key(bytes);
    if (day >= 1.0e100) return "";
    if (!(day >= 1 && day < 1.0e8)) return printable_key(key.data(), key.size());
    Date date(static_cast<long>(day));
    return std::string(date.ptr(), date.len());
}

// A tag of the data file's production index (the same base name, any case).
bool production_index(const std::string& mdx, const std::string& dbf) {
    namespace fs = std::filesystem;
    return strcasecmp(fs::path(mdx).stem().c_str(), fs::path(dbf).stem().c_str()) == 0;
}

// Sets the production flag (byte 28) of the data file; false when it
// cannot be written.
bool set_production_flag(const std::string& dbf) {
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> f(std::fopen(dbf.c_str(), "r+b"));
    if (!f || std::fseek(f.get(), 28, SEEK_SET) != 0) return false;
    const int flag = std::fgetc(f.get());
    if (flag == EOF) return false;
    if (flag & 0x01) return true;
    if (std::fseek(f.get(), 28, SEEK_SET) != 0 || std::fputc(flag | 0x01, f.get()) == EOF) return false;
    return std::fflush(f.get()) == 0;
}

}  // namespace

template <>
int MdxFormat::info(const std::string& path, const ToolOptions&, std::ostream& out, std::ostream& err) {
    MdxIndex mdx(path.c_str());
    if (!opened(mdx, path, Mdx::opens_as, err)) return 2;
    // A nonzero answer means failure; the header values are printed only after this call has
    // succeeded.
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
    // The iterator yields null behind the last tag, which ends the loop.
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
    const char type = static_cast<char>(t->type());
    if ((type == 'N' && t->key_len() == static_cast<int>(idxkit::kMdxNumberKeyLen)) ||
        (type == 'D' && t->key_len() == static_cast<int>(idxkit::kDateKeyLen))) {
        // By value: the record's field must hold the key's value (other
        // writers may lay out the same value in other bytes).
        RecordKey same_value = [&](DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& key) {
            std::string text;
            if (!dbf.key(recno, fields, text) || !typed_key(type, text, key)) return false;
            const std::string stored = current_key(*t, 4);
            if (t->compare(stored.data(), key.data(), key.size()) == 0) key = stored;
            return true;
        };
        ShowKey show = [type](const std::string& key) { return typed_text(type, key); };
        return walk_index(*t, path, 4, static_cast<std::size_t>(t->key_len()), with_field, out, err, same_value, show);
    }
    // Keys of other types: each record number must be a record of the data
    // file, met once; the key bytes are not compared.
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
    const char type = static_cast<char>(t->type());
    if (type == 'C')
        return seek_report(
            *t, path, key, [&] { return current_key(*t, 4); }, out, err);
    if ((type != 'N' && type != 'D') ||
        t->key_len() != static_cast<int>(type == 'N' ? idxkit::kMdxNumberKeyLen : idxkit::kDateKeyLen)) {
        err << "idxtool: tag " << t->tag_name.ptr() << " holds " << type
            << " keys stored as numbers: a text key cannot be sought there\n";
        return 2;
    }
    std::string bytes;
    if (!typed_key(type, key, bytes)) {
        err << "idxtool: " << key << ": not " << (type == 'N' ? "a number" : "a date (CCYYMMDD)") << "\n";
        return 2;
    }
    return seek_report(
        *t, path, bytes, [&] { return typed_text(type, current_key(*t, 4)); }, out, err, false);
}

template <>
int MdxFormat::check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) {
    MdxCheckReport report;
    const std::string tag = upper(o.tag);
    const int r = mdx_check(path.c_str(), report, tag.empty() ? nullptr : tag.c_str());
    if (r == idxkit::result::kOpenFailed) {
        err << "idxtool: " << path << ": cannot read the file\n";
        return 2;
    }
    if (r != idxkit::result::kOk) {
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
    const char type = tag_type(dbf, fields);
    unsigned key_len = dbf.key_length(fields);
    if (type == 'N') key_len = idxkit::kMdxNumberKeyLen;
    if (type == 'D') key_len = idxkit::kDateKeyLen;
    if (!key_length_fits(key_len, 100, err)) return 2;
    std::string tag = upper(o.tag.empty() ? o.field : o.tag);
    for (char& c : tag)
        if (c == '+') c = '_';
    if (tag.size() > 10) tag.resize(10);
    MdxTagSpec tag_spec{tag.c_str(), static_cast<int>(key_len), o.unique ? 1 : 0, type, o.field.c_str()};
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
    RecordKey record_key = fields_key;
    if (type != 'C')
        record_key = [type](DbfReader& dbf, long recno, const std::vector<int>& fields, std::string& key) {
            std::string text;
            return dbf.key(recno, fields, text) && typed_key(type, text, key);
        };
    long added = 0, skipped = 0;
    if (add_records(*t, dbf, fields, o, record_key, added, skipped, err)) return 2;
    if (int r = close_built(mdx, built, path, "tag " + tag + ", ", added, skipped, out, err)) return r;
    if (production_index(path, o.dbf) && !set_production_flag(o.dbf)) {
        err << "idxtool: " << o.dbf << ": cannot set the production index flag\n";
        return 2;
    }
    return 0;
}

namespace {

// Nothing refers to this object by name; constructing it at start-up is what makes the format
// known. In a static library the linker could leave the whole file out, so it has to be linked in
// directly.
const FormatRegistration registration(std::make_unique<MdxFormat>());

}  // namespace
