// The library's module object "Login" and the module of the login dialog.
#pragma once

class TModule;

namespace login::detail {

// The login dialog's resource id, also its help context.
inline constexpr int kLoginDialogId = 442;

// The module object "Login" (the library's own resources); made on first
// use and kept until the process ends.
TModule* own_module();

// The module of the login dialog taken "from the language resource
// library": in LOGIN the module of RESPACK when it holds dialog 442 (else
// the own module, so that a missing RESPACK does not make the login
// impossible); in LOGINX always the own module.
TModule* language_module();

// Texts of the dialogs (string ids of the own module) and the room for one.
inline constexpr unsigned kDeleteQuestionText = 451;  // "%s": the user's name
inline constexpr unsigned kDeleteCaptionText = 452;
inline constexpr unsigned kNoLevelText = 453;  // level 0 in the login setup
inline constexpr int kTextBufferSize = 160;

// The module of the user administration and the login setup, and of the
// library's texts: RESPACK's when the installed language pack holds the
// user administration (USERS_DLG), so that they speak the label
// application's language; else the own module.
TModule* dialogs_module();

// A string of the library (from dialogs_module(), else the own module).
void load_text(unsigned id, char* buf, int size);

}  // namespace login::detail
