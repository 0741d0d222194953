// The lexer of resource scripts: it turns the whole text into tokens
// (strings already unescaped, preprocessor lines turned into Define tokens
// or dropped, the branches of #if not taken left out), ready for the
// parser. A quoted #include brings in the #define lines of a header.
#pragma once

#include <tarvello/platform/win/resources.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace win::detail {

struct Token {
    enum Kind { kEnd, kName, kNumber, kString, kPunct, kDefine, kOther } kind = kEnd;
    std::string text;         // Name: the word; String: the unescaped text; Punct/Other: the character
    std::int64_t number = 0;  // Number
    int line = 0;
    std::vector<Token> body;  // Define: the tokens after the defined name
};

struct Failure {
    int line;
    std::string message;
};

// A script or header saved by an editor that marks UTF-8 starts with a
// byte order mark, which is no part of it: the text without it.
std::string_view without_byte_order_mark(std::string_view text);

// Where a quoted #include stood in the text and the header it brought in.
struct IncludeSite {
    std::size_t begin = 0, end = 0;  // the directive's bytes, without the line break
    std::string text;                // the header's text
};

// All tokens of text, ending with an End token; nullopt and the failure on
// a lexical fault. A quoted #include "name" is read through include when it
// is given (a header of #define lines and conditions only, which includes no
// other header), else dropped as other directives are; sites, when given,
// gets where each header came in.
std::optional<std::vector<Token>> lex_resource_script(std::string_view text, const IncludeReader* include,
                                                      Failure& fail, std::vector<IncludeSite>* sites = nullptr);

}  // namespace win::detail
