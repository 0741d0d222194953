// RESPACK: the language pack in the system directory, loaded once.
#include <tarvello/platform/win/respack.h>
#include <tarvello/platform/win/windir.h>

#include <cstdlib>
#include <mutex>

namespace fs = std::filesystem;

namespace win {

namespace {
std::mutex respack_mutex;
std::unique_ptr<Module> respack;
}  // namespace

std::unique_ptr<Module> load_language_pack(const fs::path& file, std::string name, std::string* error) {
    return Module::from_file(std::move(name), file, error);
}

const Module* respack_module() {
    std::lock_guard<std::mutex> lock(respack_mutex);
    // Only a successful load is kept, so after a failure the next call tries the file again.
    if (!respack) respack = load_language_pack(system_directory() / "RESPACK.DLL");
    // The module stays owned by respack; respack_unload destroys it and leaves pointers handed out
    // earlier dangling.
    return respack.get();
}

void respack_unload() {
    std::lock_guard<std::mutex> lock(respack_mutex);
    respack.reset();
}

fs::path shipped_language_directory() {
    // The override is taken without checking that the directory exists; an empty value counts as
    // unset.
    if (const char* d = std::getenv("TARVELLO_LANGDIR"); d && *d) return fs::path(d);
    std::error_code ec;
    fs::path installed = fs::path(TARVELLO_INSTALL_DATADIR) / "lang";
    if (fs::is_directory(installed, ec)) return installed;
    fs::path build = fs::path(TARVELLO_BUILD_DATADIR) / "lang";
    if (fs::is_directory(build, ec)) return build;
    // With neither directory present, the caller gets the installed path, which does not exist
    // then.
    return installed;
}

}  // namespace win
