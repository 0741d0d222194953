// Field types and names: parsing and checking type texts and field names,
// shared by the engine and its backends.
#pragma once

#include <string>
#include <vector>

#include <tarvello/platform/engine/backend.h>

namespace engine::detail {

// "A20", "N", "$", "D", "S", "M", "M10" (letters in either case) -> def.
bool parse_type(const std::string& text, FieldDef& def);
// The type text of a field: "A20", "N", "$", "D", "S", "M" or "M10".
std::string type_text(const FieldDef& def);
// 1 to 25 bytes, no control characters, no leading blank.
bool valid_field_name(const std::string& name);
// The blank value of a field's kind.
Value blank_value(FieldKind kind);
// Puts index d (marked built or not) into schema, in the place of the
// index with its id or at the end.
void remember_index(TableSchema& schema, const IndexDef& d, bool built);
// The field numbers of an index as the backends store them: "3 1 2".
std::string field_list(const std::vector<int>& fields);
// Reads such a list back: 1 to kMaxKeyFields numbers, each a field of a
// table of num_fields fields; false (out unspecified) for anything else.
bool parse_field_list(const std::string& text, int num_fields, std::vector<int>& out);

}  // namespace engine::detail
