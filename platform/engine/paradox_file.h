// Paradox tables where a table of this engine is expected. An existing
// installation keeps its tables as Paradox files (NAME.DB); opened as an
// engine table such a file answers "Table is corrupted" or "Table was not
// found". Callers that meet these codes ask here whether a Paradox table
// lies there, and tell the user how to bring it over instead.
#pragma once

#include <string>

#include <tarvello/platform/engine/platform_engine_export.h>

namespace engine {

// The result of an open that found a Paradox table (callers give it in
// place of kErrTableCorrupted or kErrTableNotFound).
inline constexpr int kErrParadoxTable = 160;

// The Paradox table file that table name means: name itself when it ends
// in ".db" (any case), else name + ".DB"; the last component matched
// ignoring case. The path found when that file starts with a Paradox
// table's header, else the empty text.
PLATFORM_ENGINE_EXPORT std::string paradox_table_file(const std::string& name);

// The line that tells the user: "a Paradox table: bring it over with
// tabletool copy paradox:PATH".
PLATFORM_ENGINE_EXPORT std::string paradox_table_text(const std::string& path);

}  // namespace engine
