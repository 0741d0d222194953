// Placeholder until the dialogs land.
#include "dialogs.h"
#include <tarvello/recsrc/zajem.h>
namespace recsrc { bool AskPassword(char*) { return false; } }
int TZajem::Select_Field(const char*, int, char* out) { if (out) out[0] = 0; return Kind < 0 || Kind > 3 ? 1000 : 0; }
int TZajem::Select_Index(const char*, int, char* text, int&, int, int* noIndexFile) { if (text) text[0] = 0; if (noIndexFile) *noIndexFile = 0; return Kind < 0 || Kind > 3 ? 1000 : 0; }
int TZajem::Select_Records(const char*, const char*, int, long*, int&) { return 0; }
