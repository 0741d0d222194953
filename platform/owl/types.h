// The basic types of the window layer: handles, message parameters, the
// message record that response functions receive, and the message,
// notification and key codes the dialogs of the system use.
//
// A window handle (HWND) is the Qt widget that shows the window or control;
// nullptr is "no window". Handles from another toolkit are not known here.
#pragma once

#include <tarvello/platform/win/styles.h>

#include <cstdint>

class QWidget;

using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using HWND = QWidget*;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr WORD LOWORD(LPARAM l) {
    return static_cast<WORD>(static_cast<std::uintptr_t>(l) & 0xFFFFu);
}
constexpr WORD HIWORD(LPARAM l) {
    return static_cast<WORD>((static_cast<std::uintptr_t>(l) >> 16) & 0xFFFFu);
}
constexpr LPARAM MAKELONG(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>(lo) | (static_cast<std::uint32_t>(hi) << 16));
}
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return MAKELONG(lo, hi);
}

// What a response function receives.
//
// WM_COMMAND: WParam is the command or control id; LP.Hi the notification
// code (BN_CLICKED, LBN_DBLCLK, EN_CHANGE, ...; 0 for menu commands and
// posted commands); LP.Lo is 0; Sender is the control's handle, nullptr for
// menu commands and commands posted with PostMessage.
// WM_ENTERIDLE: WParam is MSGF_DIALOGBOX; LParam holds the handle of the
// waiting dialog (reinterpret_cast<HWND>(Msg.LParam)); Sender the same handle.
// WM_KEYDOWN / WM_KEYUP: WParam is the virtual key code (VK_*).
// For every message LP.Lo and LP.Hi are the low and high words of LParam.
struct TMessage {
    HWND Receiver = nullptr;
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    struct {
        WORD Lo = 0;
        WORD Hi = 0;
    } LP;
    LRESULT Result = 0;
    HWND Sender = nullptr;
};

// Builds a message record, filling LP from LParam.
inline TMessage make_message(HWND receiver, UINT message, WPARAM wparam, LPARAM lparam) {
    TMessage m;
    m.Receiver = receiver;
    m.Message = message;
    m.WParam = wparam;
    m.LParam = lparam;
    m.LP.Lo = LOWORD(lparam);
    m.LP.Hi = HIWORD(lparam);
    return m;
}

// Standard command ids and the style bits of styles.h, where dialogs
// expect them.
using win::IDABORT;
using win::IDCANCEL;
using win::IDIGNORE;
using win::IDNO;
using win::IDOK;
using win::IDRETRY;
using win::IDYES;
// The Help button of the custom-control dialogs.
inline constexpr int IDHELP = 998;

// Messages
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_ENTERIDLE = 0x0121;
inline constexpr UINT WM_USER = 0x0400;

// WM_ENTERIDLE: what waits
inline constexpr WPARAM MSGF_DIALOGBOX = 0;
inline constexpr WPARAM MSGF_MENU = 2;

// Button notifications
inline constexpr WORD BN_CLICKED = 0;
// List box notifications (sent when the list box has LBS_NOTIFY; out of
// space is always sent)
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SELCANCEL = 3;
// Combo box notifications
inline constexpr WORD CBN_ERRSPACE = static_cast<WORD>(-1);
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_DBLCLK = 2;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_DROPDOWN = 7;
// Edit notifications
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_ERRSPACE = 0x0500;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// Results of list and combo box operations
inline constexpr int LB_OKAY = 0;
inline constexpr int LB_ERR = -1;
inline constexpr int LB_ERRSPACE = -2;
inline constexpr int CB_OKAY = 0;
inline constexpr int CB_ERR = -1;
inline constexpr int CB_ERRSPACE = -2;

// Check states of check boxes and radio buttons
inline constexpr WORD BF_UNCHECKED = 0;
inline constexpr WORD BF_CHECKED = 1;
inline constexpr WORD BF_GRAYED = 2;

// ShowWindow commands
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;

// Virtual key codes (letters and digits are their upper-case ASCII codes)
inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_BACK = 0x08;
inline constexpr int VK_TAB = 0x09;
inline constexpr int VK_RETURN = 0x0D;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_ESCAPE = 0x1B;
inline constexpr int VK_SPACE = 0x20;
inline constexpr int VK_PRIOR = 0x21;
inline constexpr int VK_NEXT = 0x22;
inline constexpr int VK_END = 0x23;
inline constexpr int VK_HOME = 0x24;
inline constexpr int VK_LEFT = 0x25;
inline constexpr int VK_UP = 0x26;
inline constexpr int VK_RIGHT = 0x27;
inline constexpr int VK_DOWN = 0x28;
inline constexpr int VK_INSERT = 0x2D;
inline constexpr int VK_DELETE = 0x2E;
inline constexpr int VK_F1 = 0x70;  // F2 .. F12 follow

// Error codes of window objects (TWindowsObject::Status, TModule::Status)
inline constexpr int EM_INVALIDCHILD = -1;
inline constexpr int EM_INVALIDMAINWINDOW = -3;
inline constexpr int EM_INVALIDMODULE = -4;
inline constexpr int EM_INVALIDWINDOW = -5;
