// The library's module object and where the login dialog comes from.
#include "module.h"

#include <tarvello/digcalc/src/mydialog_module.h>
#include <tarvello/login/login.h>
#include <tarvello/platform/owl/module.h>

namespace login::detail {

TModule* OwnModule() {
    static TModule* module = new TModule("Login");
    return module;
}

TModule* LanguageModule() {
#ifdef LOGIN_OWN_RESOURCES_ONLY
    return OwnModule();
#else
    TModule* respack = GetRespackModule();
    return respack && respack->Dialog(kLoginDialogId) ? respack : OwnModule();
#endif
}

void LoadText(unsigned id, char* buf, int size) {
    if (!buf || size <= 0) return;
    buf[0] = 0;
    OwnModule()->LoadString(id, buf, size);
}

}  // namespace login::detail

TModule* my_dialog_default_module() { return login::detail::OwnModule(); }

extern "C" TModule* _GetLoginModule(void) { return login::detail::OwnModule(); }
