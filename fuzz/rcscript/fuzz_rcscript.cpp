// Feeds arbitrary bytes to the resource-script parser: it must end with a
// result, an error names a line of the input, and what it parsed can be
// looked up again.
#include <tarvello/platform/win/resources.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    win::ResourceSet set;
    win::ParseError err;
    if (!win::parse_resource_script(text, set, err)) {
        long lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (err.line < 1 || err.line > lines || err.message.empty()) std::abort();
        if (!set.dialogs.empty() || !set.menus.empty() || !set.strings.empty()) std::abort();
        return 0;
    }
    for (const win::DialogTemplate& d : set.dialogs)
        if (set.dialog(d.id) != &d) std::abort();  // ids are unique
    for (const win::MenuTemplate& m : set.menus)
        if (set.menu(m.id) != &m) std::abort();
    return 0;
}
