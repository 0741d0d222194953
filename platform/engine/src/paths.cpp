#include "paths.h"

#include <tarvello/platform/win/windir.h>

namespace engine::detail {

// The file layer's rule (win::find_existing_file), with the name itself
// when nothing matches so that callers report the name they were given.
std::string find_ignoring_case(const std::string& path) {
    const std::filesystem::path found = win::find_existing_file(path);
    return found.empty() ? path : found.string();
}

}  // namespace engine::detail
