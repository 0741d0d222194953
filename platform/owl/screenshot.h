// Pictures of windows, so that a person can check a layout.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>

#include <filesystem>

class TWindowsObject;

namespace owl {

// Writes the window of window (a dialog while it runs, a main window) as a
// PNG file, with its controls as drawn now; works with the offscreen
// platform. False when the object has no window or the file cannot be written.
PLATFORM_OWL_EXPORT bool save_screenshot(TWindowsObject& window, const std::filesystem::path& png);

}  // namespace owl
