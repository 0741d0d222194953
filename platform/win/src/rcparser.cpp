// Resource-script parser.
//
// Two stages: the lexer turns the whole text into tokens (strings already
// unescaped, preprocessor lines turned into Define tokens or dropped), then
// a recursive-descent parser reads statements from the tokens. Each step of
// every parser loop consumes at least one token or stops with an error, and
// nesting (menus, parentheses, skipped blocks) is bounded, so any input ends
// in time linear in its size without deep recursion.
#include <tarvello/platform/win/resources.h>
#include <tarvello/platform/win/styles.h>

#include <tarvello/platform/win/windir.h>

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

constexpr int max_nesting = 32;

// Values stay within a few bits beyond 32, so that sums of sums (through
// #define chains) never overflow; every use checks its own range.
std::int64_t clamp(std::int64_t v) {
    constexpr std::int64_t limit = std::int64_t(1) << 40;
    return v > limit ? limit : (v < -limit ? -limit : v);
}

struct Token {
    enum Kind { End, Name, Number, String, Punct, Define, Other } kind = End;
    std::string text;            // Name: the word; String: the unescaped text; Punct/Other: the character
    std::int64_t number = 0;     // Number
    int line = 0;
    std::vector<Token> body;     // Define: the tokens after the defined name
};

struct Failure {
    int line;
    std::string message;
};

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// ---------------------------------------------------------------- lexer

class Lexer {
public:
    explicit Lexer(std::string_view text) : s_(text) {}

