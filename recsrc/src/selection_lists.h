// What the selection dialogs list, without the dialogs: the displayable
// fields of a table and the indexes a table can be opened on. The dialogs
// show these items and hand the chosen one back as it is.
#pragma once

#include <string>
#include <vector>

class TZajem;

namespace recsrc {

// A field of the field selection: its name and its type text ("C20", "A20").
struct FieldItem {
    std::string name;
    std::string type;
};

// The fields of the open z whose type the field selection shows (engine
// tables: D, S, $, N and A; dBASE files: D, N and C), in field order.
std::vector<FieldItem> displayable_fields(TZajem& z);

// An index of the index selection. Engine tables: name is the index or field
// name, description "(fields)" or "(indexed)" or "", id the index number
// (-1 the primary key, 0 a field without an index of its own, which has
// noIndexFile 1). dBASE files: name is the NDX or NTX file name (without its
// directory; path is the file in the table's directory) or the MDX tag name.
struct IndexItem {
    std::string name;
    std::string path;
    std::string description;
    int id = 0;
    int noIndexFile = 0;
};

// The texts of the index list, from the resources of the caller.
struct IndexTexts {
    std::string primary_index;  // the primary key's line ("Primary index")
    std::string one_field;      // a composite index of one field
    std::string indexed;        // a field with its own index
};

// The indexes of table (opened in z) in the order the index selection shows
// them. Engine tables: perField lists each displayable field, with or
// without an index of its own, else the single-field indexes found beside
// the table; then the primary key and the composite indexes. The descriptor
// files are those the engine names for the table, found ignoring case.
// NDX and NTX files: the files of the table's directory with that extension,
// sorted by name; MDX files: the tags of the production index.
std::vector<IndexItem> list_indexes(TZajem& z, const std::string& table, bool perField, const IndexTexts& texts);

}  // namespace recsrc
