// Descriptor files of secondary indexes, beside the table: NAME.xNN for the
// single-field index on field NN (two decimal digits or more), NAME.xgN for
// composite index N (lower-case hexadecimal). A descriptor is a short text:
//
//   tarvello index descriptor 1
//   id 257
//   name SOVariables
//   fields 1 3
//
// Other programs list these files and read them with describe_index_file.
#pragma once

#include <string>

#include <tarvello/platform/engine/backend.h>

namespace engine::detail {

// The descriptor path of index id of table base (DIR/NAME).
std::string descriptor_path(const std::string& base, int id);
// Writes the descriptor (through a temporary file renamed into place).
int write_descriptor(const std::string& base, const IndexDef& index);
void remove_descriptor(const std::string& base, int id);
bool descriptor_exists(const std::string& base, int id);
// Reads and checks a descriptor: kErrFileNotFound, kErrIndexCorrupted.
int read_descriptor(const std::string& file, IndexDef& out);

}  // namespace engine::detail
