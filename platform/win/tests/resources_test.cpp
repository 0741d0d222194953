/*
 * Checks the parser that turns the text of a Windows resource script into a ResourceSet of
 * strings, defines, dialogs and menus. Scripts are string literals passed to
 * parse_resource_script; on success the tests look things up in the set, and on failure they
 * compare the line and message in ParseError. Headers come through an IncludeReader, here one over
 * a map in memory, so no test needs files on disk. The same headers also go through
 * inline_resource_includes, whose output must parse without a reader.
 */
#include <tarvello/platform/win/resources.h>
#include <tarvello/platform/win/styles.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace win;

const char* const kScript = R"rc(
// ids
#include <windows.h>
#define IDD_ALGOS   446
#define IDC_LIST    (100 + 1)
#define IDS_FIRST   1000
#define TITLE       "not a number: ignored"
#pragma code_page(65001)

STRINGTABLE DISCARDABLE
BEGIN
    IDS_FIRST,     "Field"
    IDS_FIRST + 5  "Tab\there, quote "" and \"escaped\", \x41\101, Gr\303\274n"
    1178, "joined "
          "text"
END

IDD_ALGOS DIALOG DISCARDABLE 20, 20, 196, 136
STYLE DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU
CLASS "BorDlg"
CAPTION "Edit Algorithms"
FONT 8, "Helv"
BEGIN
  CONTROL "&Names:", -1, "STATIC", SS_LEFT | WS_CHILD | WS_VISIBLE, 8, 6, 120, 8
  CONTROL "", IDC_LIST, "LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 8, 16, 124, 84
  CONTROL "OK", IDOK, "BorBtn", BS_DEFPUSHBUTTON | WS_TABSTOP | NOT WS_VISIBLE, 40, 113, 48, 16
  CONTROL "", 0x1F, BUTTON, BS_AUTOCHECKBOX, -1, -2, 3, 4, WS_EX_NONE_IS_NOT_KNOWN
END

fieldsdlg DIALOG 0, 0, 100, 50
CAPTION "Fields"
BEGIN
  LTEXT "Label", -1, 1, 2, 30, 8
  EDITTEXT 103, 1, 12, 60, 12, ES_UPPERCASE | ES_AUTOHSCROLL
  DEFPUSHBUTTON "OK", 1, 1, 30, 40, 14
  AUTORADIOBUTTON "A", 104, 1, 40, 20, 8, WS_GROUP | NOT WS_VISIBLE
  LISTBOX 105, 50, 2, 40, 40
  COMBOBOX 106, 50, 44, 40, 40, CBS_DROPDOWNLIST | WS_VSCROLL
  ICON 7, 107, 90, 2
END

MAIN_ICON ICON "korvane.ico"
1 VERSIONINFO
 FILEVERSION 1,0,0,1
BEGIN
  BLOCK "StringFileInfo" BEGIN VALUE "x", "y" END
END

MAIN_MENU MENU
BEGIN
  MENUITEM "&Users", 100
  POPUP "Log &file"
  BEGIN
    MENUITEM "&Setup", 201
    MENUITEM "&Edit", 202, GRAYED CHECKED
  END
  POPUP "&Help", HELP
  BEGIN
    MENUITEM "&Index\tF1", 401
    MENUITEM SEPARATOR
    MENUITEM "&About...", 403
  END
END
)rc";

