// The library's module object and the choice of resources.
#include "resmodule.h"

#include "mydialog_module.h"

#include <tarvello/digcalc/digcalc.h>
#include <tarvello/platform/owl/module.h>

namespace digcalc {
namespace {
bool g_own_resources = true;
}

void SetOwnResources(bool own) { g_own_resources = own; }
bool OwnResources() { return g_own_resources; }

// Made on first use, once the embedded resources have registered, and kept
// until the process ends (dialog objects may refer to it up to then).
TModule* OwnModule() {
  static TModule* module = new TModule("DigCalc");
  return module;
}

TModule* ResourceModule() { return g_own_resources ? OwnModule() : GetRespackModule(); }

}  // namespace digcalc

TModule* TMyDialogDefaultModule() { return digcalc::ResourceModule(); }

extern "C" TModule* _GetDigCalcModule(void) { return digcalc::OwnModule(); }
