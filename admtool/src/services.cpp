// The calls into LOGINX and RUNLOGX, or stand-ins that say that this build
// has no such library.
#include "services.h"

#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/msgbox.h>

#include <vector>

#if ADMTOOL_HAS_LOGINX
#include <tarvello/login/login.h>
#endif
#if ADMTOOL_HAS_LOGIN_SETUP
#include <tarvello/login/check.h>
#include <tarvello/login/setup.h>
#endif
#if ADMTOOL_HAS_LOG_DIALOGS
#include <tarvello/platform/engine/engine.h>
#include <tarvello/runlog/export.h>
#include <tarvello/runlog/runlog.h>
#endif

namespace admtool {
namespace {

// The exports take writable text buffers; the strings are copied into one.
[[maybe_unused]] std::vector<char> writable(const std::string& s) {
    // The range runs one past size() to take in the terminating zero, which the libraries need to
    // find the end of the text.
    return std::vector<char>(s.c_str(), s.c_str() + s.size() + 1);
}

[[maybe_unused]] void not_in_build(HWND owner, const char* what) {
    std::string text = std::string("This build of the administration program has no ") + what + ".";
    win::MessageBox(owner, text.c_str(), "Error", win::MB_OK | win::MB_ICONSTOP);
}

}  // namespace

// Both parts are needed for a yes. The login call below depends on ADMTOOL_HAS_LOGINX alone, so it
// can reach the real library even when this answers false.
bool has_login_library() {
    return ADMTOOL_HAS_LOGINX != 0 && ADMTOOL_HAS_LOGIN_SETUP != 0;
}
bool has_log_library() {
    return ADMTOOL_HAS_LOG_DIALOGS != 0;
}

Services library_services() {
    Services s;
#if ADMTOOL_HAS_LOGINX
    s.login = [](HWND window, char* name, const std::string& dir) {
        std::vector<char> d = writable(dir);
        return _DLLLogin(window, name, d.data(), 0);
    };
    s.user_setup = [](HWND window, const std::string& dir) {
        std::vector<char> d = writable(dir);
        return _UserSetup(window, d.data());
    };
#else
    s.login = [](HWND window, char* name, const std::string&) {
        NotInBuild(window, "login library");
        if (name) name[0] = '\0';
        return -1;
    };
    s.user_setup = [](HWND window, const std::string&) {
        NotInBuild(window, "login library");
        return 0;
    };
#endif
#if ADMTOOL_HAS_LOGIN_SETUP
    s.create_login_tables = [](const std::string& dir, const std::string& password) {
        return login::create_system_tables(dir, password);
    };
    s.setup_error_text = [](int code) { return std::string(login::setup_error_text(code)); };
    s.check_login = [](const std::string& dir, const std::string& name, const std::string& password) {
        return login::check_login(dir, name, password);
    };
#endif
#if ADMTOOL_HAS_LOG_DIALOGS
    s.setup_log = [](const std::string& table, TWindowsObject* window) {
        std::vector<char> t = writable(table);
        return _Setup_log_file(t.data(), window);
    };
    s.browse_log = [](const std::string& table, const std::string& variables, TWindowsObject* window) {
        std::vector<char> t = writable(table), v = writable(variables);
        return _Browse_log_file(t.data(), v.data(), window);
    };
    s.export_log = [](const std::string& table, const std::string& variables, const std::string& from,
                      const std::string& to, int fd, std::string& error) {
        const bool started = engine::start("admtool export", 2) == 0;
        const int code = runlog::export_log_csv(table.c_str(), variables.c_str(), from.c_str(), to.c_str(), fd, &error);
        if (started) engine::stop();
        static_assert(runlog::kExportBadDate == kExportBadDateCode);
        return code;
    };
#else
    s.setup_log = [](const std::string&, TWindowsObject* window) {
        NotInBuild(window ? window->HWindow : nullptr, "print log library");
        return 0;
    };
    s.browse_log = [](const std::string&, const std::string&, TWindowsObject* window) {
        NotInBuild(window ? window->HWindow : nullptr, "print log library");
        return 0;
    };
#endif
    return s;
}

}  // namespace admtool