TEST(ResourceScript, ParsesEveryPart) {
    // the unknown extended style name above must fail: take it out first
    std::string text = kScript;
    // The 25 characters are the comma, the blank and the 23 letters of the name. The number put in
    // their place is looked for later as the extended style of the fourth control.
    text.replace(text.find(", WS_EX_NONE_IS_NOT_KNOWN"), 25, ", 0x200");
    ResourceSet set;
    ParseError err;
    ASSERT_TRUE(parse_resource_script(text, set, err)) << err.message;

    // strings
    ASSERT_EQ(set.strings.size(), 3u);
    EXPECT_EQ(*set.string(1000), "Field");
    // A doubled quote and an escaped one both give one quote. \x41 and \101 are both 65, the
    // letter A, and the octal pair \303\274 is the two UTF-8 bytes of one letter.
    EXPECT_EQ(*set.string(1005), "Tab\there, quote \" and \"escaped\", AA, Gr\xc3\xbcn");
    // Text literals that follow each other are joined, even across a line break.
    EXPECT_EQ(*set.string(1178), "joined text");
    // An id that is not in the table gives a null pointer, not an empty string.
    EXPECT_EQ(set.string(1001), nullptr);
    // The define is stored as the value of its expression, 100 + 1, and not as text.
    EXPECT_EQ(set.defines.at("IDC_LIST"), 101);
    // A define whose value is text is passed over without an error and gets no entry.
    EXPECT_EQ(set.defines.count("TITLE"), 0u);

    // a dialog by number, its controls in order
    const DialogTemplate* d = set.dialog(446);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->class_name, "BorDlg");
    EXPECT_EQ(d->caption, "Edit Algorithms");
    EXPECT_EQ(d->font_size, 8);
    EXPECT_EQ(d->font_face, "Helv");
    // DS_SETFONT is not in the script's STYLE line; the FONT statement adds it.
    EXPECT_EQ(d->style, DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_SETFONT);
    EXPECT_EQ((std::array<int, 4>{d->x, d->y, d->cx, d->cy}), (std::array<int, 4>{20, 20, 196, 136}));
    ASSERT_EQ(d->controls.size(), 4u);
    struct Expected {
        const char* text;
        int id;
        const char* cls;
        // The whole style that is expected, with the WS_CHILD and WS_VISIBLE that a CONTROL line
        // gets without naming them. NOT WS_VISIBLE in the script takes that default away again, as
        // for the OK button.
        std::uint32_t style;
        int x, y, cx, cy;
    } controls[] = {
        {"&Names:", -1, "STATIC", SS_LEFT | WS_CHILD | WS_VISIBLE, 8, 6, 120, 8},
        {"", 101, "LISTBOX", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_CHILD | WS_VISIBLE, 8, 16, 124, 84},
        {"OK", IDOK, "BorBtn", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_CHILD, 40, 113, 48, 16},  // NOT clears
        {"", 0x1F, "BUTTON", BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE, -1, -2, 3, 4},
    };
    // The bound is the size asserted above, so neither the table nor the controls are read past
    // their end.
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const ControlTemplate& c = d->controls[i];
        EXPECT_EQ(c.text, controls[i].text);
        EXPECT_EQ(c.id, controls[i].id);
        EXPECT_EQ(c.class_name, controls[i].cls);
        EXPECT_EQ(c.style, controls[i].style);
        EXPECT_EQ((std::array<int, 4>{c.x, c.y, c.cx, c.cy}),
                  (std::array<int, 4>{controls[i].x, controls[i].y, controls[i].cx, controls[i].cy}));
    }
    // The number that was put in place of the unknown name, read from the optional last field of
    // the CONTROL line.
    EXPECT_EQ(d->controls[3].ex_style, 0x200u);
    // Comparing addresses shows that the lookup returns the stored control itself and not an equal
    // one.
    EXPECT_EQ(d->control(IDOK), &d->controls[2]);

    // a dialog by name, any case; the short forms with their default styles
    const DialogTemplate* f = set.dialog("FIELDSDLG");
    ASSERT_NE(f, nullptr);
    // Two spellings must lead to the same stored dialog.
    EXPECT_EQ(f, set.dialog("FieldsDlg"));
    // This dialog has no STYLE line, so popup, border and system menu come from the default.
    EXPECT_EQ(f->style, WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION);  // default style, CAPTION adds
    EXPECT_TRUE(f->class_name.empty());
    // The short statements name no class and few styles, so this table fixes what each one
    // implies: LTEXT brings WS_GROUP, EDITTEXT a border and a tab stop, LISTBOX a border and
    // LBS_NOTIFY. Styles in the script are added to these, and NOT removes one, as for id 104.
    struct Short {
        int id;
        const char* cls;
        std::uint32_t style;
    } shorts[] = {
        {-1, "STATIC", WS_CHILD | WS_VISIBLE | SS_LEFT | WS_GROUP},
        {103, "EDIT", WS_CHILD | WS_VISIBLE | ES_LEFT | WS_BORDER | WS_TABSTOP | ES_UPPERCASE | ES_AUTOHSCROLL},
        {1, "BUTTON", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP},
        {104, "BUTTON", WS_CHILD | BS_AUTORADIOBUTTON | WS_GROUP},
        {105, "LISTBOX", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | WS_BORDER},
        {106, "COMBOBOX", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_TABSTOP | WS_VSCROLL},
        {107, "STATIC", WS_CHILD | WS_VISIBLE | SS_ICON},
    };
    // Must hold before the loop, which indexes the controls by the length of the table.
    ASSERT_EQ(f->controls.size(), std::size(shorts));
    for (std::size_t i = 0; i < std::size(shorts); ++i) {
        SCOPED_TRACE(shorts[i].id);
        EXPECT_EQ(f->controls[i].id, shorts[i].id);
        EXPECT_EQ(f->controls[i].class_name, shorts[i].cls);
        EXPECT_EQ(f->controls[i].style, shorts[i].style);
    }
    // For ICON the first field names the picture and not a caption; the number 7 is kept as the
    // text "7", while the control's id is 107.
    EXPECT_EQ(f->controls[6].text, "7");
    // EDITTEXT has no text field, so its numbers start directly with the id. Reading one field too
    // many would shift the width away from 60.
    EXPECT_EQ(f->controls[1].cx, 60);

    // the menu tree
    const MenuTemplate* m = set.menu("main_menu");
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->items.size(), 3u);
    EXPECT_EQ(m->items[0].text, "&Users");
    EXPECT_EQ(m->items[0].id, 100);
    EXPECT_TRUE(m->items[1].is_popup());
    ASSERT_EQ(m->items[1].items.size(), 2u);
    EXPECT_EQ(m->items[1].items[1].id, 202);
    // The script separates these two options with a blank and no comma; both must be taken.
    EXPECT_EQ(m->items[1].items[1].flags, MF_GRAYED | MF_CHECKED);
    // A popup carries MF_POPUP without being told to, and HELP is added to it.
    EXPECT_EQ(m->items[2].flags, MF_POPUP | MF_HELP);
    // The separator counts as an item, so About is at index 2.
    ASSERT_EQ(m->items[2].items.size(), 3u);
    EXPECT_EQ(m->items[2].items[0].text, "&Index\tF1");
    EXPECT_TRUE(m->items[2].items[1].is_separator());
    EXPECT_EQ(m->items[2].items[2].id, 403);

    // Dialogs and menus are looked up apart from each other: an id or a name that belongs to one
    // kind is not found as the other.
    EXPECT_EQ(set.dialog(445), nullptr);
    EXPECT_EQ(set.dialog("MAIN_MENU"), nullptr);  // a menu is no dialog
    EXPECT_EQ(set.menu(446), nullptr);
}

