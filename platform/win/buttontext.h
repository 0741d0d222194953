// The texts of the standard buttons (OK, Cancel, Yes, No, Abort, Retry,
// Ignore, Help) in the language of a module, for dialogs and message boxes
// alike.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <string>

namespace win {

class Module;

enum class StandardButton { Ok, Cancel, Yes, No, Abort, Retry, Ignore, Help };

// The button's text in the language locale ("de", "sl_SI"; a language
// pack's IDS_PACK_LOCALE): "" gives the toolkit's own text (in whatever
// language the program set up), an English locale the English text, another
// language Qt's translation of it, or the toolkit's own text when Qt has
// none. UTF-8, with the mnemonic "&" where Qt's text has one. Needs the
// application object (qtapp.h); call from the thread that runs Qt.
PLATFORM_WIN_EXPORT std::string standard_button_text(StandardButton button, const std::string& locale);

// The language of a module's resources: its IDS_PACK_LOCALE string, "" for
// nullptr or a module without one.
PLATFORM_WIN_EXPORT std::string module_locale(const Module* module);

}  // namespace win
