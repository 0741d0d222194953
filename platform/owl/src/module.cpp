/*
 * Finds resources for dialogs, menus and strings, and runs an application from setup to its exit
 * code. Each TModule reaches its resources through source_, a function that hides whether they are
 * embedded, borrowed, owned or looked up on each call. TApplication is a module as well: Run calls
 * the Init methods, runs the Qt loop and deletes the main window, with Status deciding whether
 * each stage goes ahead. g_current holds the application that GetApplicationObject returns.
 */
#include "core.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/owl/window.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/respack.h>

#include <QApplication>
#include <QTimer>

// ---- TModule ----

TModule::TModule(const char* name) : name_(name ? name : "") {
    const win::Module* m = win::Module::embedded(name_);
    if (m)
        source_ = [m] { return m; };
    else
        Status = EM_INVALIDMODULE;
}

TModule::TModule(const char* name, const win::Module* resources) : name_(name ? name : "") {
    // The resources are borrowed and must outlive the module. Null is no error here: Status is not
    // set, and Dialog and Menu return nullptr.
    if (resources) source_ = [resources] { return resources; };
}

TModule::TModule(const char* name, std::unique_ptr<win::Module> resources)
    : name_(name ? name : ""), owned_(std::move(resources)) {
    if (owned_) {
        // A std::function must be copyable and so cannot hold the unique_ptr; it captures the raw
        // pointer while owned_ keeps the resources alive.
        const win::Module* m = owned_.get();
        source_ = [m] { return m; };
    }
}

TModule::TModule(const char* name, std::function<const win::Module*()> source)
    : name_(name ? name : ""), source_(std::move(source)) {}

TModule::~TModule() = default;

const win::Module* TModule::Resources() const {
    // Asked anew each time and not cached, so a source may give a different module later.
    return source_ ? source_() : nullptr;
}

const win::DialogTemplate* TModule::Dialog(const win::ResId& id) const {
    const win::Module* m = Resources();
    return m ? m->dialog(id) : nullptr;
}

const win::MenuTemplate* TModule::Menu(const win::ResId& id) const {
    const win::Module* m = Resources();
    return m ? m->menu(id) : nullptr;
}

int TModule::LoadString(unsigned id, char* buf, int size) const {
    return win::LoadString(Resources(), id, buf, size);
}

// Takes ownership of dialog on every path, so the caller's pointer is dead afterwards, even when
// the object is no TDialog and -1 comes back.
int TModule::ExecDialog(TWindowsObject* dialog) {
    auto* d = dynamic_cast<TDialog*>(dialog);
    if (!d) {
        delete dialog;
        return -1;
    }
    int result = d->Execute();
    delete d;
    return result;
}

// A window that cannot be created is deleted, so callers must go on with the returned pointer, as
// InitInstance does.
TWindowsObject* TModule::MakeWindow(TWindowsObject* window) {
    if (!window) return nullptr;
    if (!window->Create()) {
        delete window;
        return nullptr;
    }
    return window;
}

namespace {

// Stands for a window of the program that this layer did not make.
class AliasWindow : public TWindowsObject {
public:
    AliasWindow(HWND handle, TModule* module) : TWindowsObject(nullptr, module) { rebind(handle); }
    ~AliasWindow() override { attach_window(nullptr); }
    // A handle whose window went away may come back as another window.
    void rebind(HWND handle) {
        if (handle && HWindow != handle) attach_window(handle);
    }
};

}  // namespace

// Objects of this layer come first; any other handle gets an alias that aliases_ owns, so callers
// must not delete it. Asking again for the same handle returns the same alias.
TWindowsObject* TModule::GetParentObject(HWND handle) {
    if (TWindowsObject* own = owl::detail::object_of(handle)) return own;
    auto& slot = aliases_[handle];
    if (!slot) slot = std::make_unique<AliasWindow>(handle, this);
    static_cast<AliasWindow*>(slot.get())->rebind(handle);
    return slot.get();
}

TModule* GetRespackModule() {
    static TModule respack("RESPACK", std::function<const win::Module*()>([] { return win::respack_module(); }));
    return &respack;
}

// ---- TApplication ----

namespace {

TApplication* g_current = nullptr;

// May return nullptr. The borrowing TModule constructor accepts that without setting Status, so an
// application with no resources of its own can still run.
const win::Module* own_resources(const char* name, const win::Module* given) {
    return given ? given : win::Module::embedded(name ? name : "");
}

}  // namespace

TApplication* GetApplicationObject() {
    if (!g_current) g_current = new TApplication("Tarvello");  // a default, kept for the process
    return g_current;
}

TApplication::TApplication(const char* name, const win::Module* resources)
    : TModule(name, own_resources(name, resources)) {
    g_current = this;
}

TApplication::~TApplication() {
    // Run has normally deleted the window and nulled the pointer by now; this covers an
    // application that never ran.
    delete MainWindow;
    MainWindow = nullptr;
    if (g_current == this) g_current = nullptr;
}

void TApplication::InitApplication() {}

void TApplication::InitMainWindow() {
    MainWindow = new TWindow(nullptr, GetName(), this);
}

void TApplication::InitInstance() {
    InitMainWindow();
    MainWindow = MakeWindow(MainWindow);
    if (!MainWindow) {
        Status = EM_INVALIDMAINWINDOW;
        return;
    }
    MainWindow->Show(SW_SHOWNORMAL);
}

bool TApplication::CanClose() {
    return !MainWindow || MainWindow->CanClose();
}

int TApplication::Run() {
    if (!owl::detail::ensure_qt()) return Status = EM_INVALIDMAINWINDOW;
    g_current = this;
    // The loop ends when the main window closes (or on PostQuitMessage),
    // not when some last window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // Drops a request left from before this run, which would otherwise end it at once.
    owl::detail::take_quit_request();
    InitApplication();
    if (Status == 0) InitInstance();
    if (Status == 0) {
        owl::ApplicationHook hook = owl::detail::current_application_hook();
        // A quit posted during the Init calls is picked up here, because Qt ignores an exit asked
        // for before its loop runs. The loop is then skipped and the posted code becomes the
        // result.
        bool quit_early = owl::detail::take_quit_request();
        if (quit_early) {
            Status = owl::detail::quit_code();
        } else if (hook || win::has_display()) {
            if (hook) {
                // Runs once the loop has started; the quit after it makes exec return when the
                // hook is done.
                QTimer::singleShot(0, qApp, [this, hook] {
                    hook(*this);
                    owl::detail::post_quit(0);
                });
            }
            int code = QApplication::exec();
            owl::detail::take_quit_request();
            Status = code;
        }
        // else: nobody can use the window; end at once.
    }
    delete MainWindow;
    MainWindow = nullptr;
    return Status;
}
