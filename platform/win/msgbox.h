// The custom controls' message box, and the message beep.
//
// With a display, MessageBox shows a modal Qt message box (creating the
// application object if the program has none, qtapp.h). Without one (no
// DISPLAY / WAYLAND_DISPLAY, or the offscreen or minimal Qt platform) and
// without a hook, nothing waits for a person: the caption and text go to
// stderr as "<caption>: <text>" and the default button is the answer.
// Call from the thread that runs Qt (the main thread).
#pragma once

#include <tarvello/platform/win/platform_win_export.h>
#include <tarvello/platform/win/styles.h>

#include <functional>
#include <string>

class QWidget;

namespace win {

class Module;

// Buttons (low four bits)
inline constexpr unsigned MB_OK = 0x0000u;
inline constexpr unsigned MB_OKCANCEL = 0x0001u;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002u;
inline constexpr unsigned MB_YESNOCANCEL = 0x0003u;
inline constexpr unsigned MB_YESNO = 0x0004u;
inline constexpr unsigned MB_RETRYCANCEL = 0x0005u;
inline constexpr unsigned MB_TYPEMASK = 0x000Fu;
// Icons
inline constexpr unsigned MB_ICONHAND = 0x0010u;
inline constexpr unsigned MB_ICONSTOP = MB_ICONHAND;
inline constexpr unsigned MB_ICONQUESTION = 0x0020u;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x0030u;
inline constexpr unsigned MB_ICONASTERISK = 0x0040u;
inline constexpr unsigned MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr unsigned MB_ICONMASK = 0x00F0u;
// Default button (first when none is given)
inline constexpr unsigned MB_DEFBUTTON1 = 0x0000u;
inline constexpr unsigned MB_DEFBUTTON2 = 0x0100u;
inline constexpr unsigned MB_DEFBUTTON3 = 0x0200u;
inline constexpr unsigned MB_DEFMASK = 0x0F00u;
// Modality (all boxes are application-modal here; the bits are kept for callers)
inline constexpr unsigned MB_APPLMODAL = 0x0000u;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000u;
inline constexpr unsigned MB_TASKMODAL = 0x2000u;

// What a message box was asked to show; the hook receives it.
struct MessageBoxCall {
    QWidget* parent = nullptr;
    std::string text;
    std::string caption;
    unsigned flags = 0;
    int default_answer = IDOK;  // the id of the default button
    std::string locale;         // language of the buttons (buttontext.h); "" the toolkit's
};

// Shows the box and returns the id of the button pressed (IDOK, IDCANCEL,
// IDYES, IDNO, IDRETRY, IDABORT, IDIGNORE). Escape or the close button
// answers IDCANCEL where the box has Cancel, IDNO in a Yes/No box, IDABORT
// in an Abort/Retry/Ignore box and IDOK in an OK box. parent may be nullptr (no owner). text and caption
// nullptr count as "" (caption "" shows "Error", as the original does).
PLATFORM_WIN_EXPORT int MessageBox(QWidget* parent, const char* text, const char* caption, unsigned flags);
// The same, with the standard buttons (OK, Cancel, Yes, No, ...) in the
// language of module, the module of the library that shows the box (its
// resources; nullptr: the toolkit's own texts).
PLATFORM_WIN_EXPORT int MessageBox(QWidget* parent, const char* text, const char* caption, unsigned flags,
                                   const Module* module);

// Shows the Qt message box for call (making the application object when
// needed) and returns the answer, whether or not a person can see it: the
// part of MessageBox used when interactive() is true. Tests drive it
// offscreen.
PLATFORM_WIN_EXPORT int show_message_box(const MessageBoxCall& call);

// The id of the default button of a box with these flags: the first,
// second or third button of its kind (a DEFBUTTON beyond the buttons counts
// as the first).
PLATFORM_WIN_EXPORT int default_answer(unsigned flags);

// Test hook: while set, MessageBox calls it instead of showing anything and
// returns its answer. Returns the previous hook; pass {} to remove.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
PLATFORM_WIN_EXPORT MessageBoxHook set_message_box_hook(MessageBoxHook hook);

// Sounds the beep of the given kind (-1 or an MB_ICON* value); without a
// display it does nothing. Returns true.
PLATFORM_WIN_EXPORT bool MessageBeep(unsigned type);

}  // namespace win
