// The program's icon "ICON_1": a label on a roll, drawn at run time.
#pragma once

#include <QIcon>
#include <QImage>

namespace admtool {

// ICON_1 drawn at size x size pixels (the same drawing at every size), for
// the window and for the desktop's icon theme.
QImage draw_program_icon(int size);

// The icon of that name; a null icon for any other name.
QIcon program_icon(const char* name);

}  // namespace admtool
