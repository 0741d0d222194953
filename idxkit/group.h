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

    LinkList names;   // IndexGroupName nodes in file order
    File file;        // the group file (open only inside create and open)
    short N = 0;

protected:
    void discard_names();
    // Steps 1 to 5 of create after the names are taken: 0 or a code.
    int write_group(const char* group_name);
    // Reads the group file's names: 0 or a code.
    int read_group(const char* group_name);
    // The group file name: name with the extension CGP forced.
    int set_group_name(const char* group_name);
    void add_name(const char* text);
};

class IDXKIT_EXPORT NdxIndexGroupFile : public IndexGroupNames {
public:
    ~NdxIndexGroupFile();
    // Writes a group file listing the names of info (up to the entry whose
    // name is null). index and the last argument are not used.
    int create(NdxIndex* index, const char* name, NdxTagInfo* info, int);
    // Reads a group file and opens every index it lists (in_group set);
    // -1 when any of them did not open (the others are open).
    int open(const char* name);
    // The index opened for name i, null when none.
    NdxIndex* index(int i) const;
    // Closes and destroys the indexes opened by open(): 0, or -1 when a
    // close failed.
    int close();

private:
    std::vector<std::unique_ptr<NdxIndex>> indexes_;
};

class IDXKIT_EXPORT NtxIndexGroupFile : public IndexGroupNames {
public:
    ~NtxIndexGroupFile();
    int create(NtxIndex* index, const char* name, NtxTagInfo* info, int);
    int open(const char* name);
    NtxIndex* index(int i) const;
    int close();

private:
    std::vector<std::unique_ptr<NtxIndex>> indexes_;
};
