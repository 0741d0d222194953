/*
 * Writes a picture of the top-level Qt window around an object's widget as PNG, after pending
 * events have run, and answers false without a window.
 */
#include "core.h"

#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/window.h>

#include <QPixmap>
#include <QWidget>

namespace owl {

bool save_screenshot(TWindowsObject& window, const std::filesystem::path& png) {
    if (!window.HWindow) return false;
    QWidget* w = window.HWindow->window();
    process_events();
    return w->grab().save(QString::fromStdString(png.string()), "PNG");
}

}  // namespace owl
