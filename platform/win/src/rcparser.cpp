// Resource-script parser (being written).
#include <tarvello/platform/win/resources.h>

namespace win {

bool parse_resource_script(std::string_view, ResourceSet& out, ParseError& error) {
    out = ResourceSet{};
    error = ParseError{1, "line 1: resource scripts are not read yet"};
    return false;
}

}  // namespace win