// An id is either a number or a name that ignores case. "#445" is the spelling of the number 445,
// while "445" without the sign remains a name.
TEST(ResourceScript, ResIds) {
    EXPECT_TRUE(ResId(445) == ResId("#445"));
    EXPECT_TRUE(ResId("PassDlg") == ResId("PASSDLG"));
    EXPECT_FALSE(ResId("445") == ResId(445));  // a name of digits is a name
    EXPECT_FALSE(ResId("#0").is_number());     // not a valid number: stays a name
    // Ids have 16 bits, so 70000 is above the limit of 65535 and the text is kept as a name, with
    // its sign.
    EXPECT_EQ(ResId("#70000").name(), "#70000");
    EXPECT_EQ(ResId(nullptr).to_string(), "0");
    // Windows passes numeric ids as a pointer whose value is the number. Such a pointer must be
    // recognised by its value and not read as text.
    EXPECT_TRUE(ResId(reinterpret_cast<const char*>(std::uintptr_t(445))) == ResId(445));
}

TEST(ResourceScript, FaultsGiveTheirLine) {
    struct Case {
        const char* what;
        const char* text;
        int line;
        // A part of the message, so a row need not repeat all of it. The limits just above 16
        // bits, such as string id 65536, and the two rows for deep nesting must end in an error
        // and not in a wrapped value or endless recursion.
        const char* message;
    } cases[] = {
        {"unknown style name", kScript, 27, "unknown name 'WS_EX_NONE_IS_NOT_KNOWN'"},
        {"unclosed text", "STRINGTABLE\nBEGIN\n1, \"abc\nEND\n", 3, "text not closed"},
        {"missing END", "1 DIALOG 0,0,1,1\nBEGIN\nLTEXT \"a\", 1, 0,0,1,1\n", 4, "without END"},
        {"missing BEGIN", "1 MENU\nMENUITEM \"a\", 1\n", 2, "expected BEGIN"},
        {"string twice", "STRINGTABLE BEGIN 1, \"a\"\n 1, \"b\" END", 2, "string 1 defined twice"},
        {"dialog twice (names and keywords ignore case)", "A DIALOG 0,0,1,1 BEGIN END\na dialog 0,0,1,1 begin end", 2,
         "dialog a defined twice"},
        {"menu twice", "#define M 5\n5 MENU BEGIN END\nM MENU BEGIN END", 3, "menu 5 defined twice"},
        {"string id too large", "STRINGTABLE BEGIN\n65536, \"a\" END", 2, "string id 65536 out of range"},
        {"resource id 0", "0 DIALOG 0,0,1,1 BEGIN END", 1, "resource id 0 out of range"},
        {"coordinate too large", "1 DIALOG 0,0,40000,1 BEGIN END", 1, "width 40000 out of range"},
        {"number too large", "STRINGTABLE BEGIN 0x123456789, \"a\" END", 1, "number too large"},
        {"unknown control", "1 DIALOG 0,0,1,1\nBEGIN\nSLIDER 1, 2\nEND", 3, "unknown control 'SLIDER'"},
        {"unknown dialog statement", "1 DIALOG 0,0,1,1\nCOLOR 3\nBEGIN END", 2, "unknown dialog statement"},
        {"unclosed comment", "/* a\n\n", 1, "comment not closed"},
        {"stray character", "STRINGTABLE BEGIN 1, \"a\" END\n@", 2, "expected a number but found '@'"},
        {"nesting",
         "1 MENU BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN "
         "POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN "
         "POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN "
         "POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN "
         "POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN "
         "POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN "
         "POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN POPUP \"a\" BEGIN",
         1, "nested too deeply"},
        {"parentheses",
         "STRINGTABLE BEGIN ((((((((((((((((((((((((((((((((((((1)))))))))))))))))))))))))))))))))))), \"a\" END", 1,
         "nested too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceSet set;
        // Fills the set beforehand, so the check at the end proves that a failed parse clears it
        // and leaves no mixture of old and new content.
        set.strings[1] = "left over";
        ParseError err;
        ASSERT_FALSE(parse_resource_script(c.text, set, err));
        EXPECT_EQ(err.line, c.line);
        EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
        // rfind with position 0 can match just at the start, so this tests that the message begins
        // with its line number.
        EXPECT_EQ(err.message.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << err.message;
        EXPECT_TRUE(set.strings.empty());
    }
}

TEST(ResourceScript, ConditionalLines) {
    // The quote in the #if 0 part is left open on purpose: it would be a fault if skipped lines
    // were split into tokens. LANG_ENG is defined nowhere and counts as 0, so the #elif branch is
    // taken, and the #else after it must be skipped. The inner condition works out as 0 || 0, so
    // string 3 is left out.
    const char* text = R"rc(
#define LANG_GER 1
#define HAS_LOGIN
#if 0
  this line is not read "
#endif
#ifdef HAS_LOGIN
STRINGTABLE BEGIN 1, "login" END
#else
STRINGTABLE BEGIN 1, "none" END
#endif
#if LANG_ENG
STRINGTABLE BEGIN 2, "English" END
#elif LANG_GER && defined(HAS_LOGIN)
STRINGTABLE BEGIN 2, "German" END
#  if !defined HAS_LOGIN || 0
STRINGTABLE BEGIN 3, "nested, not taken" END
#  endif
#else
STRINGTABLE BEGIN 2, "Other" END
#endif
#undef LANG_GER
#ifndef LANG_GER
STRINGTABLE BEGIN 4, "undefined" END
#endif
)rc";
    ResourceSet set;
    ParseError err;
    ASSERT_TRUE(parse_resource_script(text, set, err)) << err.message;
    // The whole map is compared, so a string from a branch that should be skipped fails the test
    // as surely as a missing one.
    EXPECT_EQ(set.strings, (std::map<std::uint16_t, std::string>{{1, "login"}, {2, "German"}, {4, "undefined"}}));

    // conditions and definitions inside a resource's body
    const char* inner =
        "1 DIALOG 0, 0, 10, 10\n#ifdef X\nCAPTION \"x\"\n#else\nCAPTION \"y\"\n#endif\nBEGIN\n"
        "#define IDC_A 7\n  PUSHBUTTON \"a\", IDC_A, 0, 0, 1, 1\nEND\n";
    // X is not defined, so the second caption is taken. IDC_A is defined between BEGIN and its
    // first use, which shows that directives are handled while a resource is being read.
    ASSERT_TRUE(parse_resource_script(inner, set, err)) << err.message;
    EXPECT_EQ(set.dialog(1)->caption, "y");
    EXPECT_EQ(set.dialog(1)->controls.at(0).id, 7);
    EXPECT_EQ(set.defines.count("LANG_GER"), 0u);

    struct Case {
        const char* text;
        int line;
        const char* message;
    } faults[] = {
        {"\n#if 1\nSTRINGTABLE BEGIN END\n", 2, "#if without #endif"},
        {"#endif\n", 1, "#endif without #if"},
        {"\n#if A +\n#endif\n", 2, "#if condition not understood"},
        {"#ifdef\n#endif\n", 1, "#ifdef without a name"},
    };
    for (const Case& c : faults) {
        SCOPED_TRACE(c.text);
        // The same set and error are used for all rows, so each call has to set the line and
        // message anew.
        ASSERT_FALSE(parse_resource_script(c.text, set, err));
        EXPECT_EQ(err.line, c.line);
        EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
    }
}

TEST(ResourceScript, EmptyAndSkippedInputsAreValid) {
    // No resource at all is a valid script. LANGUAGE, ICON and ACCELERATORS must be skipped
    // cleanly, even where a file name stands without quotes and holds a backslash.
    for (const char* text : {"", "// nothing\n", "#define A 1\n", "LANGUAGE 9, 1\n", "ICO1 ICON icons\\main.ico\n",
                             "1 ACCELERATORS BEGIN \"a\", 1 END", "#if 0\n#endif\n"}) {
        SCOPED_TRACE(text);
        ResourceSet set;
        ParseError err;
        EXPECT_TRUE(parse_resource_script(text, set, err)) << err.message;
    }
}

// A script saved with a UTF-8 byte order mark (as editors on Windows save
// translations) reads as without it; faults still count lines from 1.
TEST(ResourceScript, ByteOrderMarkAtTheStart) {
    ResourceSet set;
    ParseError err;
    // The mark touches the first keyword; if it were kept, STRINGTABLE would not be recognised.
    ASSERT_TRUE(parse_resource_script("\xEF\xBB\xBFSTRINGTABLE\nBEGIN\n  1, \"Gr\xC3\xBC\xC3\x9F\"\nEND\n", set, err))
        << err.message;
    ASSERT_NE(set.string(1), nullptr);
    EXPECT_EQ(*set.string(1), "Gr\xC3\xBC\xC3\x9F");
    EXPECT_FALSE(parse_resource_script("\xEF\xBB\xBF\nSTRINGTABLE\nBEGIN\n  x\nEND\n", set, err));
    EXPECT_EQ(err.line, 4);
}

}  // namespace

