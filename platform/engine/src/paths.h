// Finding existing files by name: the exact name first, then a file of the
// same directory whose last component matches ignoring case (tables and
// descriptors copied from systems that ignore case).
#pragma once

#include <string>

namespace engine::detail {

// The existing file that path names, or path itself when there is none.
std::string find_ignoring_case(const std::string& path);

}  // namespace engine::detail
