// Help: the system's help file KORVANE.HLP, shipped as HTML.
//
// A help file name "X.HLP" (any case, any directory) stands for the HTML
// file "x.html" found in: the directory of the given name when it has one,
// $TARVELLO_HELPDIR, the installed share/tarvello/help, then the build
// tree's resources/help. HELP_CONTEXT n opens it at the anchor "#ctx-n",
// HELP_HELPONHELP at "#using-help", HELP_INDEX / HELP_CONTENTS at its top:
// in the desktop's browser (xdg-open), or, when there is none or it cannot
// start or answers with a failure, in the system's own help window (a
// QTextBrowser over the same HTML, at the same anchor). HELP_QUIT closes
// nothing (the browser is the user's) and succeeds. Without a display and
// without a hook, the request is printed on stderr and nothing is opened.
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

// The anchor of a request: "ctx-n", "using-help", or "" for the top.
PLATFORM_WIN_EXPORT std::string help_anchor(unsigned command, unsigned long data);

// Opens html at anchor (may be empty) in the desktop's browser through
// xdg-open; when xdg-open cannot be started or exits with a failure (no
// browser is set up), in the help window instead. Returns at once; the
// help window, when it is needed, appears once the answer of xdg-open is
// in. False when the Qt application cannot be made.
PLATFORM_WIN_EXPORT bool open_help(const std::filesystem::path& html, const std::string& anchor, QWidget* parent);

// The system's own help window (object name "tarvello-help"): a QTextBrowser
// showing html at anchor, made on first use and reused (raised, moved to
// the anchor) by later calls. Returns the window.
PLATFORM_WIN_EXPORT QWidget* show_help_window(const std::filesystem::path& html, const std::string& anchor);

// Test hook: while set, WinHelp calls it instead of opening anything and
// returns its answer. Returns the previous hook; pass {} to remove.
using HelpHook = std::function<bool(const HelpCall&)>;
PLATFORM_WIN_EXPORT HelpHook set_help_hook(HelpHook hook);

}  // namespace win
