// Where the engine found a table damaged. Every call that answers
// kErrTableCorrupted (6), or kErrIndexCorrupted for an index descriptor
// file, also records for the calling thread which check failed, on which
// table or file, and what it found; the codes stay as they are, so callers
// that compare codes see no difference, and those that report to a person
// add the location:
//
//   if (rc == engine::kErrTableCorrupted)
//       std::cerr << engine::code_text(rc) << ": " << engine::last_fault().text();
//
// The checks: "header" (the file is no database, or of another program),
// "schema" (the engine's description of the table: its format, fields,
// key, indexes, password, the data table's columns), "page" (the storage
// reports a damaged page or record), "descriptor file" (an index
// descriptor beside the table; its table is the file's name).
#pragma once

#include <tarvello/platform/engine/platform_engine_export.h>

#include <string>

namespace engine {

struct TableFault {
    std::string check;  // "header", "schema", "page", "descriptor file"
    std::string table;  // DIR/NAME as the engine stores it; "" when not known
    std::string what;   // what was wrong

    bool empty() const { return check.empty(); }
    // "schema of DIR/NAME: field 3 has no known type".
    std::string text() const { return table.empty() ? check + ": " + what : check + " of " + table + ": " + what; }
};

// The fault behind the calling thread's last answer kErrTableCorrupted or
// kErrIndexCorrupted; empty before the first.
PLATFORM_ENGINE_EXPORT TableFault last_fault();

}  // namespace engine
