// The Qt application object and whether anything may wait for a person.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

class QApplication;

namespace win {

// True when the process can show windows to a person: DISPLAY names an X
// server that accepts a connection, or WAYLAND_DISPLAY a compositor that
// listens (a dead or refused display counts as none), and the Qt platform
// (QT_QPA_PLATFORM, or that of an existing application object) is not
// "offscreen" or "minimal". The displays are tried once for each setting
// of those variables.
PLATFORM_WIN_EXPORT bool has_display();

// True when something may wait for a person (a modal dialog, a message
// box): the same as has_display(). Every waiting call of the system asks
// this first, so that tools, scripts and services never hang.
PLATFORM_WIN_EXPORT bool interactive();

// The program's QApplication; made on first use when the program has no
// application object yet (command-line tools, programs written with another
// toolkit), with the offscreen platform when there is no display (a dead
// one included: the program never aborts for a display it cannot open). The
// object lives until the process ends. Returns nullptr when the program
// already has a QCoreApplication that is not a QApplication. Call from the
// main thread.
PLATFORM_WIN_EXPORT QApplication* ensure_application();

}  // namespace win
