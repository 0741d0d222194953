// Recording where a table was found damaged (fault.h): the engine's entry
// points name the table of each call, the backends the check and what they
// found.
#pragma once

#include <tarvello/platform/engine/fault.h>

#include <string>

namespace engine::detail {

// The table of the calling thread's current engine call (DIR/NAME).
void fault_table(const std::string& table);

// Records the fault, on the table of the current call, and answers
// kErrTableCorrupted.
int corrupted(const char* check, std::string what);
// Records the fault of an index descriptor file and answers
// kErrIndexCorrupted.
int descriptor_corrupted(const std::string& file, std::string what);

}  // namespace engine::detail
