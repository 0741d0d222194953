// Help requests: a hook for tests, stderr without a display, else the
// HTML help in the desktop's browser.
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/windir.h>

#include <QDesktopServices>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace fs = std::filesystem;

namespace win {

namespace {

// Guards the hook that WinHelp reads and set_help_hook swaps; touch hook() only while holding it.
std::mutex hook_mutex;
HelpHook& hook() {
    static HelpHook h;
    return h;
}

// "KORVANE.HLP" -> "korvane.html"
std::string html_name(const fs::path& file) {
    // Only the last extension goes, so "a.b.hlp" gives "a.b.html"; bytes outside A-Z stay as they
    // are.
    std::string stem = file.stem().string();
    for (char& c : stem)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return stem + ".html";
}

}  // namespace

fs::path help_html_file(const std::string& help_file) {
    fs::path given(help_file);
    std::string name = html_name(given);
    // An empty name, or one ending in a slash, has no stem and leaves just the extension.
    if (name == ".html") return {};
    // The order is the priority: the caller's directory, TARVELLO_HELPDIR, the installation, the
    // build tree. The first existing file wins.
    std::vector<fs::path> dirs;
    if (given.has_parent_path()) dirs.push_back(given.parent_path());
    if (const char* d = std::getenv("TARVELLO_HELPDIR"); d && *d) dirs.emplace_back(d);
    dirs.emplace_back(fs::path(TARVELLO_INSTALL_DATADIR) / "help");
    dirs.emplace_back(fs::path(TARVELLO_BUILD_DATADIR) / "help");
    for (const fs::path& d : dirs)
        if (fs::path f = find_existing_file(d / name); !f.empty()) return f;
    return {};
}

bool WinHelp(QWidget* parent, const char* file, unsigned command, unsigned long data) {
    if (!file) return false;
    if (command != HELP_CONTEXT && command != HELP_QUIT && command != HELP_INDEX && command != HELP_HELPONHELP)
        return false;
    HelpCall call{parent, file, command, data};
    HelpHook h;
    {
        std::lock_guard<std::mutex> lock(hook_mutex);
        // The hook is copied and called after the lock is released, so it may itself call
        // set_help_hook without deadlocking.
        h = hook();
    }
    if (h) return h(call);
    // Quit succeeds without a display or a help file, but an installed hook still sees it first.
    if (command == HELP_QUIT) return true;
    if (!interactive()) {
        if (command == HELP_CONTEXT)
            std::fprintf(stderr, "Help: %s, context %lu\n", file, data);
        else
            std::fprintf(stderr, "Help: %s, contents\n", file);
        std::fflush(stderr);
        return true;
    }
    fs::path html = help_html_file(file);
    if (html.empty()) return false;
    if (!ensure_application()) return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(fs::absolute(html).string()));
    // Context 12 opens the page at "#ctx-12", so the HTML needs anchors of that form; the other
    // commands open its top.
    if (command == HELP_CONTEXT) url.setFragment(QStringLiteral("ctx-%1").arg(data));
    return QDesktopServices::openUrl(url);
}

HelpHook set_help_hook(HelpHook h) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    return std::exchange(hook(), std::move(h));
}

}  // namespace win
