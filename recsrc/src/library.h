// The library's shared state and the helpers every part of TZajem uses:
// the international settings, the module objects, the error message box.
#pragma once

#include "intl_settings.h"

#include <string>

class TModule;
class TZajem;

namespace recsrc {

// The international settings read from WIN.INI when the library loads; the
// date picture in it is the library-wide picture.
IntlSettings& Intl();

// The library's own module object "RecSrc" (made on first use).
TModule* own_module();
// Where dialogs and strings come from now (_GetResModule).
TModule* resource_module();
// String id of resource_module() into buf; "" when missing.
void load_text(unsigned id, char* buf, int size);
// The primary key's name in resource_module() ("Primary index").
std::string primary_index_name();

// The "Error" message box with the text of code, owned by the calling
// application's main window.
void show_error(int code);
// Shows text in the record layer's error box.
void show_error_text(const char* text);

// True for the three dBASE kinds.
inline bool is_dbf(int kind) {
    return kind == 0 || kind == 2 || kind == 3;
}
inline constexpr int kParadox = 1;

}  // namespace recsrc

#include <string>
#include <vector>

namespace recsrc {

// A key value cut at ";" (a copy of at most 127 characters, at most 50
// parts; a ";" at the very end ends the list). Empty value: no parts.
std::vector<std::string> split_key_value(const char* value);

// Room for the descriptor file name of an engine index (the engine's longest
// table name and the longest extension).
inline constexpr int kIndexFileNameSize = 1100;

// The descriptor file of composite index id (256 + n) of the open engine
// table of z, as the engine names it. 0 or the engine's code.
int composite_index_file(const TZajem& z, unsigned id, std::string& file);

}  // namespace recsrc