namespace {

// Shade frames and lines name their kind with the BSS_ styles.
TEST(ResourceScript, ShadeStyles) {
    // No #define supplies the BSS_ names, so the parser must know them itself; an unknown style
    // name would make the parse fail.
    const std::string text = R"rc(
1 DIALOG 0, 0, 100, 60
BEGIN
  CONTROL "", 101, "BorShade", BSS_GROUP | WS_CHILD | WS_VISIBLE, 1, 1, 90, 30
  CONTROL "", 102, "BorShade", BSS_HDIP | WS_CHILD | WS_VISIBLE, 1, 40, 90, 2
  CONTROL "", 103, "BorShade", BSS_RGROUP | WS_CHILD, 1, 45, 90, 10
END
)rc";
    win::ResourceSet set;
    win::ParseError err;
    ASSERT_TRUE(win::parse_resource_script(text, set, err)) << err.message;
    const win::DialogTemplate* d = set.dialog(1);
    ASSERT_NE(d, nullptr);
    // Needed before the three controls are read by index.
    ASSERT_EQ(d->controls.size(), 3u);
    EXPECT_EQ(d->controls[0].style, win::BSS_GROUP | win::WS_CHILD | win::WS_VISIBLE);
    EXPECT_EQ(d->controls[1].style, win::BSS_HDIP | win::WS_CHILD | win::WS_VISIBLE);
    EXPECT_EQ(d->controls[2].style,
              win::BSS_RGROUP | win::WS_CHILD | win::WS_VISIBLE);  // CONTROL lines are visible by default
}

}  // namespace

