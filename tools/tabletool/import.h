// tabletool import: the records of a text (textformat.h) appended to an open
// table, all or none. Every line is checked first, each value put into a
// scratch buffer as it will go into the record; a bad line imports nothing.
// The records then go in as one transaction of the engine (begin_changes),
// so an insert that fails (a key violation) leaves the table as it was, and
// the import runs at the speed of the database.
#pragma once

#include <tarvello/platform/engine/engine.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace tabletool {

// A field of a table as the engine describes it.
struct Field {
    std::string name;
    std::string type;
};

// Appends the fields of the open table to out, in their order.
int fields_of(engine::TableHandle t, std::vector<Field>& out);

// Reads the header line (field names) and the records of in into table
// (source names in for messages). 0 with imported set; 1 with the reason
// on err (nothing imported); 2 for a text that is no import text at all (no
// header line, a bad escape in it).
int import_records(engine::TableHandle table, const std::string& tableName, std::istream& in, const std::string& source,
                   std::ostream& err, long& imported);

}  // namespace tabletool