    // All tokens of the text, ending with an End token; nullopt and the
    // failure on a lexical fault.
    std::optional<std::vector<Token>> run(Failure& fail) {
        std::vector<Token> out;
        while (true) {
            if (!skip_space_and_comments(true, fail)) return std::nullopt;
            if (pos_ >= s_.size()) break;
            if (s_[pos_] == '#' && at_line_start_) {
                if (!directive(out, fail)) return std::nullopt;
                continue;
            }
            if (!active()) {  // a line of a branch not taken
                drop_line();
                continue;
            }
            Token t;
            if (!token(t, fail)) return std::nullopt;
            out.push_back(std::move(t));
        }
        if (!conds_.empty()) {
            fail = {conds_.back().line, "#if without #endif"};
            return std::nullopt;
        }
        Token end;
        end.line = line_;
        out.push_back(end);
        return out;
    }

private:
    // Skips blanks, line breaks (unless multiline is false) and comments.
    bool skip_space_and_comments(bool multiline, Failure& fail) {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                if (!multiline) return true;
                ++line_;
                ++pos_;
                at_line_start_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
                ++pos_;
            } else if (c == '\\' && pos_ + 1 < s_.size() && !multiline &&
                       (s_[pos_ + 1] == '\n' || (s_[pos_ + 1] == '\r' && pos_ + 2 < s_.size() && s_[pos_ + 2] == '\n'))) {
                // line continuation inside a directive
                pos_ += s_[pos_ + 1] == '\n' ? 2 : 3;
                ++line_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                int start = line_;
                pos_ += 2;
                while (pos_ + 1 < s_.size() && !(s_[pos_] == '*' && s_[pos_ + 1] == '/')) {
                    if (s_[pos_] == '\n') {
                        if (!multiline) {
                            fail = {start, "comment not closed on the line of its directive"};
                            return false;
                        }
                        ++line_;
                    }
                    ++pos_;
                }
                if (pos_ + 1 >= s_.size()) {
                    fail = {start, "comment not closed"};
                    return false;
                }
                pos_ += 2;
            } else {
                return true;
            }
        }
        return true;
    }

    bool token(Token& t, Failure& fail) {
        at_line_start_ = false;
        t.line = line_;
        char c = s_[pos_];
        if (c == '"' || (c == 'L' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '"')) {
            if (c == 'L') ++pos_;
            return string(t, fail);
        }
        if (is_digit(c)) return number(t, fail);
        if (is_name_start(c)) {
            std::size_t b = pos_;
            while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
            t.kind = Token::Name;
            t.text = std::string(s_.substr(b, pos_ - b));
            return true;
        }
        t.kind = std::string_view(",|()+-~{}&*/").find(c) != std::string_view::npos ? Token::Punct : Token::Other;
        t.text = std::string(1, c);
        ++pos_;
        return true;
    }

    bool number(Token& t, Failure& fail) {
        std::uint64_t v = 0;
        bool hex = s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X');
        if (hex) {
            pos_ += 2;
            std::size_t b = pos_;
            while (pos_ < s_.size() && hex_value(s_[pos_]) >= 0) {
                v = v * 16 + std::uint64_t(hex_value(s_[pos_++]));
                if (v > 0xFFFFFFFFull) return too_large(fail);
            }
            if (pos_ == b) {
                fail = {line_, "hexadecimal number without digits"};
                return false;
            }
        } else {
            while (pos_ < s_.size() && is_digit(s_[pos_])) {
                v = v * 10 + std::uint64_t(s_[pos_++] - '0');
                if (v > 0xFFFFFFFFull) return too_large(fail);
            }
        }
        while (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l' || s_[pos_] == 'U' || s_[pos_] == 'u')) ++pos_;
        if (pos_ < s_.size() && is_name_char(s_[pos_])) {
            fail = {line_, "malformed number"};
            return false;
        }
        t.kind = Token::Number;
        t.number = std::int64_t(v);
        return true;
    }

    bool too_large(Failure& fail) {
        fail = {line_, "number too large"};
        return false;
    }

    bool string(Token& t, Failure& fail) {
        t.kind = Token::String;
        int start = line_;
        ++pos_;  // opening quote
        while (true) {
            if (pos_ >= s_.size() || s_[pos_] == '\n') {
                fail = {start, "text not closed on its line"};
                return false;
            }
            char c = s_[pos_++];
            if (c == '"') {
                if (pos_ < s_.size() && s_[pos_] == '"') {  // "" is a quote
                    t.text.push_back('"');
                    ++pos_;
                    continue;
                }
                return true;
            }
            if (c != '\\' || pos_ >= s_.size()) {
                t.text.push_back(c);
                continue;
            }
            char e = s_[pos_++];
            switch (e) {
                case 'n': t.text.push_back('\n'); break;
                case 't': t.text.push_back('\t'); break;
                case 'r': t.text.push_back('\r'); break;
                case 'a': t.text.push_back('\a'); break;
                case '\\': t.text.push_back('\\'); break;
                case '"': t.text.push_back('"'); break;
                case 'x': case 'X': {
                    int v = 0, n = 0;
                    while (n < 2 && pos_ < s_.size() && hex_value(s_[pos_]) >= 0) v = v * 16 + hex_value(s_[pos_++]), ++n;
                    if (n == 0) {
                        fail = {line_, "\\x without hexadecimal digits"};
                        return false;
                    }
                    t.text.push_back(char(v));
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        int v = e - '0', n = 1;
                        while (n < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7')
                            v = v * 8 + (s_[pos_++] - '0'), ++n;
                        t.text.push_back(char(v & 0xFF));
                    } else if (e == '\n') {
                        fail = {start, "text not closed on its line"};
                        return false;
                    } else {  // unknown escape: kept as written
                        t.text.push_back('\\');
                        t.text.push_back(e);
                    }
            }
        }
    }

    // A line starting with '#'. #define NAME tokens... becomes a Define
    // token; #if, #ifdef, #ifndef, #elif, #else and #endif choose the lines
    // that count; other directives (#include, #pragma, #undef of an unknown
    // name, ...) are dropped.
    bool directive(std::vector<Token>& out, Failure& fail) {
        int start = line_;
        ++pos_;
        if (!skip_space_and_comments(false, fail)) return false;
        std::size_t b = pos_;
        while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
        std::string word(s_.substr(b, pos_ - b));

        if (word == "if" || word == "ifdef" || word == "ifndef") {
            bool value = false;
            if (active()) {
                std::vector<Token> rest;
                if (!rest_of_line(rest, fail)) return false;
                if (word == "if") {
                    if (!condition(rest, value)) {
                        fail = {start, "#if condition not understood"};
                        return false;
                    }
                } else {
                    if (rest.empty() || rest[0].kind != Token::Name) {
                        fail = {start, "#" + word + " without a name"};
                        return false;
                    }
                    value = defined_.count(rest[0].text) != 0;
                    if (word == "ifndef") value = !value;
                }
            } else {
                drop_line();
            }
            conds_.push_back({active(), value, value, start});
            return true;
        }
        if (word == "elif" || word == "else" || word == "endif") {
            if (conds_.empty()) {
                fail = {start, "#" + word + " without #if"};
                return false;
            }
            Cond& c = conds_.back();
            if (word == "endif") {
                conds_.pop_back();
                drop_line();
            } else if (word == "else") {
                c.taking = c.parent_active && !c.taken;
                c.taken = true;
                drop_line();
            } else {
                std::vector<Token> rest;
                if (!rest_of_line(rest, fail)) return false;
                bool value = false;
                if (c.parent_active && !c.taken && !condition(rest, value)) {
                    fail = {start, "#elif condition not understood"};
                    return false;
                }
                c.taking = c.parent_active && !c.taken && value;
                c.taken = c.taken || c.taking;
            }
            return true;
        }
        if (!active() || (word != "define" && word != "undef")) {
            drop_line();
            return true;
        }

        if (!skip_space_and_comments(false, fail)) return false;
        if (pos_ >= s_.size() || !is_name_start(s_[pos_])) {
            fail = {start, "#" + word + " without a name"};
            return false;
        }
        b = pos_;
        while (pos_ < s_.size() && is_name_char(s_[pos_])) ++pos_;
        std::string name(s_.substr(b, pos_ - b));
        if (word == "undef") {
            defined_.erase(name);
            drop_line();
            values_.erase(name);
            Token u;  // a Define without body takes the name's value away
            u.kind = Token::Define;
            u.line = start;
            u.text = name;
            out.push_back(std::move(u));
            return true;
        }
        defined_.insert(name);
        if (pos_ < s_.size() && s_[pos_] == '(') {  // a macro with arguments: not ours, dropped
            drop_line();
            return true;
        }
        Token d;
        d.kind = Token::Define;
        d.line = start;
        d.text = std::move(name);
        if (!rest_of_line(d.body, fail)) return false;
        if (d.body.size() == 1 && d.body[0].kind == Token::Number)
            values_[d.text] = d.body[0].number;
        else
            values_.erase(d.text);
        out.push_back(std::move(d));
        return true;
    }

    // The tokens up to the end of the directive's line.
    bool rest_of_line(std::vector<Token>& out, Failure& fail) {
        while (true) {
            if (!skip_space_and_comments(false, fail)) return false;
            if (pos_ >= s_.size() || s_[pos_] == '\n') return true;
            Token t;
            if (!token(t, fail)) return false;
            out.push_back(std::move(t));
        }
    }

    // Drops the rest of a line, with its continuations.
    void drop_line() {
        while (pos_ < s_.size() && s_[pos_] != '\n') {
            if (s_[pos_] == '\\' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') {
                ++line_;
                ++pos_;
            }
            ++pos_;
        }
    }

    // An #if condition: terms joined by || and &&, each term [!] a number,
    // a name (its value when it was defined as a number, else 0), or
    // defined NAME / defined(NAME).
    bool condition(const std::vector<Token>& t, bool& value) const {
        std::size_t i = 0;
        bool any = false, all = true;
        while (true) {
            bool negate = false;
            while (i < t.size() && t[i].text == "!") negate = !negate, ++i;
            if (i >= t.size()) return false;
            bool term;
            if (t[i].kind == Token::Number) {
                term = t[i++].number != 0;
            } else if (t[i].kind == Token::Name && t[i].text == "defined") {
                ++i;
                bool paren = i < t.size() && t[i].text == "(";
                if (paren) ++i;
                if (i >= t.size() || t[i].kind != Token::Name) return false;
                term = defined_.count(t[i++].text) != 0;
                if (paren) {
                    if (i >= t.size() || t[i].text != ")") return false;
                    ++i;
                }
            } else if (t[i].kind == Token::Name) {
                auto it = values_.find(t[i++].text);
                term = it != values_.end() && it->second != 0;
            } else {
                return false;
            }
            all = all && (term != negate);
            if (i >= t.size()) {
                value = any || all;
                return true;
            }
            if (i + 1 < t.size() && t[i].text == "&" && t[i + 1].text == "&") {
                i += 2;
            } else if (i + 1 < t.size() && t[i].text == "|" && t[i + 1].text == "|") {
                any = any || all;
                all = true;
                i += 2;
            } else {
                return false;
            }
        }
    }

    bool active() const { return conds_.empty() || (conds_.back().parent_active && conds_.back().taking); }

    struct Cond {
        bool parent_active;  // the lines around the #if count
        bool taking;         // the lines of the current branch count
        bool taken;          // some branch was taken already
        int line;            // of the #if
    };
    std::vector<Cond> conds_;
    std::set<std::string> defined_;                // names defined so far (for #ifdef)
    std::map<std::string, std::int64_t> values_;  // of those defined as one number (for #if)

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    bool at_line_start_ = true;
};

// ---------------------------------------------------------------- parser

struct ControlForm {
    const char* keyword;
    const char* class_name;
    std::uint32_t style;  // besides WS_CHILD | WS_VISIBLE
    bool has_text;
};

const ControlForm control_forms[] = {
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
    static const char* const words[] = {"DISCARDABLE", "MOVEABLE", "FIXED", "PURE", "IMPURE",
                                        "PRELOAD", "LOADONCALL", "SHARED", "NONSHARED"};
    for (const char* x : words)
        if (w == x) return true;
    return false;
}

class Parser {
public:
    Parser(std::vector<Token> tokens, ResourceSet& out) : t_(std::move(tokens)), out_(out) {}

    bool run(Failure& fail) {
        while (!at(Token::End)) {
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
    bool at_word(const char* w) const { return peek().kind == Token::Name && keyword(peek().text, w); }
    static bool keyword(const std::string& word, const char* w) { return equal_ignoring_case(word, w); }
    bool at_punct(char c) const { return peek().kind == Token::Punct && peek().text[0] == c; }
    const Token& next() {
        const Token& t = t_[p_];
        if (p_ + 1 < t_.size()) ++p_;
        return t;
    }
    bool error(const std::string& message) {
        fail_ = {peek().line, message};
        return false;
    }
    bool error_at(int line, const std::string& message) {
        fail_ = {line, message};
        return false;
    }
    std::string describe(const Token& t) const {
        switch (t.kind) {
            case Token::End: return "end of script";
            case Token::String: return "text \"" + t.text.substr(0, 40) + "\"";
            case Token::Number: return std::to_string(t.number);
            default: return "'" + t.text + "'";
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
        if (depth > max_nesting) return error("expression nested too deeply");
        const Token& t = peek();
        if (t.kind == Token::Number) {
            v = next().number;
            return true;
        }
        if (t.kind == Token::Punct && (t.text[0] == '-' || t.text[0] == '~' || t.text[0] == '+')) {
            char op = next().text[0];
            if (!primary(v, depth + 1)) return false;
            if (op == '-') v = clamp(-v);
            if (op == '~') v = std::int64_t(~std::uint32_t(v));
            return true;
        }
        if (t.kind == Token::Punct && t.text[0] == '(') {
            next();
            if (!expression(v, depth + 1)) return false;
            return expect_punct(')');
        }
        if (t.kind == Token::Name) {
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
            std::uint32_t a = std::uint32_t(v), b = std::uint32_t(r);
            v = op == '|' ? (a | b) : (a & b);
        }
        return true;
    }
    // A style: terms joined by |, each term may be "NOT expr" (clears bits).
    bool style_expression(std::uint32_t& style) {
        while (true) {
            bool negate = false;
            if (at_word("NOT")) {
                next();
                negate = true;
            }
            std::int64_t v;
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
        int line = peek().line;
        std::int64_t v;
        if (!expression(v)) return false;
        if (v < lo || v > hi)
            return error_at(line, std::string(what) + " " + std::to_string(v) + " out of range");
        out = int(v);
        return true;
    }
    bool coordinates(int& x, int& y, int& cx, int& cy) {
        return int_in_range(x, -32768, 32767, "x") && expect_punct(',') && int_in_range(y, -32768, 32767, "y") &&
               expect_punct(',') && int_in_range(cx, -32768, 32767, "width") && expect_punct(',') &&
               int_in_range(cy, -32768, 32767, "height");
    }
    bool text(std::string& s, const char* what) {
        if (!at(Token::String)) return error(std::string("expected ") + what + " text but found " + describe(peek()));
        s = next().text;
        while (at(Token::String)) s += next().text;  // adjacent texts join
        return true;
    }

    // -- statements
    bool statement() {
        const Token& t = peek();
        if (t.kind == Token::Define) return define();
        if (t.kind == Token::Name && keyword(t.text, "STRINGTABLE")) return stringtable();
        if (t.kind == Token::Name && keyword(t.text, "LANGUAGE")) return skip_language();
        // id TYPE ...
        int line = t.line;
        ResId id;
        if (!resource_id(id)) return false;
        if (!at(Token::Name)) return error("expected a resource type after " + id.to_string() + " but found " + describe(peek()));
        std::string type = upper(next().text);
        if (type == "DIALOG" || type == "DIALOGEX") return dialog(id, type == "DIALOGEX", line);
        if (type == "MENU" || type == "MENUEX") return menu(id, line);
        return skip_resource(type, line);
    }

    bool define() {
        const Token d = next();
        std::vector<Token> body = d.body;
        out_.defines.erase(d.text);  // a redefinition replaces, #undef removes
        if (body.empty()) return true;  // a flag without value
        Token end;
        end.line = d.line;
        body.push_back(end);
        // evaluate the body with a parser over its own tokens and the
        // names defined so far
        Parser sub(std::move(body), out_);
        std::int64_t v;
        if (sub.expression(v) && sub.at(Token::End)) out_.defines[d.text] = v;
        // a define that is no number (a text, a type) is not ours: it has no value
        return true;
    }

    bool skip_language() {
        next();
        std::int64_t v;
        if (!expression(v)) return false;
        if (!expect_punct(',')) return false;
        return expression(v);
    }

    bool resource_id(ResId& id) {
        const Token& t = peek();
        if (t.kind == Token::Name && !out_.defines.count(t.text) && !style_constant(t.text)) {
            id = ResId(std::string_view(next().text));
            return true;
        }
        if (t.kind == Token::String) {
            id = ResId(std::string_view(next().text));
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
        while (true) {
            if (at(Token::Name) && is_memory_option(upper(peek().text))) {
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
            if (at(Token::Define)) {
                define();
                continue;
            }
            if (at(Token::End)) return error("STRINGTABLE without END");
            int line = peek().line;
            int id;
            if (!int_in_range(id, 0, 65535, "string id")) return false;
            optional_comma();
            std::string s;
            if (!text(s, "string")) return false;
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
        d.style = WS_POPUP | WS_BORDER | WS_SYSMENU;
        if (!resource_options() || !coordinates(d.x, d.y, d.cx, d.cy)) return false;
        if (ex && at_punct(',')) {  // help id
            next();
            std::int64_t v;
            if (!expression(v)) return false;
        }
        bool has_caption = false;
        while (!at_begin()) {
            if (at(Token::Define)) {
                define();
                continue;
            }
            if (!at(Token::Name)) return error("expected BEGIN after DIALOG " + id.to_string() + " but found " + describe(peek()));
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
                if (at(Token::Name)) d.class_name = next().text;
                else if (!text(d.class_name, "class")) return false;
            } else if (w == "FONT") {
                if (!int_in_range(d.font_size, 1, 1000, "font size") || !expect_punct(',') || !text(d.font_face, "font"))
                    return false;
                while (ex && at_punct(',')) {  // weight, italic, character set
                    next();
                    std::int64_t v;
                    if (!expression(v)) return false;
                }
            } else if (w == "MENU") {
                if (at(Token::Name) || at(Token::String)) d.menu = next().text;
                else {
                    std::int64_t v;
                    if (!expression(v)) return false;
                    d.menu = std::to_string(v);
                }
            } else if (w == "LANGUAGE") {
                --p_;
                if (!skip_language()) return false;
            } else if (w == "CHARACTERISTICS" || w == "VERSION") {
                std::int64_t v;
                if (!expression(v)) return false;
            } else {
                return error_at(t_[p_ - 1].line, "unknown dialog statement '" + w + "'");
            }
        }
        if (has_caption) d.style |= WS_CAPTION;
        if (d.font_size) d.style |= DS_SETFONT;
        next();  // BEGIN
        while (!at_end()) {
            if (at(Token::Define)) {
                define();
                continue;
            }
            if (at(Token::End)) return error("DIALOG " + id.to_string() + " without END");
            ControlTemplate c;
            if (!control(c, ex)) return false;
            d.controls.push_back(std::move(c));
        }
        next();
        out_.dialogs.push_back(std::move(d));
        return true;
    }

    bool control_text(ControlTemplate& c) {
        if (at(Token::String)) return text(c.text, "control");
        std::int64_t v;  // an icon or bitmap id
        if (!expression(v)) return false;
        c.text = std::to_string(v);
        return true;
    }

    bool control(ControlTemplate& c, bool ex) {
        if (!at(Token::Name)) return error("expected a control but found " + describe(peek()));
        int line = peek().line;
        std::string w = upper(next().text);
        c.style = WS_CHILD | WS_VISIBLE;
        if (w == "CONTROL") {
            if (!control_text(c) || !expect_punct(',') || !int_in_range(c.id, -32768, 65535, "control id") ||
                !expect_punct(','))
                return false;
            if (at(Token::Name)) c.class_name = next().text;
            else if (!text(c.class_name, "class")) return false;
            if (!expect_punct(',') || !style_expression(c.style) || !expect_punct(',') ||
                !coordinates(c.x, c.y, c.cx, c.cy))
                return false;
        } else {
            const ControlForm* form = nullptr;
            for (const ControlForm& f : control_forms)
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
                if (at_punct(',')) {
                    next();
                    if (!int_in_range(c.cx, -32768, 32767, "width") || !expect_punct(',') ||
                        !int_in_range(c.cy, -32768, 32767, "height"))
                        return false;
                }
            } else if (!coordinates(c.x, c.y, c.cx, c.cy)) {
                return false;
            }
            if (at_punct(',')) {
                next();
                if (!style_expression(c.style)) return false;
            }
        }
        if (at_punct(',')) {
            next();
            if (!style_expression(c.ex_style)) return false;
        }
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
        if (depth > max_nesting) return error("menu nested too deeply");
        while (!at_end()) {
            if (at(Token::Define)) {
                define();
                continue;
            }
            if (at(Token::End)) return error("MENU without END");
            if (!at(Token::Name)) return error("expected MENUITEM or POPUP but found " + describe(peek()));
            std::string w = upper(next().text);
            MenuItem item;
            if (w == "MENUITEM") {
                if (at_word("SEPARATOR")) {
                    next();
                    item.flags = MF_SEPARATOR;
                } else {
                    if (!text(item.text, "menu item") || !expect_punct(',') ||
                        !int_in_range(item.id, 0, 65535, "command id") || !menu_options(item))
                        return false;
                }
            } else if (w == "POPUP") {
                if (!text(item.text, "popup") || !menu_options(item)) return false;
                item.flags |= MF_POPUP;
                if (!expect_begin("POPUP \"" + item.text + "\"")) return false;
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
            if (at_punct(',')) {
                next();
                continue;
            }
            if (!at(Token::Name)) return true;
            const std::string w = upper(peek().text);
            std::uint32_t f = w == "CHECKED" ? MF_CHECKED
                              : w == "GRAYED" ? MF_GRAYED
                              : w == "INACTIVE" ? MF_DISABLED
                              : w == "MENUBREAK" ? MF_MENUBREAK
                              : w == "MENUBARBREAK" ? MF_MENUBARBREAK
                              : w == "HELP" ? MF_HELP
                              : 0;
            if (!f) return true;  // the next statement
            item.flags |= f;
            next();
        }
    }

    // A resource of a kind this system does not use: options and the file
    // name on its line, then a BEGIN ... END block when one follows.
    bool skip_resource(const std::string& type, int line) {
        if (type == "VERSIONINFO") {
            while (!at_begin()) {
                if (at(Token::End)) return error_at(line, "VERSIONINFO without BEGIN");
                next();
            }
        } else {
            while (!at(Token::End) && peek().line == line && !at_begin()) next();
            if (!at_begin()) return true;
        }
        int depth = 0;
        do {
            if (at(Token::End)) return error_at(line, type + " without END");
            if (at_begin()) ++depth;
            else if (at_end()) --depth;
            next();
        } while (depth > 0);
        return true;
    }

    std::vector<Token> t_;
    std::size_t p_ = 0;
    ResourceSet& out_;
    Failure fail_{0, {}};
};

}  // namespace

bool parse_resource_script(std::string_view text, ResourceSet& out, ParseError& error) {
    out = ResourceSet{};
    Failure fail{0, {}};
    // A script saved by an editor that marks UTF-8 starts with a byte order
    // mark, which is no part of the script.
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
    std::optional<std::vector<Token>> tokens = Lexer(text).run(fail);
    bool ok = false;
    if (tokens) {
        Parser parser(std::move(*tokens), out);
        ok = parser.run(fail);
    }
    if (!ok) {
        out = ResourceSet{};
        error.line = fail.line;
        error.message = "line " + std::to_string(fail.line) + ": " + fail.message;
    }
    return ok;
}

}  // namespace win
