// The library's module object and the choice of resources.
#include "resmodule.h"

#include <tarvello/digcalc/digcalc.h>
#include <tarvello/platform/owl/module.h>

namespace digcalc {
namespace {
bool g_own_resources = true;
}

void set_own_resources(bool own) {
    g_own_resources = own;
}
bool own_resources() {
    return g_own_resources;
}

// Made on first use, once the embedded resources have registered, and kept
// until the process ends (dialog objects may refer to it up to then).
TModule* own_module() {
    static TModule* module = new TModule("DigCalc");
    return module;
}

TModule* resource_module() {
    return g_own_resources ? own_module() : GetRespackModule();
}

}  // namespace digcalc

extern "C" TModule* _GetDigCalcModule(void) {
    return digcalc::own_module();
}
