// Replacing a file's contents in one step, for the files the system
// rewrites as a whole (profile files, algo.def).
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <filesystem>
#include <string_view>

namespace win {

// Writes text to a new temporary file beside file, syncs it and renames it
// over file, so that readers and a crash see the old or the new contents,
// never a part. A symbolic link is followed: the file it points to is
// replaced and the link stays. An existing file keeps its permission bits;
// a new one gets 0666 less the umask. Returns false when anything fails,
// with errno telling why; the old file is then as it was and no temporary
// file is left. The directory must exist.
PLATFORM_WIN_EXPORT bool replace_file(const std::filesystem::path& file, std::string_view text);

}  // namespace win
