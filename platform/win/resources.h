// Resource scripts: the parsed form of dialogs, menus and string tables,
// and the parser of the resource-script subset this system uses.
//
// Syntax understood (one statement per resource, C-like tokens):
//   #define NAME expression          (later ids may use NAME); #undef NAME
//   #if / #ifdef / #ifndef / #elif / #else / #endif   (conditions: numbers,
//                                     names, defined(NAME), !, &&, ||)
//   #include "ids.h"                 (read through a reader, see below)
//   #include <...>, #pragma, other lines starting with #: ignored (the
//                                     style names are built in)
//   // and /* */ comments
//   STRINGTABLE [options] BEGIN id, "text" ... END      (also { })
//   id DIALOG [options] x, y, cx, cy
//     STYLE expr / EXSTYLE expr / CAPTION "text" / CLASS "name"
//     FONT size, "face" / MENU name
//   BEGIN
//     CONTROL "text", id, "class", style, x, y, cx, cy [, exstyle]
//     LTEXT/RTEXT/CTEXT/PUSHBUTTON/DEFPUSHBUTTON/CHECKBOX/AUTOCHECKBOX/
//     RADIOBUTTON/AUTORADIOBUTTON/GROUPBOX/STATE3/AUTO3STATE/ICON
//                "text", id, x, y, cx, cy [, style [, exstyle]]
//     EDITTEXT/LISTBOX/COMBOBOX/SCROLLBAR id, x, y, cx, cy [, style [, exstyle]]
//   END                                (DIALOGEX is read the same way)
//   id MENU BEGIN
//     POPUP "text" [, options] BEGIN ... END
//     MENUITEM "text", id [, options]     options: CHECKED GRAYED INACTIVE
//     MENUITEM SEPARATOR                           MENUBREAK MENUBARBREAK HELP
//   END
// Other resource kinds (ICON, BITMAP, CURSOR, ACCELERATORS, RCDATA,
// VERSIONINFO, ...) are skipped. Expressions: numbers (decimal, 0x hex,
// trailing L/U), #defined names, the constants of styles.h, ( ), | + - ~
// and NOT (in a style, "NOT WS_VISIBLE" clears those bits).
// Strings: "..." with "" for a quote and the escapes \n \t \\ \" \xHH \ooo;
// texts are UTF-8. In a short-form control, the style expression adds to
// the form's default style; the default of CONTROL is WS_CHILD|WS_VISIBLE.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win {

// A resource id: a number (1..65535) or a name. Names compare ignoring
// case; a name "#123" is the number 123, as in the Windows resource calls.
class PLATFORM_WIN_EXPORT ResId {
public:
    ResId() = default;
    ResId(int number);        // NOLINT: ids are passed as plain numbers
    ResId(const char* name);  // NOLINT: and as names; a pointer value below 0x10000 is
                              // that number (MAKEINTRESOURCE), so nullptr gives id 0
    ResId(std::string_view name);

    bool is_number() const { return name_.empty(); }
    std::uint16_t number() const { return number_; }   // 0 for a name
    const std::string& name() const { return name_; }  // empty for a number
    std::string to_string() const;                     // "445" or "FIELDSDLG"

    friend PLATFORM_WIN_EXPORT bool operator==(const ResId& a, const ResId& b);

private:
    std::uint16_t number_ = 0;
    std::string name_;
};

struct ControlTemplate {
    std::string text;         // caption text; a numeric text control gives its number as text
    int id = 0;               // control id; -1 (IDC_STATIC) for unnamed statics
    std::string class_name;   // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX",
                              // "SCROLLBAR", or a custom class such as "BorBtn"
    std::uint32_t style = 0;  // full style including WS_CHILD / WS_VISIBLE
    std::uint32_t ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct PLATFORM_WIN_EXPORT DialogTemplate {
    ResId id;
    std::uint32_t style = 0;
    std::uint32_t ex_style = 0;
    std::string class_name;  // CLASS, e.g. "BorDlg"; empty for the standard dialog class
    std::string caption;
    int font_size = 0;  // 0: no FONT statement
    std::string font_face;
    std::string menu;                       // MENU statement, empty when none
    int x = 0, y = 0, cx = 0, cy = 0;       // dialog units
    std::vector<ControlTemplate> controls;  // in script order (the tab order)

    const ControlTemplate* control(int control_id) const;  // first with that id, or nullptr
};

struct PLATFORM_WIN_EXPORT MenuItem {
    std::string text;             // "&File"; "\t" separates the shortcut text
    int id = 0;                   // command id; 0 for popups and separators
    std::uint32_t flags = 0;      // MF_* of styles.h (MF_POPUP, MF_SEPARATOR, MF_GRAYED, ...)
    std::vector<MenuItem> items;  // the items of a popup

    bool is_popup() const;
    bool is_separator() const;
};

struct MenuTemplate {
    ResId id;
    std::vector<MenuItem> items;
};

// Everything one script (or several concatenated scripts) defines.
struct PLATFORM_WIN_EXPORT ResourceSet {
    std::vector<DialogTemplate> dialogs;
    std::vector<MenuTemplate> menus;
    std::map<std::uint16_t, std::string> strings;
    std::map<std::string, std::int64_t> defines;  // #define values, by name

    const DialogTemplate* dialog(const ResId& id) const;  // nullptr when absent
    const MenuTemplate* menu(const ResId& id) const;      // nullptr when absent
    const std::string* string(std::uint16_t id) const;    // nullptr when absent
};

// Reads the header that a script's #include "name" names: its text, or
// nullopt when it cannot be read.
using IncludeReader = std::function<std::optional<std::string>(const std::string& name)>;

struct ParseError {
    int line = 0;         // 1-based line of the script where the fault was found
    std::string message;  // "line 12: expected BEGIN after DIALOG 445"
};

// Parses a script. On success returns true and fills out (replacing its
// contents). On failure returns false and sets error; out is then left
// empty. A resource defined twice (same kind and id, or a string id given
// twice) is an error. Any input is safe: the parser reads only inside
// text, stops at the first fault and takes time linear in its size.
// A quoted #include "name" reads a header of #define lines and conditions
// (which includes no other header) through include, when it is given; its
// names count from there on, and a fault in it is reported at the #include
// line. Without a reader, and for #include <name>, the line is ignored.
PLATFORM_WIN_EXPORT bool parse_resource_script(std::string_view text, ResourceSet& out, ParseError& error,
                                               const IncludeReader& include = {});

// The headers beside a script file: names relative to its directory, an
// existing file found ignoring case.
PLATFORM_WIN_EXPORT IncludeReader headers_beside(const std::filesystem::path& script);

// The script with the text of each header it includes in place of its
// #include line (and the byte order mark dropped), for a script that must
// stand alone: embedded into a program, or joined into a language pack.
// false and error on the faults parse_resource_script finds in the lines
// and headers.
PLATFORM_WIN_EXPORT bool inline_resource_includes(std::string_view text, const IncludeReader& include, std::string& out,
                                                  ParseError& error);

}  // namespace win
