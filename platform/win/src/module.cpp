// Module objects and the registry of embedded resource scripts.
#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/windir.h>

#include "readfile.h"

#include <cstring>
#include <map>
#include <mutex>

namespace win {

namespace {

// One registered script, parsed lazily. The bytes are borrowed, not copied, so they must stay
// valid at least until the first Module::embedded call for that name.
struct Embedded {
    std::string name;
    const unsigned char* data;
    std::size_t size;
    std::unique_ptr<Module> module;  // parsed on first use
    // Set before parsing, so a script that fails is not parsed again: later lookups return the
    // stored null module.
    bool tried = false;
};

std::mutex registry_mutex;
// Built on the first call, so registration from another source file's static initialiser works
// whatever the initialisation order.
std::map<std::string, Embedded>& registry() {
    static std::map<std::string, Embedded> r;  // by lower-case name
    return r;
}

}  // namespace

Module::Module(std::string name, ResourceSet resources) : name_(std::move(name)), resources_(std::move(resources)) {}

std::unique_ptr<Module> Module::from_text(std::string name, std::string_view text, std::string* error,
                                          const IncludeReader& include) {
    ResourceSet set;
    ParseError perr;
    if (!parse_resource_script(text, set, perr, include)) {
        if (error) *error = perr.message;
        return nullptr;
    }
    return std::make_unique<Module>(std::move(name), std::move(set));
}

std::unique_ptr<Module> Module::from_file(std::string name, const std::filesystem::path& file, std::string* error) {
    std::filesystem::path found = find_existing_file(file);
    if (found.empty()) {
        if (error) *error = file.string() + ": no such file";
        return nullptr;
    }
    std::optional<std::string> text = detail::read_expanded_file(found);
    if (!text) {
        if (error) *error = found.string() + ": cannot be read, is damaged or too large";
        return nullptr;
    }
    // Collected locally rather than in the caller's error, so that the file's path can be put in
    // front of it.
    std::string perr;
    // Headers are looked up beside the file actually found, whose spelling may differ in case from
    // the requested one.
    auto m = from_text(std::move(name), *text, &perr, headers_beside(found));
    if (!m && error) *error = found.string() + ": " + perr;
    return m;
}

const Module* Module::embedded(std::string_view name) {
    // Held during the parse too, so two threads asking for the same module cannot both build it.
    // The returned pointer stays valid because entries are never erased.
    std::lock_guard<std::mutex> lock(registry_mutex);
    auto it = registry().find(detail::lower_ascii(name));
    if (it == registry().end()) return nullptr;
    Embedded& e = it->second;
    if (!e.tried) {
        e.tried = true;
        e.module = from_text(e.name, std::string_view(reinterpret_cast<const char*>(e.data), e.size));
    }
    return e.module.get();
}

void register_embedded_resources(const char* module_name, const unsigned char* data, std::size_t size) {
    if (!module_name || !data) return;
    std::lock_guard<std::mutex> lock(registry_mutex);
    // emplace keeps an existing entry, so the first registration of a name wins and a later one,
    // even in other case, is ignored.
    registry().emplace(detail::lower_ascii(module_name), Embedded{module_name, data, size, nullptr, false});
}

int LoadString(const Module* module, unsigned id, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    // From here on every failure leaves an empty string in buf.
    buf[0] = '\0';
    // Without this check the 16-bit cast below would wrap: id 65537 would fetch string 1.
    if (!module || id > 0xFFFF) return 0;
    const std::string* s = module->string(std::uint16_t(id));
    if (!s) return 0;
    // One byte is kept back for the terminator, so a buffer of size 1 receives only that.
    std::size_t n = utf8_cut(*s, std::size_t(size) - 1);
    std::memcpy(buf, s->data(), n);
    buf[n] = '\0';
    return int(n);
}

}  // namespace win
