// Window, dialog and control style bits and the standard control and
// command ids, as resource scripts name them.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace win {

// Window styles
inline constexpr std::uint32_t WS_OVERLAPPED = 0x00000000u;
// The top bit of the word, so these constants have to stay unsigned: in a signed 32-bit integer
// this one would turn negative. style_constant() answers in 64 bits, which holds 2147483648 for
// this name as well as -1 for IDC_STATIC.
inline constexpr std::uint32_t WS_POPUP = 0x80000000u;
// Not to be combined with WS_POPUP: a window is either a child or a popup, and with neither bit
// set it is WS_OVERLAPPED, which is zero and cannot be tested with a bitwise and.
inline constexpr std::uint32_t WS_CHILD = 0x40000000u;
inline constexpr std::uint32_t WS_MINIMIZE = 0x20000000u;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000u;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000u;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000u;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000u;
inline constexpr std::uint32_t WS_MAXIMIZE = 0x01000000u;
inline constexpr std::uint32_t WS_BORDER = 0x00800000u;
inline constexpr std::uint32_t WS_DLGFRAME = 0x00400000u;
// Two bits, 0x00C00000 together. To test for a caption, compare (style & WS_CAPTION) with
// WS_CAPTION: a window with just WS_BORDER also gives a nonzero result.
inline constexpr std::uint32_t WS_CAPTION = WS_BORDER | WS_DLGFRAME;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000u;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000u;
inline constexpr std::uint32_t WS_SYSMENU = 0x00080000u;
inline constexpr std::uint32_t WS_THICKFRAME = 0x00040000u;
// Has the same value as WS_MINIMIZEBOX, as WS_TABSTOP has the same as WS_MAXIMIZEBOX. On a control
// the two bits mean group and tab stop, on a framed top-level window the boxes in its caption, so
// a number cannot be turned back into a name without knowing the kind of window.
inline constexpr std::uint32_t WS_GROUP = 0x00020000u;
inline constexpr std::uint32_t WS_TABSTOP = 0x00010000u;
inline constexpr std::uint32_t WS_MINIMIZEBOX = 0x00020000u;
inline constexpr std::uint32_t WS_MAXIMIZEBOX = 0x00010000u;

// Dialog styles
inline constexpr std::uint32_t DS_ABSALIGN = 0x0001u;
inline constexpr std::uint32_t DS_SYSMODAL = 0x0002u;
inline constexpr std::uint32_t DS_LOCALEDIT = 0x0020u;
// In a binary dialog template this bit announces that the font's size and face name follow the
// title. It must agree with the data, or a reader takes the wrong bytes for the first control.
inline constexpr std::uint32_t DS_SETFONT = 0x0040u;
inline constexpr std::uint32_t DS_MODALFRAME = 0x0080u;
inline constexpr std::uint32_t DS_NOIDLEMSG = 0x0100u;
inline constexpr std::uint32_t DS_CENTER = 0x0800u;

// Edit control styles
inline constexpr std::uint32_t ES_LEFT = 0x0000u;
// The low 16 bits belong to the control's class, so the same number means something else
// elsewhere: 0x0001 is also LBS_NOTIFY, CBS_SIMPLE, SS_CENTER and SBS_VERT. Look at the class
// before testing such a bit.
inline constexpr std::uint32_t ES_CENTER = 0x0001u;
inline constexpr std::uint32_t ES_RIGHT = 0x0002u;
inline constexpr std::uint32_t ES_MULTILINE = 0x0004u;
inline constexpr std::uint32_t ES_UPPERCASE = 0x0008u;
inline constexpr std::uint32_t ES_LOWERCASE = 0x0010u;
inline constexpr std::uint32_t ES_PASSWORD = 0x0020u;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040u;
inline constexpr std::uint32_t ES_AUTOHSCROLL = 0x0080u;
inline constexpr std::uint32_t ES_NOHIDESEL = 0x0100u;
inline constexpr std::uint32_t ES_OEMCONVERT = 0x0400u;
inline constexpr std::uint32_t ES_READONLY = 0x0800u;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000u;
inline constexpr std::uint32_t ES_NUMBER = 0x2000u;

