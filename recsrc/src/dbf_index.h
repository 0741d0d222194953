// The index cursor of a dBASE TZajem, whichever of the three formats it is:
// the NdxIndex or NtxIndex itself, or the chosen MdxTag of the MdxIndex.
#pragma once

#include <string>

class TZajem;

namespace recsrc::dbf {

class Cursor {
public:
    explicit Cursor(TZajem& z);
    // False when the object has no index (kind 2: no tag chosen).
    bool present() const { return present_; }
    int top();
    int bottom();
    long skip(long n);
    long recno() const;
    // seek of the index: 0 when an entry begins with text.
    int seek(const char* text);
    // The key bytes of the entry under the cursor, up to the first zero and
    // at most the key length; empty without a current entry.
    std::string key() const;

private:
    TZajem& z_;
    bool present_ = false;
};

// Opens the indexes of the data file data_name into z: for KindDbfMdx its
// production index (production_index_name, when it exists), then indexName
// (an NDX or NTX file, or a tag of the production index) with the cursor
// on its first entry (Index, Tag, RecNo). 0 (also without indexName) or -1.
int open_index(TZajem& z, const char* data_name, const char* indexName);
void close_index(TZajem& z);

// The production index path of a data file: the last path component cut at
// its first '.', followed by ".mdx".
std::string production_index_name(const char* data_name);

}  // namespace recsrc::dbf
