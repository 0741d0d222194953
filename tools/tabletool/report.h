// How tabletool reports an engine code: its text and number, and for a
// damaged table or index descriptor where the engine found the damage.
#pragma once

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/engine/fault.h>

#include <string>

namespace tabletool {

// "Table is corrupted (6): schema of DIR/NAME: field 2: type "Q" unknown".
inline std::string code_report(int code) {
    std::string text = std::string(engine::code_text(code)) + " (" + std::to_string(code) + ")";
    if (code == engine::kErrTableCorrupted || code == engine::kErrIndexCorrupted) {
        const engine::TableFault fault = engine::last_fault();
        if (!fault.empty()) text += ": " + fault.text();
    }
    return text;
}

}  // namespace tabletool
