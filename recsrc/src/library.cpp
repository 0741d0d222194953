// The library's shared state: module objects and the choice of resources,
// the international settings, the error texts and the error message box.
#include "library.h"

#include "error_texts.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/recsrc/zajem.h>

#include <cstdio>

namespace recsrc {
namespace {

// Read from WIN.INI when the library is loaded.
IntlSettings g_intl(1);
// _InitZajemModule's flag; starts as 1.
int g_own_resources = 1;

}  // namespace

IntlSettings& Intl() { return g_intl; }

// Made on first use, once the embedded resources have registered, and kept
// until the process ends (dialog objects may refer to it up to then).
TModule* OwnModule()
{
    static TModule* module = new TModule("RecSrc");
    return module;
}

TModule* ResourceModule()
{
#ifdef RECSRC_OWN_RESOURCES_ONLY
    return OwnModule();
#else
    return g_own_resources ? OwnModule() : GetRespackModule();
#endif
}

void LoadText(unsigned id, char* buf, int size)
{
    if (!buf || size <= 0) return;
    buf[0] = 0;
    TModule* module = ResourceModule();
    if (module) module->LoadString(id, buf, size);
}

void ShowError(int code)
{
    TWindowsObject* main = GetApplicationObject()->MainWindow;
    TModule* module = ResourceModule();
    win::MessageBox(main ? main->HWindow : nullptr, error_text(code), "Error", win::MB_OK | win::MB_ICONSTOP,
                    module ? module->Resources() : nullptr);
}

std::vector<std::string> SplitKeyValue(const char* value)
{
    std::string copy(value ? value : "");
    if (copy.size() > 127) copy.resize(127);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < copy.size() && parts.size() < 50) {
        std::size_t end = copy.find(';', start);
        if (end == std::string::npos) end = copy.size();
        parts.push_back(copy.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

int CompositeIndexFile(const TZajem& z, unsigned id, std::string& file)
{
    char name[128] = {};
    int result = engine::table_name(z.Handle, 123, name);
    if (result != 0) return result;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".xg%x", id - engine::kCompositeBase);
    file = std::string(name) + suffix;
    return 0;
}

}  // namespace recsrc

extern "C" {

int _InitZajemModule(int useOwnResources)
{
    recsrc::g_own_resources = useOwnResources;
    return 1;
}

TModule* _GetResModule(void) { return recsrc::ResourceModule(); }

char* _ZajemErrMsg(int code) { return const_cast<char*>(recsrc::error_text(code)); }

}  // extern "C"
