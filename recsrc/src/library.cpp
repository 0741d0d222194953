// The library's shared state: module objects and the choice of resources,
// the international settings, the error texts and the error message box.
#include "library.h"

#include "error_texts.h"
#include "resource_ids.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/recsrc/zajem.h>

namespace recsrc {
namespace {

// Read from WIN.INI when the library is loaded.
IntlSettings g_intl(1);
// _InitZajemModule's flag; starts as 1.
int g_own_resources = 1;

}  // namespace

IntlSettings& Intl() {
    return g_intl;
}

// Made on first use, once the embedded resources have registered, and kept
// until the process ends (dialog objects may refer to it up to then).
TModule* own_module() {
    static TModule* module = new TModule("RecSrc");
    return module;
}

TModule* resource_module() {
#ifdef RECSRC_OWN_RESOURCES_ONLY
    return own_module();
#else
    return g_own_resources ? own_module() : GetRespackModule();
#endif
}

void load_text(unsigned id, char* buf, int size) {
    if (!buf || size <= 0) return;
    buf[0] = 0;
    TModule* module = resource_module();
    if (module) module->LoadString(id, buf, size);
}

std::string primary_index_name() {
    char text[80];
    load_text(IDS_PRIMARY_INDEX, text, sizeof text);
    return text;
}

void show_error(int code) {
    show_error_text(error_text(code));
}

void show_error_text(const char* text) {
    TWindowsObject* main = GetApplicationObject()->MainWindow;
    TModule* module = resource_module();
    win::MessageBox(main ? main->HWindow : nullptr, text, "Error", win::MB_OK | win::MB_ICONSTOP,
                    module ? module->Resources() : nullptr);
}

std::vector<std::string> split_key_value(const char* value) {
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

int composite_index_file(const TZajem& z, unsigned id, std::string& file) {
    char name[128] = {};
    int result = engine::table_name(z.Handle, 123, name);
    if (result != 0) return result;
    char path[kIndexFileNameSize] = {};
    result = engine::index_file_name(name, static_cast<int>(id), sizeof path, path);
    if (result != 0) return result;
    file = path;
    return 0;
}

}  // namespace recsrc

extern "C" {

int _InitZajemModule(int useOwnResources) {
    recsrc::g_own_resources = useOwnResources;
    return 1;
}

TModule* _GetResModule(void) {
    return recsrc::resource_module();
}

char* _ZajemErrMsg(int code) {
    return const_cast<char*>(recsrc::error_text(code));
}

}  // extern "C"
