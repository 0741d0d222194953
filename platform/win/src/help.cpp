// Help requests: a hook for tests, stderr without a display, else the
// HTML help in the desktop's browser or, without one, in our own window.
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/windir.h>

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QTextBrowser>
#include <QTextFrame>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace fs = std::filesystem;

namespace win {

namespace {

// Guards the object returned by hook(); hold it for every read or exchange of the hook.
std::mutex hook_mutex;
HelpHook& hook() {
    static HelpHook h;
    return h;
}

// "KORVANE.HLP" -> "korvane.html"
std::string html_name(const fs::path& file) {
    // Only ASCII letters are lowered, whatever the locale; other bytes of the name stay as they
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
    // An empty stem, as from an empty help_file, leaves just the extension and names no page.
    if (name == ".html") return {};
    std::vector<fs::path> dirs;
    // The order is the priority, and the first existing page wins: the help file's own directory,
    // then TARVELLO_HELPDIR, the installed data and the build tree.
    if (given.has_parent_path()) dirs.push_back(given.parent_path());
    if (const char* d = std::getenv("TARVELLO_HELPDIR"); d && *d) dirs.emplace_back(d);
    dirs.emplace_back(fs::path(TARVELLO_INSTALL_DATADIR) / "help");
    dirs.emplace_back(fs::path(TARVELLO_BUILD_DATADIR) / "help");
    for (const fs::path& d : dirs)
        if (fs::path f = find_existing_file(d / name); !f.empty()) return f;
    return {};
}

// Context 12 gives "ctx-12". An empty anchor stands for the contents.
std::string help_anchor(unsigned command, unsigned long data) {
    if (command == HELP_CONTEXT) return "ctx-" + std::to_string(data);
    if (command == HELP_HELPONHELP) return "using-help";
    return {};
}

QWidget* show_help_window(const fs::path& html, const std::string& anchor) {
    // One window serves all requests. Closing it deletes it, which resets the QPointer to null, so
    // the next request builds a new one.
    static QPointer<QTextBrowser> window;
    if (!window) {
        window = new QTextBrowser();
        window->setObjectName(QStringLiteral("tarvello-help"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setWindowTitle(QStringLiteral("Tarvello Help"));
        window->setOpenExternalLinks(true);
        window->resize(760, 600);
    }
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(fs::absolute(html).string()));
    // setSource with the same file again only moves to the new anchor.
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    window->setSource(url);
    // Room below the last section, so that every section's heading can
    // stand at the top of the window, the short last ones too.
    QTextFrameFormat frame = window->document()->rootFrame()->frameFormat();
    // A viewport 400 high still gets a margin of 600; one 900 high gets 900.
    frame.setBottomMargin(std::max(window->viewport()->height(), 600));
    window->document()->rootFrame()->setFrameFormat(frame);
    // This scroll has to follow the margin change, because only the taller document lets a short
    // last section reach the top.
    window->scrollToAnchor(anchor.empty() ? QStringLiteral("contents") : QString::fromStdString(anchor));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Returns true as soon as the opener is started, before its outcome is known. A later failure is
// handled by the two handlers below, which need a running event loop.
bool open_help(const fs::path& html, const std::string& anchor, QWidget* /*parent*/) {
    if (!ensure_application()) return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(fs::absolute(html).string()));
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    // xdg-open answers once it has handed the page to a browser; a failure
    // (no browser, nothing to open it with) brings up the own window.
    auto* opener = new QProcess(qApp);
    opener->setProgram(QStringLiteral("xdg-open"));
    // Encoding keeps the address in one plain piece: a blank in the path goes out as %20.
    opener->setArguments({url.toString(QUrl::FullyEncoded)});
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    const fs::path page = html;
    // Covers an opener that did start, whether it exits with an error code or crashes. The page
    // and anchor are captured by value because open_help has returned by then.
    QObject::connect(opener, &QProcess::finished, opener, [opener, page, anchor](int code, QProcess::ExitStatus how) {
        if (how != QProcess::NormalExit || code != 0) show_help_window(page, anchor);
        opener->deleteLater();
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, page, anchor](QProcess::ProcessError e) {
        // A program that fails to start never emits finished, so that case is handled here. A
        // crash emits both signals; returning here keeps the window from being shown and the
        // opener released twice.
        if (e != QProcess::FailedToStart) return;
        show_help_window(page, anchor);
        opener->deleteLater();
    });
    opener->start();
    return true;
}

// The checks run in a fixed order: a null file or unknown command fails before the hook sees it,
// and an installed hook then decides the result alone, even for HELP_QUIT or without a display.
bool WinHelp(QWidget* parent, const char* file, unsigned command, unsigned long data) {
    if (!file) return false;
    if (command != HELP_CONTEXT && command != HELP_QUIT && command != HELP_INDEX && command != HELP_HELPONHELP)
        return false;
    HelpCall call{parent, file, command, data};
    HelpHook h;
    {
        std::lock_guard<std::mutex> lock(hook_mutex);
        // The hook is copied so that it runs with the mutex released; a hook that calls
        // set_help_hook would otherwise deadlock.
        h = hook();
    }
    if (h) return h(call);
    // Answered before the page lookup, so quitting succeeds even when no help page exists.
    if (command == HELP_QUIT) return true;
    if (!interactive()) {
        if (command == HELP_CONTEXT)
            std::fprintf(stderr, "Help: %s, context %lu\n", file, data);
        else if (command == HELP_HELPONHELP)
            std::fprintf(stderr, "Help: %s, using help\n", file);
        else
            std::fprintf(stderr, "Help: %s, contents\n", file);
        std::fflush(stderr);
        return true;
    }
    fs::path html = help_html_file(file);
    if (html.empty()) return false;
    return open_help(html, help_anchor(command, data), parent);
}

// Returns the previous hook so that a caller can put it back. An empty hook restores the normal
// handling in WinHelp.
HelpHook set_help_hook(HelpHook h) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    return std::exchange(hook(), std::move(h));
}

}  // namespace win
