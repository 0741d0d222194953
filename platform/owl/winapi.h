// The window functions of the classic API, on window handles (HWND: the
// widget of a window or control, types.h). A handle that is nullptr or not
// a window of this process's Qt application is answered with 0 / false.
// Call from the Qt (main) thread.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/types.h>

class TWindowsObject;

// Delivers a message at once to the window object of hwnd (its response
// table); returns msg.Result, 0 when hwnd has no window object.
PLATFORM_OWL_EXPORT LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Queues a message for the window object of hwnd; it is delivered by the
// event loop (dropped if the window is gone by then). False when hwnd is
// not a window.
PLATFORM_OWL_EXPORT bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
// Ends the application's message loop (and any modal loop) with code.
PLATFORM_OWL_EXPORT void PostQuitMessage(int code);

// The window object that owns hwnd, or nullptr.
PLATFORM_OWL_EXPORT TWindowsObject* GetWindowObject(HWND hwnd);

PLATFORM_OWL_EXPORT bool IsWindow(HWND hwnd);
PLATFORM_OWL_EXPORT bool EnableWindow(HWND hwnd, bool enable);  // whether it was disabled before
PLATFORM_OWL_EXPORT bool IsWindowEnabled(HWND hwnd);
PLATFORM_OWL_EXPORT bool IsWindowVisible(HWND hwnd);
PLATFORM_OWL_EXPORT bool ShowWindow(HWND hwnd, int cmd_show);  // whether it was visible before
// Moves the keyboard focus; returns the window that had it.
PLATFORM_OWL_EXPORT HWND SetFocus(HWND hwnd);
// The control or window with the keyboard focus (in the active window, or
// in the dialog that runs modally), or nullptr.
PLATFORM_OWL_EXPORT HWND GetFocus();
PLATFORM_OWL_EXPORT HWND GetParent(HWND hwnd);
// The control with id in dialog, or nullptr; its id (0 when none).
PLATFORM_OWL_EXPORT HWND GetDlgItem(HWND dialog, int id);
PLATFORM_OWL_EXPORT int GetDlgCtrlID(HWND hwnd);

// The caption of a window or the text of a control (edit, static, button,
// combo box); UTF-8, at most size-1 bytes and a zero; the bytes written.
PLATFORM_OWL_EXPORT int GetWindowText(HWND hwnd, char* buf, int size);
PLATFORM_OWL_EXPORT int GetWindowTextLength(HWND hwnd);
PLATFORM_OWL_EXPORT bool SetWindowText(HWND hwnd, const char* text);
PLATFORM_OWL_EXPORT int GetDlgItemText(HWND dialog, int id, char* buf, int size);
PLATFORM_OWL_EXPORT bool SetDlgItemText(HWND dialog, int id, const char* text);

// The state of a key as the input seen so far tells it: the high bit
// (0x8000, a negative value) is set while the key is held down. vk is a
// VK_* code or an upper-case letter or digit.
PLATFORM_OWL_EXPORT short GetKeyState(int vk);

// The dialog base units of the standard dialog font: average character
// width in the low word, character height in the high word.
PLATFORM_OWL_EXPORT long GetDialogBaseUnits();

// The cursor of the whole program while it works: the hourglass (Qt's wait
// cursor) or the arrow again. Nested waits need no bookkeeping: the arrow
// ends every wait.
PLATFORM_OWL_EXPORT void ShowWaitCursor();
PLATFORM_OWL_EXPORT void ShowArrowCursor();
