// Texts of the engine's result codes and of the record source's own codes.
// The fixed English table is the engine's (engine::code_text, searched in
// its order, codes 10 and 11 sharing one text); codes 200 to 250 that it
// does not list are internal errors with their number.
#include "error_texts.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/engine/paradox_file.h>

#include <cstdio>
#include <cstring>

namespace recsrc {
namespace {

// The composed "Internal error" text lives in one buffer shared by every
// caller; the next such call overwrites it.
char internal_error_buffer[40];

constexpr char kUndefined[] = "Undefined errorcode";

}  // namespace

const char* error_text(int code) {
    if (code == engine::kErrParadoxTable) return "a Paradox table: bring it over with tabletool copy paradox:PATH";
    const char* text = engine::code_text(code);
    if (std::strcmp(text, kUndefined) == 0 && code >= 200 && code <= 250) {
        std::snprintf(internal_error_buffer, sizeof internal_error_buffer, "Internal error no: %d", code);
        return internal_error_buffer;
    }
    return text;
}

}  // namespace recsrc
