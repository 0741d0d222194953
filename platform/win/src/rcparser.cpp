// Resource-script parser.
//
// Two stages: the lexer (rclexer.h) turns the whole text into tokens, then
// a recursive-descent parser reads statements from the tokens. Each step of
// every parser loop consumes at least one token or stops with an error, and
// nesting (menus, parentheses, skipped blocks) is bounded, so any input ends
// in time linear in its size without deep recursion.
#include <tarvello/platform/win/resources.h>
#include <tarvello/platform/win/styles.h>

#include <tarvello/platform/win/windir.h>

#include "rclexer.h"
#include "readfile.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace win {

namespace {

using detail::Failure;
using detail::Token;

// Limits expressions, where a parenthesis or a unary sign adds a level, and nested popups. The
// parser's recursion runs through these, so this bounds its stack use.
constexpr int kMaxNesting = 32;

// Values stay within a few bits beyond 32, so that sums of sums (through
// #define chains) never overflow; every use checks its own range.
std::int64_t clamp(std::int64_t v) {
    // Two values within 2 to the 40th add up to at most 2 to the 41st, far inside 64 bits, before
    // the sum is cut back.
    constexpr std::int64_t kLimit = std::int64_t(1) << 40;
    return v > kLimit ? kLimit : (v < -kLimit ? -kLimit : v);
}

// Changes ASCII letters only, whatever the locale. The words it is compared with are in capitals,
// so a script's word goes through here first.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// ---------------------------------------------------------------- parser

struct ControlForm {
    // Matched exactly against a word from upper, so it must be in capitals.
    const char* keyword;
    const char* class_name;
    std::uint32_t style;  // besides WS_CHILD | WS_VISIBLE
    // True when a text and a comma stand before the id; otherwise the statement starts with the
    // id.
    bool has_text;
};

// Short forms of CONTROL: the keyword supplies the class and default style that CONTROL spells
// out. PUSHBUTTON gives class BUTTON with WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP.
const ControlForm kControlForms[] = {
    {"LTEXT", "STATIC", SS_LEFT | WS_GROUP, true},
    {"RTEXT", "STATIC", SS_RIGHT | WS_GROUP, true},
    {"CTEXT", "STATIC", SS_CENTER | WS_GROUP, true},
    {"ICON", "STATIC", SS_ICON, true},
    {"PUSHBUTTON", "BUTTON", BS_PUSHBUTTON | WS_TABSTOP, true},
    {"DEFPUSHBUTTON", "BUTTON", BS_DEFPUSHBUTTON | WS_TABSTOP, true},
    {"PUSHBOX", "BUTTON", 0x000Au | WS_TABSTOP, true},
    {"CHECKBOX", "BUTTON", BS_CHECKBOX | WS_TABSTOP, true},
    {"AUTOCHECKBOX", "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, true},
    {"RADIOBUTTON", "BUTTON", BS_RADIOBUTTON, true},
    {"AUTORADIOBUTTON", "BUTTON", BS_AUTORADIOBUTTON, true},
    {"STATE3", "BUTTON", BS_3STATE | WS_TABSTOP, true},
    {"AUTO3STATE", "BUTTON", BS_AUTO3STATE | WS_TABSTOP, true},
    {"GROUPBOX", "BUTTON", BS_GROUPBOX, true},
    {"EDITTEXT", "EDIT", ES_LEFT | WS_BORDER | WS_TABSTOP, false},
    {"LISTBOX", "LISTBOX", LBS_NOTIFY | WS_BORDER, false},
    {"COMBOBOX", "COMBOBOX", CBS_SIMPLE | WS_TABSTOP, false},
    {"SCROLLBAR", "SCROLLBAR", SBS_HORZ, false},
};

// Words that may stand between a resource's type and its body (load and
// memory options of the old resource compiler).
bool is_memory_option(const std::string& w) {
    // The comparison is exact, so w must already be in capitals.
    static const char* const kWords[] = {"DISCARDABLE", "MOVEABLE",   "FIXED",  "PURE",     "IMPURE",
                                         "PRELOAD",     "LOADONCALL", "SHARED", "NONSHARED"};
    for (const char* x : kWords)
        if (w == x) return true;
    return false;
}

// A parsing method that fails stores the fault in fail_ and returns false, which its callers,
// apart from define, pass straight up. One that succeeds leaves p_ on the first token it did not
// use. Results go directly into out_, which can be partly filled after a fault.
class Parser {
public:
    // tokens must end with an End token, on which peek and next rely.
    Parser(std::vector<Token> tokens, ResourceSet& out) : t_(std::move(tokens)), out_(out) {}

    bool run(Failure& fail) {
        while (!at(Token::kEnd)) {
            if (!statement()) {
                fail = fail_;
                return false;
            }
        }
        return true;
    }

private:
    // -- token access
    const Token& peek(std::size_t ahead = 0) const {
        std::size_t i = std::min(p_ + ahead, t_.size() - 1);
        return t_[i];
    }
    bool at(Token::Kind k) const { return peek().kind == k; }
    // Keywords match ignoring case, as the resource compiler's do.
    bool at_word(const char* w) const { return peek().kind == Token::kName && keyword(peek().text, w); }
    static bool keyword(const std::string& word, const char* w) { return equal_ignoring_case(word, w); }
    bool at_punct(char c) const { return peek().kind == Token::kPunct && peek().text[0] == c; }
    const Token& next() {
        // The End token is never passed, so a loop waiting for a closing word has to stop at kEnd
        // itself. The reference stays valid because t_ does not change after construction.
        const Token& t = t_[p_];
        if (p_ + 1 < t_.size()) ++p_;
        return t;
    }
    bool error(const std::string& message) {
        // Names the line of the next unread token; when the token at fault was already consumed,
        // error_at takes a line saved earlier.
        fail_ = {peek().line, message};
        return false;
    }
    bool error_at(int line, const std::string& message) {
        fail_ = {line, message};
        return false;
    }
    std::string describe(const Token& t) const {
        switch (t.kind) {
            case Token::kEnd:
                return "end of script";
            case Token::kString:
                // A long text is cut to its first 40 bytes in the message.
                return "text \"" + t.text.substr(0, 40) + "\"";
            case Token::kNumber:
                return std::to_string(t.number);
            default:
                return "'" + t.text + "'";
        }
    }
    bool expect_punct(char c) {
        if (at_punct(c)) {
            next();
            return true;
        }
        return error(std::string("expected '") + c + "' but found " + describe(peek()));
    }
    void optional_comma() {
        if (at_punct(',')) next();
    }
    bool at_begin() const { return at_word("BEGIN") || at_punct('{'); }
    bool at_end() const { return at_word("END") || at_punct('}'); }
    bool expect_begin(const std::string& what) {
        if (at_begin()) {
            next();
            return true;
        }
        return error("expected BEGIN after " + what + " but found " + describe(peek()));
    }

    // -- expressions: | and & lowest, then + -, then unary - ~ and ( )
    bool primary(std::int64_t& v, int depth) {
        if (depth > kMaxNesting) return error("expression nested too deeply");
        const Token& t = peek();
        if (t.kind == Token::kNumber) {
            v = next().number;
            return true;
        }
        if (t.kind == Token::kPunct && (t.text[0] == '-' || t.text[0] == '~' || t.text[0] == '+')) {
            char op = next().text[0];
            if (!primary(v, depth + 1)) return false;
            if (op == '-') v = clamp(-v);
            // The complement is taken in 32 bits, as styles need: ~1 gives 4294967294, not -2.
            if (op == '~') v = std::int64_t(~std::uint32_t(v));
            return true;
        }
        if (t.kind == Token::kPunct && t.text[0] == '(') {
            next();
            if (!expression(v, depth + 1)) return false;
            return expect_punct(')');
        }
        if (t.kind == Token::kName) {
            // Names from #define are looked up before the built-in style names, so a script's own
            // value wins.
            if (auto it = out_.defines.find(t.text); it != out_.defines.end()) {
                next();
                v = it->second;
                return true;
            }
            if (auto c = style_constant(t.text)) {
                next();
                v = *c;
                return true;
            }
            return error("unknown name '" + t.text + "'");
        }
        return error("expected a number but found " + describe(t));
    }
    bool additive(std::int64_t& v, int depth) {
        if (!primary(v, depth)) return false;
        // Works from left to right: 10 - 3 + 2 gives 7, then 9.
        while (at_punct('+') || at_punct('-')) {
            char op = next().text[0];
            std::int64_t r;
            if (!primary(r, depth)) return false;
            v = clamp(op == '+' ? v + r : v - r);
        }
        return true;
    }
    bool expression(std::int64_t& v, int depth = 0) {
        if (!additive(v, depth)) return false;
        while (at_punct('|') || at_punct('&')) {
            char op = next().text[0];
            std::int64_t r;
            if (!additive(r, depth)) return false;
            // | and & share one level and apply from left to right, so 1 | 2 & 2 is 3 & 2 = 2,
            // where C would give 3. The operator also makes the value unsigned: -1 | 0 is
            // 4294967295, while a plain -1 keeps its sign.
            std::uint32_t a = std::uint32_t(v), b = std::uint32_t(r);
            v = op == '|' ? (a | b) : (a & b);
        }
        return true;
    }
    // A style: terms joined by |, each term may be "NOT expr" (clears bits).
    bool style_expression(std::uint32_t& style) {
        // Changes the bits already in style, so the caller chooses the start: 0 for a dialog's
        // STYLE, the defaults for a control. From WS_CHILD | WS_VISIBLE, 0x50000000, the style NOT
        // 0x10000000 leaves 0x40000000. Terms apply in order, so a later NOT clears what an
        // earlier term set.
        while (true) {
            bool negate = false;
            if (at_word("NOT")) {
                next();
                negate = true;
            }
            std::int64_t v;
            // additive stops before '|', which this loop must see; expression would read on past
            // it and take a following NOT for an unknown name.
            if (!additive(v, 0)) return false;
            if (negate)
                style &= ~std::uint32_t(v);
            else
                style |= std::uint32_t(v);
            if (!at_punct('|')) return true;
            next();
        }
    }
    bool int_in_range(int& out, std::int64_t lo, std::int64_t hi, const char* what) {
        // Saved before the expression is read, because afterwards peek is the next token, perhaps
        // on a later line.
        int line = peek().line;
        std::int64_t v;
        if (!expression(v)) return false;
        if (v < lo || v > hi) return error_at(line, std::string(what) + " " + std::to_string(v) + " out of range");
        out = int(v);
        return true;
    }
    bool coordinates(int& x, int& y, int& cx, int& cy) {
        // && reads the four values in this order and stops at the first fault. The limits are
        // those of a signed 16-bit number.
        return int_in_range(x, -32768, 32767, "x") && expect_punct(',') && int_in_range(y, -32768, 32767, "y") &&
               expect_punct(',') && int_in_range(cx, -32768, 32767, "width") && expect_punct(',') &&
               int_in_range(cy, -32768, 32767, "height");
    }
    bool text(std::string& s, const char* what) {
        if (!at(Token::kString)) return error(std::string("expected ") + what + " text but found " + describe(peek()));
        s = next().text;
        // Line breaks do not matter here: "ab" and "cd" on two lines give abcd.
        while (at(Token::kString))
            s += next().text;  // adjacent texts join
        return true;
    }

    // -- statements
    bool statement() {
        const Token& t = peek();
        if (t.kind == Token::kDefine) return define();
        // STRINGTABLE and LANGUAGE have no id in front, so they are tested before resource_id,
        // which would take them for a resource's name.
        if (t.kind == Token::kName && keyword(t.text, "STRINGTABLE")) return stringtable();
        if (t.kind == Token::kName && keyword(t.text, "LANGUAGE")) return skip_language();
        // id TYPE ...
        int line = t.line;
        ResId id;
        if (!resource_id(id)) return false;
        if (!at(Token::kName))
            return error("expected a resource type after " + id.to_string() + " but found " + describe(peek()));
        std::string type = upper(next().text);
        if (type == "DIALOG" || type == "DIALOGEX") return dialog(id, type == "DIALOGEX", line);
        if (type == "MENU" || type == "MENUEX") return menu(id, line);
        return skip_resource(type, line);
    }

    bool define() {
        // The body is evaluated once, when the define is met. With A defined as 5 and B as A + 1,
        // B is stored as 6 and stays 6 when A is redefined later.
        const Token d = next();
        std::vector<Token> body = d.body;
        out_.defines.erase(d.text);     // a redefinition replaces, #undef removes
        if (body.empty()) return true;  // a flag without value
        Token end;
        end.line = d.line;
        // The sub-parser's list needs an End token of its own. The test for it below also refuses
        // leftovers: a body of 10 20 gives no value, not 10.
        body.push_back(end);
        // evaluate the body with a parser over its own tokens and the
        // names defined so far
        Parser sub(std::move(body), out_);
        std::int64_t v;
        // A fault stays in the sub-parser and define returns true either way, so the loops below
        // call it without checking.
        if (sub.expression(v) && sub.at(Token::kEnd)) out_.defines[d.text] = v;
        // a define that is no number (a text, a type) is not ours: it has no value
        return true;
    }

    bool skip_language() {
        // Consumes LANGUAGE itself, then reads two values and drops them.
        next();
        std::int64_t v;
        if (!expression(v)) return false;
        if (!expect_punct(',')) return false;
        return expression(v);
    }

    bool resource_id(ResId& id) {
        const Token& t = peek();
        // A name stands for itself unless it has a value: with #define IDD_MAIN 101 before it,
        // IDD_MAIN is the id 101, otherwise a resource of that name.
        if (t.kind == Token::kName && !out_.defines.count(t.text) && !style_constant(t.text)) {
            id = ResId(std::string_view(next().text));
            return true;
        }
        if (t.kind == Token::kString) {
            id = ResId(std::string_view(next().text));
            // An id made from a text may come out as a number, so both the number 0 and the empty
            // name are refused.
            if (id.is_number() ? id.number() == 0 : id.name().empty()) return error_at(t.line, "empty resource name");
            return true;
        }
        int n;
        if (!int_in_range(n, 1, 65535, "resource id")) return false;
        id = ResId(n);
        return true;
    }

    // Options between a resource type and its body or BEGIN.
    bool resource_options() {
        // Options may repeat and come in whatever order; values are read to get past them and
        // dropped. The first token that is no option is left for the caller.
        while (true) {
            if (at(Token::kName) && is_memory_option(upper(peek().text))) {
                next();
            } else if (at_word("LANGUAGE")) {
                if (!skip_language()) return false;
            } else if (at_word("CHARACTERISTICS") || at_word("VERSION")) {
                next();
                std::int64_t v;
                if (!expression(v)) return false;
            } else {
                return true;
            }
        }
    }

    bool stringtable() {
        next();
        if (!resource_options() || !expect_begin("STRINGTABLE")) return false;
        while (!at_end()) {
            // The lexer puts a Define token wherever a #define, #undef or header stood, so a body
            // has to accept them between its entries.
            if (at(Token::kDefine)) {
                define();
                continue;
            }
            // int_in_range would fail here too, but it would complain about a number, not the
            // missing END.
            if (at(Token::kEnd)) return error("STRINGTABLE without END");
            int line = peek().line;
            int id;
            // Unlike a resource id, a string id may be 0. The upper limit lets the cast to 16 bits
            // keep the number.
            if (!int_in_range(id, 0, 65535, "string id")) return false;
            optional_comma();
            std::string s;
            if (!text(s, "string")) return false;
            // emplace leaves an existing entry alone and says so in second. The map serves the
            // whole script, so a repeat in another STRINGTABLE is found too.
            if (!out_.strings.emplace(std::uint16_t(id), std::move(s)).second)
                return error_at(line, "string " + std::to_string(id) + " defined twice");
        }
        next();
        return true;
    }

    bool dialog(const ResId& id, bool ex, int line) {
        if (out_.dialog(id)) return error_at(line, "dialog " + id.to_string() + " defined twice");
        DialogTemplate d;
        d.id = id;
        // Applies to a dialog without STYLE; that statement starts again from 0.
        d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        if (!resource_options() || !coordinates(d.x, d.y, d.cx, d.cy)) return false;
        if (ex && at_punct(',')) {  // help id
            next();
            std::int64_t v;
            if (!expression(v)) return false;
        }
        bool has_caption = false;
        // These statements may come in whatever order, and a repeated one replaces the earlier.
        while (!at_begin()) {
            if (at(Token::kDefine)) {
                define();
                continue;
            }
            if (!at(Token::kName))
                return error("expected BEGIN after DIALOG " + id.to_string() + " but found " + describe(peek()));
            std::string w = upper(next().text);
            if (w == "STYLE") {
                d.style = 0;
                if (!style_expression(d.style)) return false;
            } else if (w == "EXSTYLE") {
                d.ex_style = 0;
                if (!style_expression(d.ex_style)) return false;
            } else if (w == "CAPTION") {
                if (!text(d.caption, "caption")) return false;
                has_caption = true;
            } else if (w == "CLASS") {
                if (at(Token::kName))
                    d.class_name = next().text;
                else if (!text(d.class_name, "class"))
                    return false;
            } else if (w == "FONT") {
                if (!int_in_range(d.font_size, 1, 1000, "font size") || !expect_punct(',') ||
                    !text(d.font_face, "font"))
                    return false;
                while (ex && at_punct(',')) {  // weight, italic, character set
                    next();
                    std::int64_t v;
                    if (!expression(v)) return false;
                }
            } else if (w == "MENU") {
                if (at(Token::kName) || at(Token::kString))
                    d.menu = next().text;
                else {
                    std::int64_t v;
                    if (!expression(v)) return false;
                    // Kept as decimal text, so that one field holds either a name or an id.
                    d.menu = std::to_string(v);
                }
            } else if (w == "LANGUAGE") {
                // skip_language consumes the keyword itself, so the word read above is put back.
                // It was a name and not the End token, so next did advance p_.
                --p_;
                if (!skip_language()) return false;
            } else if (w == "CHARACTERISTICS" || w == "VERSION") {
                std::int64_t v;
                if (!expression(v)) return false;
            } else {
                return error_at(t_[p_ - 1].line, "unknown dialog statement '" + w + "'");
            }
        }
        // Both bits are added after the loop, because a STYLE that follows CAPTION or FONT resets
        // the style and would wipe them.
        if (has_caption) d.style |= WS_CAPTION;
        if (d.font_size) d.style |= DS_SETFONT;
        next();  // BEGIN
        while (!at_end()) {
            if (at(Token::kDefine)) {
                define();
                continue;
            }
            if (at(Token::kEnd)) return error("DIALOG " + id.to_string() + " without END");
            ControlTemplate c;
            if (!control(c, ex)) return false;
            d.controls.push_back(std::move(c));
        }
        next();
        // Stored once its END was read, so out_ holds no half-read dialog.
        out_.dialogs.push_back(std::move(d));
        return true;
    }

    bool control_text(ControlTemplate& c) {
        if (at(Token::kString)) return text(c.text, "control");
        std::int64_t v;  // an icon or bitmap id
        if (!expression(v)) return false;
        // An icon id of 101 becomes the text 101, so text holds a caption or an id.
        c.text = std::to_string(v);
        return true;
    }

    bool control(ControlTemplate& c, bool ex) {
        if (!at(Token::kName)) return error("expected a control but found " + describe(peek()));
        int line = peek().line;
        std::string w = upper(next().text);
        // The base for both forms below; a style in the script adds to it, and NOT takes bits
        // away.
        c.style = WS_CHILD | WS_VISIBLE;
        if (w == "CONTROL") {
            // The parts come as text, id, class, style, position and size. The id range covers
            // signed and unsigned 16-bit spellings, so -1 and 65535 both pass and are stored as
            // written.
            if (!control_text(c) || !expect_punct(',') || !int_in_range(c.id, -32768, 65535, "control id") ||
                !expect_punct(','))
                return false;
            if (at(Token::kName))
                c.class_name = next().text;
            else if (!text(c.class_name, "class"))
                return false;
            if (!expect_punct(',') || !style_expression(c.style) || !expect_punct(',') ||
                !coordinates(c.x, c.y, c.cx, c.cy))
                return false;
        } else {
            const ControlForm* form = nullptr;
            for (const ControlForm& f : kControlForms)
                if (w == f.keyword) form = &f;
            if (!form) return error_at(line, "unknown control '" + w + "'");
            c.class_name = form->class_name;
            c.style |= form->style;
            if (form->has_text) {
                if (!control_text(c) || !expect_punct(',')) return false;
            }
            if (!int_in_range(c.id, -32768, 65535, "control id") || !expect_punct(',')) return false;
            if (w == "ICON") {  // ICON text, id, x, y [, cx, cy [, style]]
                if (!int_in_range(c.x, -32768, 32767, "x") || !expect_punct(',') ||
                    !int_in_range(c.y, -32768, 32767, "y"))
                    return false;
                // Without a size, cx and cy keep the values they start with. The first comma after
                // y announces the width, so a style cannot be given without a size.
                if (at_punct(',')) {
                    next();
                    if (!int_in_range(c.cx, -32768, 32767, "width") || !expect_punct(',') ||
                        !int_in_range(c.cy, -32768, 32767, "height"))
                        return false;
                }
            } else if (!coordinates(c.x, c.y, c.cx, c.cy)) {
                return false;
            }
            // In the keyword forms the first comma after the size brings a style and the second an
            // extended style. CONTROL has read its style by now, so there the first comma brings
            // the extended style.
            if (at_punct(',')) {
                next();
                if (!style_expression(c.style)) return false;
            }
        }
        if (at_punct(',')) {
            next();
            if (!style_expression(c.ex_style)) return false;
        }
        // In a plain DIALOG a further comma is left unread, and the next call of control reports
        // it.
        if (ex && at_punct(',')) {  // help id
            next();
            std::int64_t v;
            if (!expression(v)) return false;
        }
        return true;
    }

    bool menu(const ResId& id, int line) {
        if (out_.menu(id)) return error_at(line, "menu " + id.to_string() + " defined twice");
        MenuTemplate m;
        m.id = id;
        if (!resource_options() || !expect_begin("MENU " + id.to_string())) return false;
        if (!menu_items(m.items, 1)) return false;
        out_.menus.push_back(std::move(m));
        return true;
    }

    // Items up to and including END.
    bool menu_items(std::vector<MenuItem>& items, int depth) {
        // The menu's own items have depth 1 and those in a popup one more than the popup, so 32
        // levels pass and the 33rd is refused.
        if (depth > kMaxNesting) return error("menu nested too deeply");
        while (!at_end()) {
            if (at(Token::kDefine)) {
                define();
                continue;
            }
            if (at(Token::kEnd)) return error("MENU without END");
            if (!at(Token::kName)) return error("expected MENUITEM or POPUP but found " + describe(peek()));
            std::string w = upper(next().text);
            MenuItem item;
            if (w == "MENUITEM") {
                if (at_word("SEPARATOR")) {
                    next();
                    // A separator takes no text, id or options; the flag alone marks it.
                    item.flags = MF_SEPARATOR;
                } else {
                    if (!text(item.text, "menu item") || !expect_punct(',') ||
                        !int_in_range(item.id, 0, 65535, "command id") || !menu_options(item))
                        return false;
                }
            } else if (w == "POPUP") {
                if (!text(item.text, "popup") || !menu_options(item)) return false;
                // Uses |= because menu_options has already put the options into flags.
                item.flags |= MF_POPUP;
                if (!expect_begin("POPUP \"" + item.text + "\"")) return false;
                // The inner call consumes this popup's END, so the loop goes on with the item
                // after it.
                if (!menu_items(item.items, depth + 1)) return false;
            } else {
                return error_at(t_[p_ - 1].line, "unknown menu statement '" + w + "'");
            }
            items.push_back(std::move(item));
        }
        next();
        return true;
    }

    bool menu_options(MenuItem& item) {
        while (true) {
            // Commas count for nothing here, so GRAYED, HELP and GRAYED HELP mean the same.
            if (at_punct(',')) {
                next();
                continue;
            }
            if (!at(Token::kName)) return true;
            // The word is looked at without being consumed, since it may be the next MENUITEM,
            // POPUP or END.
            const std::string w = upper(peek().text);
            std::uint32_t f = w == "CHECKED"        ? MF_CHECKED
                              : w == "GRAYED"       ? MF_GRAYED
                              : w == "INACTIVE"     ? MF_DISABLED
                              : w == "MENUBREAK"    ? MF_MENUBREAK
                              : w == "MENUBARBREAK" ? MF_MENUBARBREAK
                              : w == "HELP"         ? MF_HELP
                                                    : 0;
            if (!f) return true;  // the next statement
            item.flags |= f;
            next();
        }
    }

    // A resource of a kind this system does not use: options and the file
    // name on its line, then a BEGIN ... END block when one follows.
    bool skip_resource(const std::string& type, int line) {
        // The statements before the BEGIN of a VERSIONINFO may spread over several lines, so a
        // line break does not end them as it does for the other types.
        if (type == "VERSIONINFO") {
            while (!at_begin()) {
                if (at(Token::kEnd)) return error_at(line, "VERSIONINFO without BEGIN");
                next();
            }
        } else {
            // Passes the rest of the line, such as the file name in 1 ICON "app.ico". A BEGIN on
            // this line or first on a later one leads into the block below; otherwise the resource
            // is done.
            while (!at(Token::kEnd) && peek().line == line && !at_begin())
                next();
            if (!at_begin()) return true;
        }
        // A counter takes the place of recursion, so nested blocks cost no stack. The first round
        // stands on the BEGIN: BEGIN BEGIN END END counts 1, 2, 1, 0.
        int depth = 0;
        do {
            if (at(Token::kEnd)) return error_at(line, type + " without END");
            if (at_begin())
                ++depth;
            else if (at_end())
                --depth;
            next();
        } while (depth > 0);
        return true;
    }

    std::vector<Token> t_;
    // Index of the next unread token, at most that of the End token.
    std::size_t p_ = 0;
    // Shared with the sub-parser in define, which looks up earlier names in it.
    ResourceSet& out_;
    Failure fail_{0, {}};
};

}  // namespace

bool parse_resource_script(std::string_view text, ResourceSet& out, ParseError& error,
                           const IncludeReader& include_reader) {
    // An empty reader becomes a null pointer, which makes the lexer drop quoted #include lines.
    const IncludeReader* include = include_reader ? &include_reader : nullptr;
    out = ResourceSet{};
    Failure fail{0, {}};
    text = detail::without_byte_order_mark(text);
    std::optional<std::vector<Token>> tokens = detail::lex_resource_script(text, include, fail);
    bool ok = false;
    // The whole text is lexed first, so a lexical fault is reported ahead of a syntax fault on an
    // earlier line.
    if (tokens) {
        Parser parser(std::move(*tokens), out);
        ok = parser.run(fail);
    }
    if (!ok) {
        // The parser writes straight into out, so a fault clears it: the caller gets the complete
        // set or an empty one.
        out = ResourceSet{};
        error.line = fail.line;
        error.message = "line " + std::to_string(fail.line) + ": " + fail.message;
    }
    return ok;
}

bool inline_resource_includes(std::string_view text, const IncludeReader& include, std::string& out,
                              ParseError& error) {
    text = detail::without_byte_order_mark(text);
    Failure fail{0, {}};
    std::vector<detail::IncludeSite> sites;
    // Run for the sites alone; the tokens are dropped. An #include <name>, or one in an untaken
    // branch, yields no site and stays in the text as written.
    if (!detail::lex_resource_script(text, include ? &include : nullptr, fail, &sites)) {
        error.line = fail.line;
        error.message = "line " + std::to_string(fail.line) + ": " + fail.message;
        return false;
    }
    std::string joined;
    std::size_t at = 0;
    for (const detail::IncludeSite& site : sites) {
        // Sites come in text order without overlap, so one forward copy is enough. In the lines A,
        // #include "h", B the directive spans bytes 2 to 14: A and its break are copied, then the
        // header between its two comments, then the rest from byte 14.
        joined.append(text.substr(at, site.begin - at));
        joined += "// ---- included here:\n";
        joined += site.text;
        // Without this break the closing comment would end up on the header's last line.
        if (!site.text.empty() && site.text.back() != '\n') joined += '\n';
        // Needs no line break, because site.end lies before the directive's own, which the next
        // append brings.
        joined += "// ---- end of the header";
        at = site.end;
    }
    joined.append(text.substr(at));
    // Written last, so out keeps its content after a fault.
    out = std::move(joined);
    return true;
}

IncludeReader headers_beside(const std::filesystem::path& script) {
    // The reader captures dir by value and so may outlive script. For a script given as a bare
    // file name dir is empty, and the path is the header's name alone.
    const std::filesystem::path dir = script.parent_path();
    return [dir](const std::string& name) -> std::optional<std::string> {
        std::filesystem::path file = find_existing_file(dir / name);
        if (file.empty()) return std::nullopt;
        std::error_code ec;
        // This overload reports through ec and does not throw; a file that cannot be examined
        // counts as unreadable, as a directory does.
        if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
        return detail::read_plain_file(file);
    };
}

}  // namespace win
