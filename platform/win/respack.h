// The language resource library RESPACK and the language packs.
//
// RESPACK.DLL in the system directory (windir.h) is a resource script,
// plain or gzip-compressed; a language pack LNG_ENG.DLL, LNG_GER.DLL, ... is
// the same kind of file and becomes RESPACK.DLL when copied over it.
#pragma once

#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/platform_win_export.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace win {

// Strings every language pack holds: the language's name ("German"), the
// pack's code ("GER", as in LNG_GER.DLL) and the language as a locale name
// ("de"), which the toolkit's own texts (the standard OK, Cancel and Help
// buttons) follow. A module without IDS_PACK_LOCALE is English.
inline constexpr std::uint16_t IDS_PACK_LANGUAGE = 65000;
inline constexpr std::uint16_t IDS_PACK_CODE = 65001;
inline constexpr std::uint16_t IDS_PACK_LOCALE = 65002;

// RESPACK's export 2: the module object of RESPACK.DLL in the system
// directory, named "RESPACK". Loaded on the first call that finds a valid
// file and kept for the life of the process (the language changes when the
// program is next started); nullptr while the file is missing or invalid
// (the next call tries again). The module is owned by this layer.
PLATFORM_WIN_EXPORT const Module* respack_module();

// Drops the loaded RESPACK module, so that the next respack_module() reads
// the file again. Every pointer it handed out becomes invalid. For tests
// and for programs that switch the language while running.
PLATFORM_WIN_EXPORT void respack_unload();

// Loads any language pack file (plain or gzip) as a module of the given
// name; nullptr when missing or invalid (error says why).
PLATFORM_WIN_EXPORT std::unique_ptr<Module> load_language_pack(const std::filesystem::path& file,
                                                               std::string name = "RESPACK",
                                                               std::string* error = nullptr);

// The directory where the installed language packs (LNG_*.DLL) are:
// $TARVELLO_LANGDIR when set, else share/tarvello/lang of the installation,
// else the build tree's resources/lang when running from the build tree.
PLATFORM_WIN_EXPORT std::filesystem::path shipped_language_directory();

}  // namespace win
