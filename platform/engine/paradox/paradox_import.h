// Bringing a Paradox table into the table engine: its fields mapped to the
// engine's types, its key, every record in one transaction, its texts in
// UTF-8. Everything is read and checked before anything is written, and the
// engine is used only through its public interface (engine.h), so the
// destination may be a file or a table on the database server.
//
// Types carried (Paradox -> engine):
//   A alpha       -> An, widened to hold the longest text in UTF-8 (at most 255 bytes)
//   N number, $ money, D date, S short -> the same
//   I long, + autoincrement -> N (every 32-bit value is exact in a double)
//   L logical     -> A1, "T" or "F"
//   T time        -> A8 "HH:MM:SS" (A12 "HH:MM:SS.mmm" when a value has milliseconds)
//   @ timestamp   -> A17 "CCYYMMDD HH:MM:SS" (A21 with milliseconds)
//   M memo        -> M, its text from the record or the blob file
// Refused (named, unless skipped): B binary, F formatted memo, O OLE,
// G graphic, Y bytes, # BCD.
#pragma once

#include <string>
#include <vector>

namespace paradox {

struct ImportOptions {
    std::vector<std::string> skip_fields;  // names, compared ignoring case
    bool have_password = false;
    std::string password;  // the source's password, also protecting the copy
    // When not empty, the copy is protected with this password instead.
    std::string protect_with;
};

struct ImportReport {
    long records = 0;
    std::vector<std::string> fields;   // "Name A20 -> A24" for each field carried
    std::vector<std::string> skipped;  // fields left out
};

// Results besides 0.
inline constexpr int kImportNotReadable = 1;    // not a Paradox table, or damaged: why says where
inline constexpr int kImportNeedsPassword = 2;  // protected and no password given
inline constexpr int kImportWrongPassword = 3;
inline constexpr int kImportFieldRefused = 4;  // a field that cannot be carried (why names it)
inline constexpr int kImportExists = 5;        // the destination table exists already
inline constexpr int kImportEngine = 6;        // the engine refused a step (why has its text and code)

// Reads the Paradox table at source (a .DB file) and creates the engine
// table dst from it. dst must not exist, unless as an import cut short
// leaves it (empty, unprotected, with the same fields), which is taken
// over. The engine must be started. On
// any failure nothing is left of dst (for a table on the server: an empty
// table may stay when the server fails after creating it; why says so) and
// source is never changed.
int import_table(const std::string& source, const std::string& dst, const ImportOptions& options, ImportReport& report,
                 std::string& why);

}  // namespace paradox
