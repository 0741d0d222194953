// The list operations that open the editor (used by the flat exports and the
// list dialog).
#pragma once

#include <tarvello/digcalc/digcalc.h>

namespace digcalc {

// Runs the editor (resource 445) on algo above parent; true when it ended
// with OK (the algorithm then holds the edited fields).
bool EditAlgo(TWindowsObject* parent, tagAlgoStr* algo);

// A new algorithm with the defaults, edited; on OK inserted at position (0:
// first; else behind the algorithm at position - 1) and position returned,
// -1 when there is no such predecessor (or no list); on cancel -2. The file
// is rewritten in every case.
int NewAlgo(TWindowsObject* parent, int position);

// Edits the algorithm at index (a negative index counts as 0); on OK
// rewrites the file and returns 1, else 0.
int EditUserAlgo(TWindowsObject* parent, int index);

}  // namespace digcalc
