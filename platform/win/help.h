// Help: the system's help file KORVANE.HLP, shipped as HTML.
//
// A help file name "X.HLP" (any case, any directory) stands for the HTML
// file "x.html" found in: the directory of the given name when it has one,
// $TARVELLO_HELPDIR, the installed share/tarvello/help, then the build
// tree's resources/help. HELP_CONTEXT n opens it at the anchor "#ctx-n",
// HELP_INDEX / HELP_CONTENTS at its top, in the desktop's browser
// (QDesktopServices). HELP_QUIT closes nothing (the browser is the user's)
// and succeeds. Without a display and without a hook, the request is
// printed on stderr and nothing is opened.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace win {

inline constexpr unsigned HELP_CONTEXT = 0x0001u;
inline constexpr unsigned HELP_QUIT = 0x0002u;
inline constexpr unsigned HELP_INDEX = 0x0003u;
inline constexpr unsigned HELP_CONTENTS = 0x0003u;
inline constexpr unsigned HELP_HELPONHELP = 0x0004u;

struct HelpCall {
    QWidget* parent = nullptr;
    std::string file;        // as given, e.g. "KORVANE.HLP"
    unsigned command = 0;    // HELP_*
    unsigned long data = 0;  // the context for HELP_CONTEXT
};

// Returns true when the request was handed on (to the hook, the browser or
// stderr), false for an unknown command, a nullptr file, or a help file
// that cannot be found (with a display; headless requests are only printed).
PLATFORM_WIN_EXPORT bool WinHelp(QWidget* parent, const char* file, unsigned command, unsigned long data);

// The HTML file that stands for a help file name, found as described
// above; empty when none exists.
PLATFORM_WIN_EXPORT std::filesystem::path help_html_file(const std::string& help_file);

// Test hook: while set, WinHelp calls it instead of opening anything and
// returns its answer. Returns the previous hook; pass {} to remove.
using HelpHook = std::function<bool(const HelpCall&)>;
PLATFORM_WIN_EXPORT HelpHook set_help_hook(HelpHook hook);

}  // namespace win
