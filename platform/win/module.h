// Module objects: named sets of resources (dialogs, menus, strings),
// loaded from a resource script, from a file, or from a script embedded in
// a library at build time.
//
// Embedding (CMake, from platform/win/TarvelloResources.cmake, included by
// platform/win's build):
//     tarvello_embed_resources(<target> <ModuleName> <file.rc>)
// compiles <file.rc> into <target> as a byte array that registers itself at
// load time under <ModuleName>; win::Module::embedded("<ModuleName>") then
// returns the parsed module. The script is parsed at build time too, so a
// broken script fails the build with its line number.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>
#include <tarvello/platform/win/resources.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace win {

class PLATFORM_WIN_EXPORT Module {
public:
    Module(std::string name, ResourceSet resources);

    // Parses a script, its quoted #include headers read through include
    // (see parse_resource_script). nullptr on a parse error (error, when
    // given, says what and where).
    static std::unique_ptr<Module> from_text(std::string name, std::string_view text, std::string* error = nullptr,
                                             const IncludeReader& include = {});

    // Reads and parses a script file, plain or gzip-compressed (recognised
    // by its contents, not its name). The file is found ignoring the case of
    // its last component; the headers it includes are read beside it.
    // nullptr when missing, unreadable, larger than 64 MiB expanded, or not
    // a valid script (error says which).
    static std::unique_ptr<Module> from_file(std::string name, const std::filesystem::path& file,
                                             std::string* error = nullptr);

    // The module embedded under name (ignoring case) by
    // tarvello_embed_resources, parsed on first use and kept for the life of
    // the process; nullptr when no library registered that name.
    static const Module* embedded(std::string_view name);

    const std::string& name() const { return name_; }
    const ResourceSet& resources() const { return resources_; }

    const DialogTemplate* dialog(const ResId& id) const { return resources_.dialog(id); }
    const MenuTemplate* menu(const ResId& id) const { return resources_.menu(id); }
    const std::string* string(std::uint16_t id) const { return resources_.string(id); }

private:
    std::string name_;
    ResourceSet resources_;
};

// Registers an embedded script (called by the code that
// tarvello_embed_resources generates; the bytes must stay alive, which
// static data does). A second registration of the same name is ignored.
PLATFORM_WIN_EXPORT void register_embedded_resources(const char* module_name, const unsigned char* data,
                                                     std::size_t size);

// Copies string id of module into buf as Windows does: at most size-1
// bytes and a terminator; returns the number of bytes copied. Returns 0
// (and sets buf to "" when size > 0) when module is nullptr or has no such
// string. Cutting never splits a UTF-8 sequence.
PLATFORM_WIN_EXPORT int LoadString(const Module* module, unsigned id, char* buf, int size);

}  // namespace win