// List box styles
inline constexpr std::uint32_t LBS_NOTIFY = 0x0001u;
inline constexpr std::uint32_t LBS_SORT = 0x0002u;
inline constexpr std::uint32_t LBS_NOREDRAW = 0x0004u;
inline constexpr std::uint32_t LBS_MULTIPLESEL = 0x0008u;
inline constexpr std::uint32_t LBS_OWNERDRAWFIXED = 0x0010u;
inline constexpr std::uint32_t LBS_OWNERDRAWVARIABLE = 0x0020u;
// The combo box counterpart, CBS_HASSTRINGS, is 0x0200, although the two owner-draw bits are equal
// in both classes. List box and combo box constants are therefore not interchangeable.
inline constexpr std::uint32_t LBS_HASSTRINGS = 0x0040u;
inline constexpr std::uint32_t LBS_USETABSTOPS = 0x0080u;
inline constexpr std::uint32_t LBS_NOINTEGRALHEIGHT = 0x0100u;
inline constexpr std::uint32_t LBS_MULTICOLUMN = 0x0200u;
inline constexpr std::uint32_t LBS_WANTKEYBOARDINPUT = 0x0400u;
inline constexpr std::uint32_t LBS_EXTENDEDSEL = 0x0800u;
inline constexpr std::uint32_t LBS_DISABLENOSCROLL = 0x1000u;
// Mixes list box bits with window bits, giving 0x00A00003, so it does not fit in the low 16 bits
// like the other list box styles.
inline constexpr std::uint32_t LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

// Combo box styles
inline constexpr std::uint32_t CBS_SIMPLE = 0x0001u;
inline constexpr std::uint32_t CBS_DROPDOWN = 0x0002u;
// A kind of its own, not a flag, though its value equals CBS_SIMPLE | CBS_DROPDOWN. Compare the
// low two bits as a number: testing the CBS_DROPDOWN bit alone also matches a drop-down list.
inline constexpr std::uint32_t CBS_DROPDOWNLIST = 0x0003u;
inline constexpr std::uint32_t CBS_OWNERDRAWFIXED = 0x0010u;
inline constexpr std::uint32_t CBS_OWNERDRAWVARIABLE = 0x0020u;
inline constexpr std::uint32_t CBS_AUTOHSCROLL = 0x0040u;
inline constexpr std::uint32_t CBS_OEMCONVERT = 0x0080u;
inline constexpr std::uint32_t CBS_SORT = 0x0100u;
inline constexpr std::uint32_t CBS_HASSTRINGS = 0x0200u;
inline constexpr std::uint32_t CBS_NOINTEGRALHEIGHT = 0x0400u;
inline constexpr std::uint32_t CBS_DISABLENOSCROLL = 0x0800u;

// Button styles (the low four bits are the kind of button)
inline constexpr std::uint32_t BS_PUSHBUTTON = 0x0000u;
inline constexpr std::uint32_t BS_DEFPUSHBUTTON = 0x0001u;
inline constexpr std::uint32_t BS_CHECKBOX = 0x0002u;
inline constexpr std::uint32_t BS_AUTOCHECKBOX = 0x0003u;
inline constexpr std::uint32_t BS_RADIOBUTTON = 0x0004u;
inline constexpr std::uint32_t BS_3STATE = 0x0005u;
inline constexpr std::uint32_t BS_AUTO3STATE = 0x0006u;
inline constexpr std::uint32_t BS_GROUPBOX = 0x0007u;
inline constexpr std::uint32_t BS_USERBUTTON = 0x0008u;
inline constexpr std::uint32_t BS_AUTORADIOBUTTON = 0x0009u;
inline constexpr std::uint32_t BS_OWNERDRAW = 0x000Bu;
// Mask first, then compare for equality. A visible child with a tab stop and BS_AUTORADIOBUTTON is
// 0x50010009, and the mask leaves 9; testing the BS_DEFPUSHBUTTON bit instead would take it for a
// default button.
inline constexpr std::uint32_t BS_TYPEMASK = 0x000Fu;
// Lies outside BS_TYPEMASK, so it can be added to a kind: 0x0022 is still BS_CHECKBOX after
// masking.
inline constexpr std::uint32_t BS_LEFTTEXT = 0x0020u;

