// tabletool copy paradox:PATH DST: a Paradox table of an existing
// installation brought over into a new engine table (paradox_import.h),
// with its password asked as for the engine's own protected tables.
#pragma once

#include <string>
#include <vector>

namespace tabletool {

// args: the options after DST (--skip-field NAME, --password-stdin).
// Returns the exit status (0 done, 1 refused, 2 wrong usage), the outcome
// on standard error.
int copy_paradox(const std::string& source, const std::string& dst, const std::vector<std::string>& args);

}  // namespace tabletool
