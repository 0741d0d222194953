// The engine's rule for text that must fit a field's length.
#pragma once

#include <cstddef>
#include <string>

namespace engine::detail {

// True when s is well-formed UTF-8 (lead bytes followed by their
// continuation bytes; no check of overlong forms).
bool valid_utf8(const std::string& s);

// Cuts text to at most n bytes; a text that is UTF-8 is not cut inside a
// character, other text is cut at n.
void cut_text(std::string& s, std::size_t n);

}  // namespace engine::detail
