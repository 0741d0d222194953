// The application object and the display test.
#include <tarvello/platform/win/qtapp.h>

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>

namespace win {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool headless_platform(const char* p) {
    return p && (std::strncmp(p, "offscreen", 9) == 0 || std::strncmp(p, "minimal", 7) == 0);
}

}  // namespace

bool has_display() {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return !headless_platform(QGuiApplication::platformName().toUtf8().constData());
    return !headless_platform(std::getenv("QT_QPA_PLATFORM"));
}

bool interactive() { return has_display(); }

QApplication* ensure_application() {
    if (QCoreApplication* app = QCoreApplication::instance()) return qobject_cast<QApplication*>(app);
    // Without a display a QApplication on the default platform would abort
    // the program; the offscreen platform draws into memory instead.
    if (!has_display() && !set("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tarvello";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);  // lives until the process ends
}

}  // namespace win
