// The application object and the display test.
//
// A display counts only when it can be reached: DISPLAY names an X server
// that accepts a connection (tried with libxcb, loaded at run time so that
// nothing here depends on X at build time), or WAYLAND_DISPLAY names a
// socket a compositor listens on. A dead or refused display is no display,
// so that Qt is never asked to open it (it would abort the program).
#include <tarvello/platform/win/qtapp.h>

#include <QApplication>
#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace win {

namespace {

bool set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool headless_platform(const char* p) {
    return p && (std::strncmp(p, "offscreen", 9) == 0 || std::strncmp(p, "minimal", 7) == 0);
}

// The libxcb calls, looked up once.
struct Xcb {
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    Connect connect = nullptr;
    HasError has_error = nullptr;
    Disconnect disconnect = nullptr;
};

const Xcb* xcb() {
    static const Xcb kCalls = [] {
        Xcb c;
        if (void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL)) {
            c.connect = reinterpret_cast<Xcb::Connect>(dlsym(lib, "xcb_connect"));
            c.has_error = reinterpret_cast<Xcb::HasError>(dlsym(lib, "xcb_connection_has_error"));
            c.disconnect = reinterpret_cast<Xcb::Disconnect>(dlsym(lib, "xcb_disconnect"));
        }
        return c;
    }();
    return kCalls.connect && kCalls.has_error && kCalls.disconnect ? &kCalls : nullptr;
}

// The connection of the last successful test, kept open until Qt has made
// its own: an X server whose last client leaves resets itself and refuses
// connections for a moment, and Qt would abort on that refusal.
void* held_connection = nullptr;

void release_held_connection() {
    if (held_connection) xcb()->disconnect(held_connection);
    held_connection = nullptr;
}

// An X server at DISPLAY accepts us (libxcb answers the connection setup,
// authorisation included).
bool x_server_answers() {
    release_held_connection();
    if (!set("DISPLAY")) return false;
    const Xcb* x = xcb();
    if (!x) return false;
    // A server resetting itself after its last client left refuses for a
    // few milliseconds; a dead one refuses every time.
    constexpr int kAttempts = 10;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (attempt > 0) ::usleep(20 * 1000);
        void* c = x->connect(nullptr, nullptr);
        if (!c) continue;
        if (x->has_error(c) == 0) {
            held_connection = c;
            return true;
        }
        x->disconnect(c);  // also frees a connection in error
    }
    return false;
}

// A Wayland compositor listens at WAYLAND_DISPLAY (a name in
// XDG_RUNTIME_DIR, or a path).
bool wayland_answers() {
    std::string name = env("WAYLAND_DISPLAY");
    if (name.empty()) return false;
    if (name[0] != '/') {
        std::string runtime = env("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        name = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

struct Displays {
    bool x11 = false;
    bool wayland = false;
};

// The reachable displays, tried once for each setting of the variables.
std::mutex displays_mutex;

Displays reachable() {
    static std::string tried_for;
    static Displays known;
    const std::string key =
        env("DISPLAY") + '\n' + env("WAYLAND_DISPLAY") + '\n' + env("XDG_RUNTIME_DIR") + '\n' + env("XAUTHORITY");
    std::lock_guard<std::mutex> lock(displays_mutex);
    if (tried_for != key) {
        known.x11 = x_server_answers();
        known.wayland = wayland_answers();
        tried_for = key;
    }
    return known;
}

}  // namespace

bool has_display() {
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return false;
    // An application object on a real platform has opened its display.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return !headless_platform(QGuiApplication::platformName().toUtf8().constData());
    const std::string platform = env("QT_QPA_PLATFORM");
    if (headless_platform(platform.c_str())) return false;
    const Displays d = reachable();
    if (platform.compare(0, 3, "xcb") == 0) return d.x11;
    if (platform.compare(0, 7, "wayland") == 0) return d.wayland;
    return d.x11 || d.wayland;
}

bool interactive() {
    return has_display();
}

QApplication* ensure_application() {
    if (QCoreApplication* app = QCoreApplication::instance()) return qobject_cast<QApplication*>(app);
    // Qt aborts the program when it cannot open its platform's display:
    // without a reachable one the offscreen platform draws into memory
    // instead; with only one of X and Wayland reachable, that one is asked.
    if (!has_display()) {
        if (!headless_platform(std::getenv("QT_QPA_PLATFORM"))) qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!set("QT_QPA_PLATFORM")) {
        const Displays d = reachable();
        if (d.x11 != d.wayland) qputenv("QT_QPA_PLATFORM", d.x11 ? "xcb" : "wayland");
    }
    static int argc = 1;
    static char name[] = "tarvello";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);  // lives until the process ends
    {
        std::lock_guard<std::mutex> lock(displays_mutex);
        release_held_connection();
    }
    return app;
}

}  // namespace win
