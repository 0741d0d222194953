// Index group files: a list of the file names of several single-key
// indexes (NDX or NTX) that are opened together.
//
// File layout (extension always CGP, little-endian): short N, then N
// records of short L and L bytes of an index file name exactly as given
// to create (no terminating zero).
//
// The group object owns the indexes that open() constructs: it closes and
// destroys them in close(), before the next create() or open(), and in its
// destructor. Pointers from index() are valid until then.
//
// Results: 0 success; -1 a failed read or write, a malformed group file,
// or (open) an index that did not open; 70 the group file cannot be
// opened; 60 it cannot be created; other codes of the file layer.
#pragma once

#include <tarvello/idxkit/file.h>
#include <tarvello/idxkit/idxkit_export.h>
#include <tarvello/idxkit/list.h>
#include <tarvello/idxkit/ndx.h>
#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/str.h>

#include <memory>
#include <vector>

// One index passed to create: the file name (null ends an array of them);
// the other members describe the index for other programs and are not used
// by this library.
struct NdxTagInfo {
    const char* name;
    const char* expression;
    const char* filter;
    int descending;
    int unique;
};

struct NtxTagInfo {
    const char* name;
    const char* expression;
    const char* filter;
    int descending;
    int unique;
};

// A name held by a group: its length and its text (null-terminated).
class IDXKIT_EXPORT IndexGroupName : public Link {
public:
    short length = 0;
    DBString name;
};

// The members and the name handling shared by both group classes.
class IDXKIT_EXPORT IndexGroupNames {
public:
    IndexGroupNames() = default;
    IndexGroupNames(const IndexGroupNames&) = delete;
    IndexGroupNames& operator=(const IndexGroupNames&) = delete;
    ~IndexGroupNames();

    // Number of names held, and name i (0 to count() - 1), null-terminated;
    // null outside.
    int count() const { return N; }
    const char* name(int i) const;

    LinkList names;  // IndexGroupName nodes in file order
    File file;       // the group file (open only inside create and open)
    short N = 0;

protected:
    void discard_names();
    // Writes the group file of the names taken by create: the file made
    // anew and locked, the count and the names written, unlocked, closed.
    // 0 or a code.
    int write_group(const char* group_name);
    // Reads the group file's names: 0 or a code.
    int read_group(const char* group_name);
    // The group file name: name with the extension CGP forced.
    int set_group_name(const char* group_name);
    // The first steps of write_group and read_group: the name set, the file
    // made anew (make) or opened, then locked. 0, or the result of the step
    // that failed (the caller closes the file either way).
    int open_group(const char* group_name, bool make);
    // Appends a copy of text: 0, or -1 when it is too long or memory is short.
    int add_name(const char* text);
};

// A group of indexes of one class: NdxIndexGroupFile and NtxIndexGroupFile.
template <class Index, class Info>
class IndexGroupFile : public IndexGroupNames {
public:
    ~IndexGroupFile() { close(); }

    // Writes a group file listing the names of info (up to the entry whose
    // name is null). index and the last argument are not used.
    int create(Index*, const char* name, Info* info, int) {
        close();
        discard_names();
        for (const Info* i = info; i && i->name; ++i)
            if (add_name(i->name) != 0) return -1;
        return write_group(name);
    }

    // Reads a group file and opens every index it lists (in_group set);
    // -1 when any of them did not open (the others are open).
    int open(const char* name) {
        close();
        discard_names();
        if (int r = read_group(name)) return r;
        int result = 0;
        for (int i = 0; i < count(); ++i) {
            auto index = std::make_unique<Index>(this->name(i));
            index->in_group = 1;
            if (!index->open_ok) result = -1;
            indexes_.push_back(std::move(index));
        }
        return result;
    }

    // The index opened for name i, null when none.
    Index* index(int i) const {
        return i >= 0 && i < static_cast<int>(indexes_.size()) ? indexes_[static_cast<std::size_t>(i)].get() : nullptr;
    }

    // Closes and destroys the indexes opened by open(): 0, or -1 when a
    // close failed.
    int close() {
        int result = 0;
        for (auto& index : indexes_)
            if (index->open_ok && index->close() != 0) result = -1;
        indexes_.clear();
        return result;
    }

private:
    std::vector<std::unique_ptr<Index>> indexes_;
};

class NdxIndexGroupFile : public IndexGroupFile<NdxIndex, NdxTagInfo> {};
class NtxIndexGroupFile : public IndexGroupFile<NtxIndex, NtxTagInfo> {};
