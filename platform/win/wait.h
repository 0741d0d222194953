// Short waits that stand for the original's counting loops.
#pragma once

#include <tarvello/platform/win/platform_win_export.h>

namespace win {

// Sleeps about 20 ms: the wait of a loop counting to 100 000. Processes no
// events.
PLATFORM_WIN_EXPORT void busy_wait();

}  // namespace win
