// Dialogs handled by a dialog procedure (the classic C form), for code that
// exports such a procedure, such as the window that lets a user stop a
// print job while the program keeps working.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/types.h>
#include <tarvello/platform/win/resources.h>

class TModule;

// Answers nonzero when it handled the message.
using DLGPROC = int (*)(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Makes a modeless dialog from template name of module (nullptr: the
// application's), placed over owner (may be nullptr), and shows it. proc
// gets WM_INITDIALOG before the dialog is shown, then WM_COMMAND for every
// command (buttons; Enter; Escape and the close button as IDCANCEL) and the
// messages sent or posted to the dialog; nothing else happens to a message
// proc does not handle. Disabling the owner does not disable the dialog.
// Returns the dialog's handle, valid until DestroyWindow; nullptr when the
// template is missing or proc is nullptr.
PLATFORM_OWL_EXPORT HWND CreateDialog(TModule* module, const win::ResId& name, HWND owner, DLGPROC proc);

// Destroys a dialog made by CreateDialog; may be called from inside its
// procedure. False for any other handle.
PLATFORM_OWL_EXPORT bool DestroyWindow(HWND dialog);

// Handles the input and the messages waiting for the program, without
// waiting for more (what a message loop does between bands of work).
PLATFORM_OWL_EXPORT void DispatchWaitingMessages();

// Enables or greys the close button (the Close entry of the system menu)
// of a window. False when hwnd is not a window.
PLATFORM_OWL_EXPORT bool EnableClose(HWND window, bool enable);
