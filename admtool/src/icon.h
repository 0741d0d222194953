// The program's icon "ICON_1": a label on a roll, drawn at run time.
#pragma once

#include <QIcon>

namespace admtool {

// The icon of that name; a null icon for any other name.
QIcon program_icon(const char* name);

}  // namespace admtool
