// The About box: the program's name and version.
#pragma once

#include <tarvello/platform/owl/types.h>

#include <string>

namespace admtool {

// "Tarvello setup (admtool)" and the version, as the About box shows them.
std::string about_text();
void show_about(HWND owner);

}  // namespace admtool
