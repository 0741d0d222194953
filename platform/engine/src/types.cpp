/*
 * Turns type texts and index field lists into their in-memory form and back, checks field names,
 * and supplies blank values. The functions share no state, so they can be called in any order.
 * Both parsers report bad input by returning false, and their output may be partly written by
 * then.
 */
#include "types.h"

#include <utility>

namespace engine::detail {

// Four bytes at most means a letter and up to three digits, so length cannot pass 999 or overflow.
// Use def only after true: "N5" sets the kind before it is refused.
bool parse_type(const std::string& text, FieldDef& def) {
    if (text.empty() || text.size() > 4) return false;
    char letter = text[0];
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    std::string digits = text.substr(1);
    int length = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + (c - '0');
    }
    // Refusing a leading zero gives each length one spelling and rules out "M0", so length 0 can
    // only mean a bare "M".
    if (!digits.empty() && digits[0] == '0') return false;
    switch (letter) {
        case 'A':
            if (length < 1 || length > 255) return false;
            def.kind = FieldKind::Alpha;
            break;
        case 'M':
            if (length > 240) return false;
            def.kind = FieldKind::Memo;
            break;
        case 'N':
            def.kind = FieldKind::Number;
            break;
        case '$':
            def.kind = FieldKind::Currency;
            break;
        case 'D':
            def.kind = FieldKind::Date;
            break;
        case 'S':
            def.kind = FieldKind::Short;
            break;
        default:
            return false;
    }
    // Only A and M carry a length; for the other kinds length is 0 here.
    if (letter != 'A' && letter != 'M' && !digits.empty()) return false;
    def.length = length;
    return true;
}

std::string type_text(const FieldDef& def) {
    switch (def.kind) {
        case FieldKind::Alpha:
            return "A" + std::to_string(def.length);
        case FieldKind::Memo:
            return def.length ? "M" + std::to_string(def.length) : "M";
        case FieldKind::Number:
            return "N";
        case FieldKind::Currency:
            return "$";
        case FieldKind::Date:
            return "D";
        case FieldKind::Short:
            return "S";
    }
    // Reached only for a kind outside the cases above; parse_type refuses this text.
    return "?";
}

// The limit counts bytes, so 25 two-byte characters are too long.
bool valid_field_name(const std::string& name) {
    if (name.empty() || name.size() > 25 || name[0] == ' ') return false;
    // Reading the bytes as unsigned keeps those from 0x80 up, as in UTF-8 names, from turning
    // negative and failing as control characters.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

Value blank_value(FieldKind kind) {
    Value v;
    switch (kind) {
        case FieldKind::Short:
            v.i = kBlankShort;
            break;
        case FieldKind::Date:
            v.i = kBlankDate;
            break;
        case FieldKind::Number:
        case FieldKind::Currency:
            v.d = blank_double();
            break;
        // Alpha and Memo keep the Value as constructed.
        default:
            break;
    }
    return v;
}

// The built argument overrides d.built. Replacing in place keeps the order of the other indexes.
void remember_index(TableSchema& schema, const IndexDef& d, bool built) {
    IndexDef copy = d;
    copy.built = built;
    for (IndexDef& i : schema.indexes)
        if (i.id == d.id) {
            i = std::move(copy);
            return;
        }
    schema.indexes.push_back(std::move(copy));
}

std::string field_list(const std::vector<int>& fields) {
    std::string s;
    for (int f : fields) {
        if (!s.empty()) s += ' ';
        s += std::to_string(f);
    }
    return s;
}

// Repeated numbers are not refused, and one trailing blank passes: "3 1 " gives 3 and 1.
bool parse_field_list(const std::string& text, int num_fields, std::vector<int>& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        // The last number has no blank after it and ends with the text.
        if (j == std::string::npos) j = text.size();
        // A field number has at most three digits (a table has at most 255 fields).
        if (j == i || j - i > 3) return false;
        int v = 0;
        for (size_t k = i; k < j; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            v = v * 10 + (text[k] - '0');
        }
        if (v < 1 || v > num_fields) return false;
        out.push_back(v);
        i = j + 1;
    }
    // Empty text skips the loop and fails here, as does a list longer than a key may be.
    return !out.empty() && out.size() <= static_cast<size_t>(kMaxKeyFields);
}

}  // namespace engine::detail
