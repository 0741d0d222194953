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
TModule* OwnModule();
// Where dialogs and strings come from now (_GetResModule).
TModule* ResourceModule();
// String id of ResourceModule() into buf; "" when missing.
void LoadText(unsigned id, char* buf, int size);
// The primary key's name in ResourceModule() ("Primary index").
std::string PrimaryIndexName();

// The "Error" message box with the text of code, owned by the calling
// application's main window.
void ShowError(int code);

// True for the three dBASE kinds.
inline bool IsDbf(int kind) { return kind == 0 || kind == 2 || kind == 3; }
inline constexpr int kParadox = 1;

}  // namespace recsrc

#include <string>
#include <vector>

namespace recsrc {

// A key value cut at ";" (a copy of at most 127 characters, at most 50
// parts; a ";" at the very end ends the list). Empty value: no parts.
std::vector<std::string> SplitKeyValue(const char* value);

// Room for the descriptor file name of an engine index (the engine's longest
// table name and the longest extension).
inline constexpr int kIndexFileNameSize = 1100;

// The descriptor file of composite index id (256 + n) of the open engine
// table of z, as the engine names it. 0 or the engine's code.
int CompositeIndexFile(const TZajem& z, unsigned id, std::string& file);

}  // namespace recsrc
