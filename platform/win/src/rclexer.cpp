// The lexer of resource scripts. Each step of its loop consumes at least
// one character or stops with an error, and conditions nest in a list, so
// any input ends in time linear in its size without deep recursion.
#include "rclexer.h"

#include <map>
#include <set>

namespace win::detail {

namespace {

// The classes are spelled out as ASCII ranges, so the locale has no say and bytes of 0x80 and
// above belong to no name.
bool is_name_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_name_char(char c) {
    return is_name_start(c) || (c >= '0' && c <= '9');
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
// Gives 0 to 15, or -1 for a character that is no hexadecimal digit, which the loops below use as
// their stop test. For 'b' it computes 'b' - 'a' + 10 = 11.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One pass over s_: run tells directives, untaken lines and tokens apart, and the helpers move
// pos_ and line_ forward together. The text, the reader and the site list are held by view or
// pointer and must outlive the lexer. An object serves one run, since nothing resets its position.
class Lexer {
public:
    Lexer(std::string_view text, const IncludeReader* include, std::vector<IncludeSite>* sites)
        : include_(include), sites_(sites), s_(text) {}

    // All tokens of the text, ending with an End token; nullopt and the
    // failure on a lexical fault.
    std::optional<std::vector<Token>> run(Failure& fail) {
        std::vector<Token> out;
        while (true) {
            if (!skip_space_and_comments(true, fail)) return std::nullopt;
            if (pos_ >= s_.size()) break;
            // Directives are looked for before active() is asked, because the #else or #endif that
            // ends an untaken branch stands inside that branch.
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
        // conds_ holds the #if lines still open; the innermost is reported, with the line where it
        // began.
        if (!conds_.empty()) {
            fail = {conds_.back().line, "#if without #endif"};
            return std::nullopt;
        }
        // The parser's token access relies on this closing token to stay inside the list. Its line
        // lets an error about the end of the script name one.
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
                // The break stays unread: rest_of_line stops at it, and the next call from run
                // counts it and sets at_line_start_.
                if (!multiline) return true;
                ++line_;
                ++pos_;
                at_line_start_ = true;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || c == '\0') {
                ++pos_;
            } else if (c == '\\' && pos_ + 1 < s_.size() && !multiline &&
                       (s_[pos_ + 1] == '\n' ||
                        (s_[pos_ + 1] == '\r' && pos_ + 2 < s_.size() && s_[pos_ + 2] == '\n'))) {
                // line continuation inside a directive
                pos_ += s_[pos_ + 1] == '\n' ? 2 : 3;
                // The directive goes on, but the line still counts, so that later faults name the
                // right one.
                ++line_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
                // Stops before the line break, which the first branch then counts or takes as the
                // end of the directive.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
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
                // The loop ends on the closing mark, which needs two characters, or with fewer
                // than two left; this test tells the cases apart.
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

    // Expects pos_ inside the text, past blanks and comments, and a fresh t, because string
    // appends to t.text.
    bool token(Token& t, Failure& fail) {
        // Until the next line break a '#' is now an ordinary token and starts no directive.
        at_line_start_ = false;
        t.line = line_;
        char c = s_[pos_];
        // An L directly before a quote is a prefix and is dropped; elsewhere it begins a name.
        if (c == '"' || (c == 'L' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '"')) {
            if (c == 'L') ++pos_;
            return string(t, fail);
        }
        if (is_digit(c)) return number(t, fail);
        if (is_name_start(c)) {
            std::size_t b = pos_;
            while (pos_ < s_.size() && is_name_char(s_[pos_]))
                ++pos_;
            t.kind = Token::kName;
            t.text = std::string(s_.substr(b, pos_ - b));
            return true;
        }
        // What is left becomes a token of one character, so the lexer moves on even over
        // characters it does not know and leaves refusing them to the parser. '!' comes out as
        // kOther and && as two '&' tokens, which is how condition matches them.
        t.kind = std::string_view(",|()+-~{}&*/").find(c) != std::string_view::npos ? Token::kPunct : Token::kOther;
        t.text = std::string(1, c);
        ++pos_;
        return true;
    }

    // Reads a number without its sign, as a minus is a token of its own. A leading 0 does not mean
    // octal: 010 is ten. Suffix letters are passed over, so 10UL gives 10.
    bool number(Token& t, Failure& fail) {
        std::uint64_t v = 0;
        bool hex = s_[pos_] == '0' && pos_ + 1 < s_.size() && (s_[pos_ + 1] == 'x' || s_[pos_ + 1] == 'X');
        if (hex) {
            pos_ += 2;
            std::size_t b = pos_;
            while (pos_ < s_.size() && hex_value(s_[pos_]) >= 0) {
                v = v * 16 + std::uint64_t(hex_value(s_[pos_++]));
                // Tested after each digit, when v is at most 0xFFFFFFFF * 16 + 15, so the 64-bit
                // value cannot wrap however long the number is. 0xFFFFFFFF passes and 0x100000000
                // is refused.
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
        while (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l' || s_[pos_] == 'U' || s_[pos_] == 'u'))
            ++pos_;
        // Without this test 12ab would split into the number 12 and the name ab.
        if (pos_ < s_.size() && is_name_char(s_[pos_])) {
            fail = {line_, "malformed number"};
            return false;
        }
        t.kind = Token::kNumber;
        t.number = std::int64_t(v);
        return true;
    }

    // Returns false so that number can report the fault and leave in one statement.
    bool too_large(Failure& fail) {
        fail = {line_, "number too large"};
        return false;
    }

    // Writes the unescaped bytes to t.text; bytes of 0x80 and above pass unchanged. A text cannot
    // cross a line break, so line_ needs no counting here.
    bool string(Token& t, Failure& fail) {
        t.kind = Token::kString;
        int start = line_;
        ++pos_;  // opening quote
        while (true) {
            if (pos_ >= s_.size() || s_[pos_] == '\n') {
                fail = {start, "text not closed on its line"};
                return false;
            }
            char c = s_[pos_++];
            if (c == '"') {
                // Looked at before the text is ended: the source "a""b" gives a"b.
                if (pos_ < s_.size() && s_[pos_] == '"') {  // "" is a quote
                    t.text.push_back('"');
                    ++pos_;
                    continue;
                }
                return true;
            }
            // A backslash as the last character of the script is stored like others, and the next
            // round reports the text as not closed.
            if (c != '\\' || pos_ >= s_.size()) {
                t.text.push_back(c);
                continue;
            }
            char e = s_[pos_++];
            switch (e) {
                case 'n':
                    t.text.push_back('\n');
                    break;
                case 't':
                    t.text.push_back('\t');
                    break;
                case 'r':
                    t.text.push_back('\r');
                    break;
                case 'a':
                    t.text.push_back('\a');
                    break;
                case '\\':
                    t.text.push_back('\\');
                    break;
                case '"':
                    t.text.push_back('"');
                    break;
                case 'x':
                case 'X': {
                    int v = 0, n = 0;
                    // At most two digits are read, so \x414 gives the byte 0x41 followed by the
                    // character 4.
                    while (n < 2 && pos_ < s_.size() && hex_value(s_[pos_]) >= 0)
                        v = v * 16 + hex_value(s_[pos_++]), ++n;
                    if (n == 0) {
                        fail = {line_, "\\x without hexadecimal digits"};
                        return false;
                    }
                    t.text.push_back(char(v));
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // Up to three octal digits, the first already in e: \101 gives 1, then 8,
                        // then 65. Three digits can reach 511, so the mask keeps the low byte.
                        int v = e - '0', n = 1;
                        while (n < 3 && pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '7')
                            v = v * 8 + (s_[pos_++] - '0'), ++n;
                        t.text.push_back(char(v & 0xFF));
                    } else if (e == '\n') {
                        // The break was consumed as the escaped character, so the test at the top
                        // of the loop would miss it.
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
    // that count; #include "name" brings in a header's defines (see
    // include); other directives (#include <name>, #pragma, #undef of an
    // unknown name, ...) are dropped.
    bool directive(std::vector<Token>& out, Failure& fail) {
        // Both are taken before the '#' is passed: start for messages, since a continued directive
        // moves line_ on, and begin for the site that include records.
        int start = line_;
        const std::size_t begin = pos_;
        ++pos_;
        if (!skip_space_and_comments(false, fail)) return false;
        std::size_t b = pos_;
        while (pos_ < s_.size() && is_name_char(s_[pos_]))
            ++pos_;
        // A lone '#' gives an empty word, which matches no directive below and is dropped like an
        // unknown one.
        std::string word(s_.substr(b, pos_ - b));

        if (word == "if" || word == "ifdef" || word == "ifndef") {
            bool value = false;
            // Inside an untaken branch the condition is not evaluated. The #if is still pushed
            // below, or its #endif would close the outer one.
            if (active()) {
                std::vector<Token> rest;
                if (!rest_of_line(rest, fail)) return false;
                if (word == "if") {
                    if (!condition(rest, value)) {
                        fail = {start, "#if condition not understood"};
                        return false;
                    }
                } else {
                    if (rest.empty() || rest[0].kind != Token::kName) {
                        fail = {start, "#" + word + " without a name"};
                        return false;
                    }
                    value = defined_.count(rest[0].text) != 0;
                    if (word == "ifndef") value = !value;
                }
            } else {
                drop_line();
            }
            // active() is evaluated before the push and so describes the lines around the #if.
            // With #if 0, #elif 1, #else, taken starts false, becomes true at the #elif, and the
            // #else then takes nothing.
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
                // c refers to the popped entry and must not be used after this.
                conds_.pop_back();
                drop_line();
            } else if (word == "else") {
                c.taking = c.parent_active && !c.taken;
                // Also shuts out an #elif or #else that follows this #else.
                c.taken = true;
                drop_line();
            } else {
                std::vector<Token> rest;
                if (!rest_of_line(rest, fail)) return false;
                bool value = false;
                // The condition is evaluated when its outcome can matter; once a branch was taken,
                // its form is not checked.
                if (c.parent_active && !c.taken && !condition(rest, value)) {
                    fail = {start, "#elif condition not understood"};
                    return false;
                }
                c.taking = c.parent_active && !c.taken && value;
                c.taken = c.taken || c.taking;
            }
            return true;
        }
        // In an untaken branch an #include goes on to the drop below, so its header is not opened.
        if (active() && word == "include") return include(begin, start, out, fail);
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
        while (pos_ < s_.size() && is_name_char(s_[pos_]))
            ++pos_;
        std::string name(s_.substr(b, pos_ - b));
        if (word == "undef") {
            // defined_ and values_ serve the conditions here; the Define token below tells the
            // parser, which keeps its own table.
            defined_.erase(name);
            drop_line();
            values_.erase(name);
            Token u;  // a Define without body takes the name's value away
            u.kind = Token::kDefine;
            u.line = start;
            u.text = name;
            out.push_back(std::move(u));
            return true;
        }
        defined_.insert(name);
        // No blanks are skipped before this test, because the blank decides: F(x) has arguments,
        // while F (5) is a name with the body (5).
        if (pos_ < s_.size() && s_[pos_] == '(') {  // a macro with arguments: not ours, dropped
            drop_line();
            return true;
        }
        Token d;
        d.kind = Token::kDefine;
        d.line = start;
        d.text = std::move(name);
        if (!rest_of_line(d.body, fail)) return false;
        // A single number token gives a value for #if; -1 is two tokens and counts as 0 there. The
        // erase drops the value of an earlier definition.
        if (d.body.size() == 1 && d.body[0].kind == Token::kNumber)
            values_[d.text] = d.body[0].number;
        else
            values_.erase(d.text);
        out.push_back(std::move(d));
        return true;
    }

    // #include "name" with a reader: the header's Define tokens, its names
    // defined for the conditions that follow. A header holds #define lines
    // and conditions only and includes no other header; its faults are
    // reported at the #include line with the header's own line.
    bool include(std::size_t begin, int start, std::vector<Token>& out, Failure& fail) {
        if (!skip_space_and_comments(false, fail)) return false;
        if (!include_ || pos_ >= s_.size() || s_[pos_] != '"') {
            drop_line();
            return true;
        }
        // Comes after the test for a quote, so #include <name> in a header is dropped without a
        // fault. With one level allowed, headers cannot include each other without end.
        if (in_header_) {
            fail = {start, "a header includes no other header"};
            return false;
        }
        std::size_t close = s_.find('"', pos_ + 1);
        std::size_t eol = s_.find('\n', pos_);
        // find searches the whole text, so the quote it returns may stand on a later line; that
        // and an empty name are refused.
        if (close == std::string_view::npos || (eol != std::string_view::npos && close > eol) || close == pos_ + 1) {
            fail = {start, "#include without a header name"};
            return false;
        }
        std::string name(s_.substr(pos_ + 1, close - pos_ - 1));
        pos_ = close + 1;
        drop_line();
        // The site covers the rest of the line too. The '\r' of a CRLF break is left out, which
        // keeps the break whole when the directive is replaced.
        std::size_t end = pos_;
        if (end > begin && s_[end - 1] == '\r') --end;
        std::optional<std::string> text = (*include_)(name);
        if (!text) {
            fail = {start, "cannot read header \"" + name + "\""};
            return false;
        }
        // The second lexer starts with copies of the names known so far, so a header's #ifndef
        // guard works: at a second #include the guard name is defined and the guarded lines are
        // left out.
        Lexer header(without_byte_order_mark(*text), include_, nullptr);
        header.in_header_ = true;
        header.defined_ = defined_;
        header.values_ = values_;
        Failure inner{0, {}};
        std::optional<std::vector<Token>> tokens = header.run(inner);
        if (!tokens) {
            fail = {start, "\"" + name + "\" line " + std::to_string(inner.line) + ": " + inner.message};
            return false;
        }
        for (Token& t : *tokens) {
            if (t.kind == Token::kEnd) continue;
            if (t.kind != Token::kDefine) {
                fail = {start,
                        "\"" + name + "\" line " + std::to_string(t.line) + ": a header holds only #define lines"};
                return false;
            }
            // The parser knows the script's lines, not the header's, so the define takes the line
            // of its #include.
            t.line = start;
            out.push_back(std::move(t));
        }
        // Replacing the tables, not merging them, also carries over what the header undefined.
        defined_ = std::move(header.defined_);
        values_ = std::move(header.values_);
        // The header's text is moved away last, because the inner lexer reads it through a view.
        if (sites_) sites_->push_back({begin, end, std::move(*text)});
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
            // A continued break is passed and counted here, since run does not get to see it. The
            // break that ends the line stays for skip_space_and_comments.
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
        // all holds the && group being read and any the || of the finished groups, so && binds
        // tighter without recursion. For 1 || 0 && 0 the first group sets any, the second leaves
        // all false, and the value is true.
        bool any = false, all = true;
        while (true) {
            bool negate = false;
            while (i < t.size() && t[i].text == "!")
                negate = !negate, ++i;
            // Refuses an empty condition and one that ends in an operator or '!'.
            if (i >= t.size()) return false;
            bool term;
            if (t[i].kind == Token::kNumber) {
                term = t[i++].number != 0;
            } else if (t[i].kind == Token::kName && t[i].text == "defined") {
                ++i;
                bool paren = i < t.size() && t[i].text == "(";
                if (paren) ++i;
                if (i >= t.size() || t[i].kind != Token::kName) return false;
                term = defined_.count(t[i++].text) != 0;
                if (paren) {
                    if (i >= t.size() || t[i].text != ")") return false;
                    ++i;
                }
            } else if (t[i].kind == Token::kName) {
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

    // The last entry is enough, because its parent_active already sums up the entries below it.
    bool active() const { return conds_.empty() || (conds_.back().parent_active && conds_.back().taking); }

    struct Cond {
        bool parent_active;  // the lines around the #if count
        bool taking;         // the lines of the current branch count
        bool taken;          // some branch was taken already
        int line;            // of the #if
    };
    std::vector<Cond> conds_;
    std::set<std::string> defined_;               // names defined so far (for #ifdef)
    std::map<std::string, std::int64_t> values_;  // of those defined as one number (for #if)

    const IncludeReader* include_;     // reads quoted #include headers; null: they are dropped
    std::vector<IncludeSite>* sites_;  // where the headers came in, when wanted
    bool in_header_ = false;           // lexing a header that a script includes

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // Blanks and comments leave it true, so an indented #define still counts as a directive.
    bool at_line_start_ = true;
};

}  // namespace

std::string_view without_byte_order_mark(std::string_view text) {
    // The result is a view into the same storage and lives no longer than that. A text shorter
    // than the mark compares unequal and is returned whole.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return text;
}

std::optional<std::vector<Token>> lex_resource_script(std::string_view text, const IncludeReader* include,
                                                      Failure& fail, std::vector<IncludeSite>* sites) {
    // The tokens own their strings, so they outlive the temporary lexer and text. After a fault,
    // sites can already hold the headers read before it.
    return Lexer(text, include, sites).run(fail);
}

}  // namespace win::detail
