// One index format behind idxtool's commands.
//
// Each format lives in its own file (ndx_format.cpp, ...) and registers
// itself with one line at namespace scope:
//     static const FormatRegistration registration(std::make_unique<NdxFormat>());
// The command line (main.cpp) picks the format whose claims() accepts the
// file (by its extension, or --format NAME) and calls one operation.
//
// Every operation writes its normal output to `out` and its messages to
// `err`, and answers the exit code of the program: 0 success; 1 a fault, a
// mismatch or a key not found (what the command tests); 2 the file or the
// arguments could not be used.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct ToolOptions {
    std::string dbf;    // --dbf DATA.DBF
    std::string field;  // --field NAME or NAME+NAME
    std::string tag;    // --tag NAME (formats with several tags)
    bool unique = false;
    int codepage = -1;  // --codepage N: the code page of the keys' text (-1: the data file's)
    // Set by check --dbf for the walk it makes: the entries are compared
    // with the records and not printed, and (every_record) each record must
    // have its entry, as in an index that leaves none out.
    bool compare_only = false;
    bool every_record = false;
};

class IndexFormat {
public:
    virtual ~IndexFormat() = default;

    // Upper-case name, as --format takes it ("NDX").
    virtual const char* name() const = 0;
    // True when the file name is one of this format's (its extension).
    virtual bool claims(const std::string& path) const = 0;

    // Header fields (and tags).
    virtual int info(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) = 0;
    // Record number and key of every entry in index order; with o.dbf, also
    // that each key equals the fields of its record.
    virtual int walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) = 0;
    // Where a key leads: found or not, with the record and key there.
    virtual int seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
                     std::ostream& err) = 0;
    // The whole-tree consistency check: 0 sound, 1 with the first fault.
    virtual int check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) = 0;
    // A new index over o.field of every record of o.dbf.
    virtual int build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) = 0;
};

// The IndexFormat of one file format, so that a format's file holds only
// what is its own. Info names the format: static constexpr members `name`
// (as --format takes it) and `extension` (".ndx"). The file defines the five
// operations as explicit specializations at namespace scope, e.g.
//     template <> int FormatOf<Ndx>::info(...) { ... }
// and registers FormatOf<Info> after them.
template <class Info>
class FormatOf final : public IndexFormat {
public:
    const char* name() const override { return Info::name; }
    bool claims(const std::string& path) const override;
    int info(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int walk(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int seek(const std::string& path, const std::string& key, const ToolOptions& o, std::ostream& out,
             std::ostream& err) override;
    int check(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
    int build(const std::string& path, const ToolOptions& o, std::ostream& out, std::ostream& err) override;
};

// The registered formats, in registration order.
std::vector<std::unique_ptr<IndexFormat>>& index_formats();

struct FormatRegistration {
    explicit FormatRegistration(std::unique_ptr<IndexFormat> format) { index_formats().push_back(std::move(format)); }
};

// Key bytes as text: printable ASCII as it is, other bytes as \xNN.
std::string printable_key(const char* bytes, std::size_t length);
// Extension check ignoring case: ends_with_ci("A.ndx", ".NDX").
bool has_extension(const std::string& path, const char* ext);

template <class Info>
bool FormatOf<Info>::claims(const std::string& path) const {
    return has_extension(path, Info::extension);
}
