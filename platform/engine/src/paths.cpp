#include "paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace engine::detail {

namespace {
bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

// As the file layer finds files (win::find_existing_file): directories are
// no files, and of several names that match ignoring case the first in byte
// order is taken, whatever order the directory lists them in.
std::string find_ignoring_case(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return path;
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string want = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string prefix = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d) return path;
    std::string found;
    while (dirent* e = readdir(d))
        if (strcasecmp(e->d_name, want.c_str()) == 0 && (found.empty() || found.compare(e->d_name) > 0) &&
            !is_directory(prefix + e->d_name))
            found = e->d_name;
    closedir(d);
    if (found.empty()) return path;
    return prefix + found;
}

}  // namespace engine::detail
