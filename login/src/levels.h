// The level names of the users and login setup dialogs: loading them, the
// name of a code and the code of a name.
#pragma once

class TComboBox;

namespace login::detail {

using LevelNameTable = char[7][31];

// Loads the seven names (string ids 300 + code) from the library's module.
void load_level_names(LevelNameTable& names);
// The name of code; the name of code 0 for any code that has none.
const char* level_name(const LevelNameTable& names, int code);
// The code of name (compared ignoring case over at most 30 characters);
// 0 when it is none of the names.
int level_code(const LevelNameTable& names, const char* name);
// Adds the names of the codes 1 to 100 to a level box, in code order.
void add_level_names(const LevelNameTable& names, TComboBox& box);
// The code of the name the box shows now, as decimal text.
const char* selected_level_text(const LevelNameTable& names, TComboBox& box);

}  // namespace login::detail
