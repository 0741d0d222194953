#include "resmodule.h"
#include <tarvello/digcalc/digcalc.h>
namespace digcalc {
namespace { bool g_own = true; }
void SetOwnResources(bool own) { g_own = own; }
bool OwnResources() { return g_own; }
TModule* OwnModule() { return reinterpret_cast<TModule*>(&g_own); }
TModule* ResourceModule() { return OwnModule(); }
}
extern "C" TModule* _GetDigCalcModule(void) { return digcalc::OwnModule(); }