namespace {

// A reader over headers held in memory.
IncludeReader headers(std::map<std::string, std::string> files) {
    // The map is moved into the function object, so the reader owns its headers and can outlive
    // the call that made it.
    return [files = std::move(files)](const std::string& name) -> std::optional<std::string> {
        auto it = files.find(name);
        // An empty optional means that the header cannot be read, which differs from a header that
        // exists but has no text. The parser turns it into the "cannot read header" fault.
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace

TEST(ResourceScript, IncludedHeadersOfIds) {
    const IncludeReader read = headers({
        {"ids.h",
         "// ids\n#pragma once\n#ifndef IDS_H\n#define IDS_H\n#define IDD_EDIT 445\n#define IDC_NAME (100 + 5)\n"
         "#define IDS_TITLE 1005\n#endif\n"},
        {"dialog.h", "#define A 1\n1 DIALOG 0,0,1,1 BEGIN END\n"},
        {"nested.h", "#define A 1\n#include \"ids.h\"\n"},
        {"broken.h", "#define A 1\n#if\n"},
        {"marked.h", "\xEF\xBB\xBF#define IDS_MARKED 7\n"},
    });
    const std::string body =
        "IDD_EDIT DIALOG 0, 0, 100, 50\nBEGIN\n  EDITTEXT IDC_NAME, 1, 1, 50, 10\nEND\n"
        "#ifdef IDS_H\nSTRINGTABLE BEGIN IDS_TITLE, \"Edit\" END\n#endif\n";
    {
        ResourceSet set;
        ParseError err;
        ASSERT_TRUE(parse_resource_script("// script\n#include \"ids.h\"\n" + body, set, err, read)) << err.message;
        // The lookup by 445 shows that the header's define was in force when the dialog's id was
        // read; otherwise the dialog would be stored under the name IDD_EDIT.
        const DialogTemplate* d = set.dialog(445);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->controls.size(), 1u);
        // 100 + 5, worked out from the expression in the header.
        EXPECT_EQ(d->controls[0].id, 105);
        EXPECT_EQ(*set.string(1005), "Edit");  // the header's names count in the conditions after it
        EXPECT_EQ(set.defines.at("IDC_NAME"), 105);
        // A header that an editor marked as UTF-8.
        ASSERT_TRUE(
            parse_resource_script("#include \"marked.h\"\nSTRINGTABLE BEGIN IDS_MARKED, \"m\" END\n", set, err, read))
            << err.message;
        // The mark in front of the header's first #define has to be dropped, or IDS_MARKED would
        // not be known as 7.
        EXPECT_EQ(*set.string(7), "m");
    }
    // The same script standing alone: each header's text in place of its line.
    {
        std::string alone;
        ParseError err;
        // The script begins with a mark and its #include line ends in \r\n; neither may keep the
        // line from being found and replaced.
        ASSERT_TRUE(inline_resource_includes("\xEF\xBB\xBF#include \"ids.h\"\r\n" + body, read, alone, err))
            << err.message;
        EXPECT_EQ(alone.find("#include"), std::string::npos) << alone;
        ResourceSet set;
        // No reader is passed this time, so the ids can come just from the text that was put in.
        ASSERT_TRUE(parse_resource_script(alone, set, err)) << err.message << "\n" << alone;
        ASSERT_NE(set.dialog(445), nullptr);
        EXPECT_EQ(set.dialog(445)->controls[0].id, 105);
        EXPECT_EQ(*set.string(1005), "Edit");
    }
    // Faults: at the #include line, with the header's own line.
    struct Case {
        const char* what;
        std::string text;
        // The line in the script where the #include stands, even if the fault is inside the
        // header. The header's name and its own line are in the message: for dialog.h the script's
        // line is 3 and the header's line is 2.
        int line;
        const char* message;
    } cases[] = {
        {"missing header", "\n#include \"none.h\"\n", 2, "cannot read header \"none.h\""},
        {"no name", "#include \"\"\n", 1, "#include without a header name"},
        {"unclosed name", "#include \"ids.h\n", 1, "#include without a header name"},
        {"resources in a header", "\n\n#include \"dialog.h\"\n", 3,
         "\"dialog.h\" line 2: a header holds only #define lines"},
        {"a header including another", "#include \"nested.h\"\n", 1,
         "\"nested.h\" line 2: a header includes no other header"},
        {"a fault inside a header", "#include \"broken.h\"\n", 1, "\"broken.h\" line 2: #if condition not understood"},
        {"ids without their header", body, 3, "IDC_NAME"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceSet set;
        ParseError err;
        // All rows get the reader, also the one without an #include, so that fault comes from the
        // script and not from a lacking reader.
        ASSERT_FALSE(parse_resource_script(c.text, set, err, read));
        EXPECT_EQ(err.line, c.line);
        EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
    }
    // Without a reader, and for <name>, an #include line is passed over.
    ResourceSet set;
    ParseError err;
    // Both forms are accepted when the last argument is left out. The dialog uses plain numbers,
    // so it needs nothing from the headers that were passed over.
    EXPECT_TRUE(parse_resource_script("#include \"ids.h\"\n#include <ids.h>\n1 DIALOG 0,0,1,1 BEGIN END\n", set, err))
        << err.message;
    EXPECT_TRUE(parse_resource_script("#include <ids.h>\n1 DIALOG 0,0,1,1 BEGIN END\n", set, err, read)) << err.message;
}
