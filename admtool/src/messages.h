// The administration program's texts: the string ids of its resources and
// LoadMessageText, which falls back on built-in texts.
#pragma once

#include <string>

class TModule;

namespace admtool {

inline constexpr const char* kResourceModuleName = "AdmTool";

// The program's own resources (resources/admtool.rc, embedded under
// kResourceModuleName); alive for the process.
TModule* program_module();

// The module of the program's menu, dialogs and texts: RESPACK's when the
// installed language pack holds the main menu, so that the program speaks
// the label application's language; else program_module().
TModule* language_module();

// String ids of resources/admtool.rc.
enum MessageId : unsigned {
    kMsgError = 0,  // caption of the engine start-up error
    kMsgSourceOpenError = 1,
    kMsgTargetCreateError = 2,
    kMsgFileCopyError = 3,         // caption of the language copy error
    kMsgLanguageDiscarded = 4,     // text of the language copy error
    kMsgEngineInitError = 5,       // text of the engine start-up error
    kMsgWarning = 20,              // caption when the label application runs
    kMsgAccessDenied = 21,         // text of the refused login
    kMsgCloseTarvello = 22,        // text when the label application runs
    kMsgWrongLogin = 23,           // text after a wrong login that may be tried again
    kMsgInformation = 40,          // caption of the language change message
    kMsgMessage = 41,              // caption of the refused login
    kMsgTakesEffectNextTime = 42,  // text of the language change message
    kMsgMainCaption = 43,          // main window caption
    kMsgLoggedInAs = 44,           // the main window's status: "%s" the login name
    kMsgSystemDirectory = 45,      // "%s" the directory
    kMsgLogDirectory = 46,         // "%s" the directory
};

// Buffer sizes of the texts: captions and most texts 30 bytes, the refused
// login 50, the engine start-up error and the language messages 70, the
// wrong login 100.
inline constexpr int kTextSize = 30;
inline constexpr int kAccessDeniedSize = 50;
inline constexpr int kLongTextSize = 70;
inline constexpr int kWrongLoginSize = 100;

// Loads string id of module (language_module() when nullptr) into buf, at
// most size - 1 bytes and a zero, and returns 0. When the module has no
// such string, copies a built-in text instead and returns -1: id 0
// "Error", 1 "Error opening file!", 2 "Error creating file!", 3 "Error
// copying file!", any other id "Unknown message". Nothing is written when
// buf is nullptr or size < 1 (the result is then -1).
int LoadMessageText(char* buf, unsigned id, int size, TModule* module = nullptr);

// The same into a string, with the buffer size the program uses for that
// text (see above).
std::string message_text(unsigned id);

}  // namespace admtool
