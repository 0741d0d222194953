// The three index formats behind one small interface, for the tests that
// run the same maintenance over each of them while writes fail or the
// process is killed: create a file, open it, add and remove entries,
// unlock, close; read every entry back through the library; judge the
// file with the format's checker and with Perl's XBase (a reader of its
// own).
#pragma once

#include <tarvello/idxkit/mdx.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ndx_check.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>
#include <tarvello/idxkit/str.h>
#include <tarvello/test_support/command_output.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace faults {

constexpr int kKeyLen = 10;
using Entry = std::pair<std::string, long>;  // key bytes, record number
using Entries = std::set<Entry>;

// One open index: every call answers the library's result.
class OpenIndex {
public:
    virtual ~OpenIndex() = default;
    virtual bool opened() const = 0;
    virtual int add(const Entry& e) = 0;
    virtual int remove(const Entry& e) = 0;
    virtual int unlock() = 0;
    virtual int close() = 0;
};

class Format {
public:
    virtual ~Format() = default;
    virtual const char* name() const = 0;
    // The file's name inside a directory.
    virtual const char* file_name() const = 0;
    // An empty index of kKeyLen-byte character keys: 0 or the library's code.
    virtual int create(const std::string& path) const = 0;
    virtual std::unique_ptr<OpenIndex> open(const std::string& path, bool journal) const = 0;
    // The first fault the format's checker finds, "" when the file is sound.
    virtual std::string check(const std::string& path) const = 0;
    // Every entry, read through a fresh open of the library (which settles
    // a journal left behind); `ok` false when it cannot be opened or read.
    virtual Entries entries(const std::string& path, bool& ok) const = 0;
    // Arguments of Perl's XBase::Index for the file beyond its name.
    virtual std::string xbase_options() const = 0;
};

// Every entry as Perl's XBase reads it; `ok` false when it cannot.
inline Entries xbase_entries(const Format& f, const std::string& path, bool& ok) {
    const std::string script =
        "use XBase::Index; my $i = XBase::Index->new($ARGV[0]" + f.xbase_options() +
        ") or die; $i->prepare_select; while (my ($k, $v) = $i->fetch) { print \"$v\\t$k\\n\"; } print \"END\\n\";";
    const std::string out = test_support::command_output("perl -e '" + script + "' '" + path + "' 2>/dev/null");
    Entries result;
    ok = false;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "END") {
            ok = true;
            break;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) return result;
        std::string key = line.substr(tab + 1);
        key.resize(kKeyLen, ' ');
        result.emplace(key, std::stol(line.substr(0, tab)));
    }
    return result;
}

// The cursor walk shared by the formats: key bytes at key() + offset.
template <class Cursor>
Entries walk(Cursor& c, int key_offset, bool& ok) {
    Entries out;
    ok = c.top() == 0;
    if (!ok || c.eof()) return out;
    do {
        out.emplace(std::string(c.key() + key_offset, kKeyLen), c.recno());
    } while (c.skip(1) == 1);
    return out;
}

inline StrSpan span(const std::string& s) {
    return StrSpan(s.data(), static_cast<unsigned>(s.size()));
}

// ---------------------------------------------------------- NDX and NTX

// An index of one key (NdxIndex, NtxIndex): the file is the cursor, its
// key bytes 8 bytes into an entry.
template <class Index>
class OneKeyOpen final : public OpenIndex {
public:
    OneKeyOpen(const std::string& path, bool journal) : i_(path.c_str()) {
        ok_ = i_.open_ok != 0;
        if (!journal) i_.set_journal(false);
    }
    bool opened() const override { return ok_; }
    int add(const Entry& e) override { return i_.add(span(e.first), e.second); }
    int remove(const Entry& e) override { return i_.remove(span(e.first), e.second); }
    int unlock() override { return i_.unlock(); }
    int close() override { return i_.close(); }

private:
    Index i_;
    bool ok_;
};

// The checker's verdict through check(name, fault): "" when sound.
template <class Stats>
std::string one_key_check(int (*check)(const char*, std::string&, Stats*), const std::string& path) {
    std::string fault;
    const int r = check(path.c_str(), fault, nullptr);
    return r == 0 ? "" : r < 0 ? "cannot be read" : fault;
}

template <class Index>
class OneKeyFormat : public Format {
public:
    int create(const std::string& path) const override { return Index::create(path.c_str(), kKeyLen, 0); }
    std::unique_ptr<OpenIndex> open(const std::string& path, bool journal) const override {
        return std::make_unique<OneKeyOpen<Index>>(path, journal);
    }
    Entries entries(const std::string& path, bool& ok) const override {
        Index i(path.c_str());
        ok = i.open_ok != 0;
        return ok ? walk(i, 8, ok) : Entries();
    }
};

class NdxFormat final : public OneKeyFormat<NdxIndex> {
public:
    const char* name() const override { return "NDX"; }
    const char* file_name() const override { return "T.NDX"; }
    std::string check(const std::string& path) const override { return one_key_check(ndx_check, path); }
    std::string xbase_options() const override { return ""; }
};

class NtxFormat final : public OneKeyFormat<NtxIndex> {
public:
    const char* name() const override { return "NTX"; }
    const char* file_name() const override { return "T.NTX"; }
    std::string check(const std::string& path) const override { return one_key_check(ntx_check, path); }
    std::string xbase_options() const override { return ", type => \"char\""; }
};

// ------------------------------------------------------------------ MDX

constexpr const char* kMdxTag = "NAME";

class MdxOpen final : public OpenIndex {
public:
    MdxOpen(const std::string& path, bool journal) {
        i_.set_journal(journal);
        ok_ = i_.open(path.c_str()) == 0 && (t_ = i_.tag(kMdxTag)) != nullptr;
    }
    bool opened() const override { return ok_; }
    int add(const Entry& e) override { return t_ ? t_->add(span(e.first), e.second) : -1; }
    int remove(const Entry& e) override { return t_ ? t_->remove(span(e.first), e.second) : -1; }
    int unlock() override { return i_.unlock(); }
    int close() override { return i_.close(); }

private:
    MdxIndex i_;
    MdxTag* t_ = nullptr;
    bool ok_;
};

class MdxFormat final : public Format {
public:
    const char* name() const override { return "MDX"; }
    const char* file_name() const override { return "T.MDX"; }
    int create(const std::string& path) const override {
        MdxTagSpec tag_spec{kMdxTag, kKeyLen};
        return MdxIndex::create(path.c_str(), &tag_spec, 1);
    }
    std::unique_ptr<OpenIndex> open(const std::string& path, bool journal) const override {
        return std::make_unique<MdxOpen>(path, journal);
    }
    std::string check(const std::string& path) const override {
        MdxCheckReport report;
        return mdx_check(path.c_str(), report) == 0 ? "" : report.problem;
    }
    Entries entries(const std::string& path, bool& ok) const override {
        MdxIndex i(path.c_str());
        MdxTag* t = i.open_ok ? i.tag(kMdxTag) : nullptr;
        ok = t != nullptr;
        return ok ? walk(*t, 4, ok) : Entries();
    }
    std::string xbase_options() const override { return ", tag => \"NAME\""; }
};

}  // namespace faults
