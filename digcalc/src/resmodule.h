// Where the library's dialogs and texts come from: its own module object
// "DigCalc" (built from its embedded resources) or, when the caller asked
// for the label application's language, the module of RESPACK.
#pragma once

class TModule;

namespace digcalc {

// Chooses own resources (true) or RESPACK (false); set by _InitDigCalcModule.
void set_own_resources(bool own);
bool own_resources();

// The library's module object "DigCalc"; alive while the library is loaded.
TModule* own_module();

// The module that dialogs use now: own_module() with own resources, else
// RESPACK's module; null when RESPACK is missing or invalid.
TModule* resource_module();

}  // namespace digcalc
