// Where the library's dialogs and texts come from: its own module object
// "DigCalc" (built from its embedded resources) or, when the caller asked
// for the label application's language, the module of RESPACK.
#pragma once

class TModule;

namespace digcalc {

// Chooses own resources (true) or RESPACK (false); set by _InitDigCalcModule.
void SetOwnResources(bool own);
bool OwnResources();

// The library's module object "DigCalc"; alive while the library is loaded.
TModule* OwnModule();

// The module that dialogs use now: OwnModule() with own resources, else
// RESPACK's module; null when RESPACK is missing or invalid.
TModule* ResourceModule();

}  // namespace digcalc
