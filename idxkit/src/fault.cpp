// The text of a cursor's fault record.
#include <tarvello/idxkit/fault.h>

std::string IndexFault::text() const {
    if (kind == Kind::none) return std::string();
    return (page_offset ? "page at offset " : "block ") + std::to_string(block) +
           (kind == Kind::io ? ": I/O error: " : ": malformed: ") + what;
}