// Static control styles (the low four bits are the kind of static)
inline constexpr std::uint32_t SS_LEFT = 0x0000u;
inline constexpr std::uint32_t SS_CENTER = 0x0001u;
inline constexpr std::uint32_t SS_RIGHT = 0x0002u;
inline constexpr std::uint32_t SS_ICON = 0x0003u;
inline constexpr std::uint32_t SS_BLACKRECT = 0x0004u;
inline constexpr std::uint32_t SS_GRAYRECT = 0x0005u;
inline constexpr std::uint32_t SS_WHITERECT = 0x0006u;
inline constexpr std::uint32_t SS_BLACKFRAME = 0x0007u;
inline constexpr std::uint32_t SS_GRAYFRAME = 0x0008u;
inline constexpr std::uint32_t SS_WHITEFRAME = 0x0009u;
inline constexpr std::uint32_t SS_SIMPLE = 0x000Bu;
inline constexpr std::uint32_t SS_LEFTNOWORDWRAP = 0x000Cu;
inline constexpr std::uint32_t SS_TYPEMASK = 0x000Fu;
// Outside SS_TYPEMASK, so it combines with a kind. Without it an ampersand in the text is taken as
// a mnemonic prefix and not shown.
inline constexpr std::uint32_t SS_NOPREFIX = 0x0080u;

// Shade control styles ("BorShade"): frames and lines
inline constexpr std::uint32_t BSS_GROUP = 0x0001u;   // recessed frame
inline constexpr std::uint32_t BSS_HDIP = 0x0002u;    // horizontal dip line
// These values count up and are not bits: 3 is also BSS_GROUP | BSS_HDIP, so they must be compared
// whole and not combined with each other.
inline constexpr std::uint32_t BSS_VDIP = 0x0003u;    // vertical dip line
inline constexpr std::uint32_t BSS_HBUMP = 0x0004u;   // horizontal bump line
inline constexpr std::uint32_t BSS_VBUMP = 0x0005u;   // vertical bump line
inline constexpr std::uint32_t BSS_RGROUP = 0x0006u;  // raised frame

// Scroll bar styles
inline constexpr std::uint32_t SBS_HORZ = 0x0000u;
inline constexpr std::uint32_t SBS_VERT = 0x0001u;

// Standard command ids (dialog buttons, message box answers)
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
// Shared by controls that no code needs to address, so it may occur many times in one dialog.
// Stored in a 16-bit id field it reads back as 65535.
inline constexpr int IDC_STATIC = -1;

// Menu item flags, as menu templates carry them.
inline constexpr std::uint32_t MF_GRAYED = 0x0001u;
inline constexpr std::uint32_t MF_DISABLED = 0x0002u;
inline constexpr std::uint32_t MF_CHECKED = 0x0008u;
// In a binary menu template an item with this flag carries no command id; its own items follow its
// text instead.
inline constexpr std::uint32_t MF_POPUP = 0x0010u;
inline constexpr std::uint32_t MF_MENUBARBREAK = 0x0020u;
inline constexpr std::uint32_t MF_MENUBREAK = 0x0040u;
inline constexpr std::uint32_t MF_SEPARATOR = 0x0800u;
inline constexpr std::uint32_t MF_HELP = 0x4000u;

// The value of a named constant of this header ("WS_CHILD", "IDOK", ...),
// as resource scripts use them; nullopt for any other name. Names match
// exactly (upper case), as the resource compiler's do.
PLATFORM_WIN_EXPORT std::optional<std::int64_t> style_constant(std::string_view name);

}  // namespace win
