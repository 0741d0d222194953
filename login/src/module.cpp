// The library's module object and where the login dialog comes from.
#include "module.h"

#include <tarvello/digcalc/mydialog.h>
#include <tarvello/login/login.h>
#include <tarvello/platform/owl/module.h>

namespace login::detail {

TModule* own_module() {
    // Constructed once, on the first call, and never deleted; callers share this pointer and must
    // not delete it.
    static TModule* module = new TModule("Login");
    return module;
}

TModule* language_module() {
#ifdef LOGIN_OWN_RESOURCES_ONLY
    return own_module();
#else
    TModule* respack = GetRespackModule();
    // RESPACK must be present and also hold the login dialog; otherwise the library's own copy is
    // used.
    return respack && respack->Dialog(kLoginDialogId) ? respack : own_module();
#endif
}

TModule* dialogs_module() {
    TModule* respack = GetRespackModule();
    return respack && respack->Dialog("USERS_DLG") ? respack : own_module();
}

void load_text(unsigned id, char* buf, int size) {
    if (!buf || size <= 0) return;
    buf[0] = 0;
    if (TModule* m = dialogs_module(); m != own_module()) m->LoadString(id, buf, size);
    if (!buf[0]) own_module()->LoadString(id, buf, size);
}

}  // namespace login::detail

namespace {
// The constructor without a module of the dialog base answers the login
// library's own module from the time the library is loaded.
const bool g_default_module_set = (TMyDialog::SetDefaultModuleSource(&login::detail::own_module), true);
}  // namespace

extern "C" TModule* _GetLoginModule(void) {
    return login::detail::own_module();
}
