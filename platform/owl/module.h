// Module and application objects.
//
// A module object is a named set of resources (dialog templates, menus,
// strings: win::Module) and runs dialogs: each library of the system owns
// one ("DigCalc", "Login", ...). The application object is the program's
// module and runs its main window.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/types.h>
#include <tarvello/platform/win/module.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

class TWindowsObject;

class PLATFORM_OWL_EXPORT TModule {
public:
    // The resources embedded under name (win::Module::embedded). Status is 0
    // when they exist, else EM_INVALIDMODULE (the object then has no
    // resources).
    explicit TModule(const char* name);
    // With the given resources, which must outlive the object; nullptr:
    // no resources (Status 0).
    TModule(const char* name, const win::Module* resources);
    // Owns the resources; nullptr: no resources (Status 0).
    TModule(const char* name, std::unique_ptr<win::Module> resources);
    // Asks source for the resources at every use (for modules whose file
    // may be reloaded, such as RESPACK); source may answer nullptr.
    TModule(const char* name, std::function<const win::Module*()> source);
    virtual ~TModule();
    TModule(const TModule&) = delete;
    TModule& operator=(const TModule&) = delete;

    int Status = 0;

    const char* GetName() const { return name_.c_str(); }
    // The resources now; nullptr when the module has none.
    const win::Module* Resources() const;
    const win::DialogTemplate* Dialog(const win::ResId& id) const;
    const win::MenuTemplate* Menu(const win::ResId& id) const;
    // String id into buf (at most size-1 bytes and a zero); the number of
    // bytes copied, 0 (and "" when size > 0) when there is no such string.
    int LoadString(unsigned id, char* buf, int size) const;

    // Runs a dialog (a TDialog) modally and deletes it afterwards. Returns
    // the dialog's end code (IDOK, IDCANCEL, or what it closed with); -1
    // when dialog is nullptr, not a dialog, or its window could not be made
    // (template missing). Without a display and without a test hook the
    // dialog ends at once with IDCANCEL.
    virtual int ExecDialog(TWindowsObject* dialog);

    // Makes the window of window (Create). Returns window, or nullptr after
    // deleting it when its window could not be made.
    virtual TWindowsObject* MakeWindow(TWindowsObject* window);

    // The window object of a handle, as a parent for dialogs: the object
    // that owns the window when it is one of ours, else an alias object for
    // the handle kept by this module until it is destroyed (never delete
    // it). handle nullptr gives an alias without a window. Never nullptr.
    TWindowsObject* GetParentObject(HWND handle);

private:
    std::string name_;
    std::unique_ptr<win::Module> owned_;
    std::function<const win::Module*()> source_;
    std::map<HWND, std::unique_ptr<TWindowsObject>> aliases_;
};

// RESPACK's export 2 as a module object: a process-wide module named
// "RESPACK" whose resources are win::respack_module() at each use (so they
// follow a reload after win::respack_unload()). Owned by this layer; never
// nullptr, but Resources() is nullptr while RESPACK.DLL is missing or invalid.
PLATFORM_OWL_EXPORT TModule* GetRespackModule();

// The program's application object. InitMainWindow makes MainWindow (the
// default: a TWindow titled with the application's name); Run makes and
// shows it and runs the message loop until the main window is closed or
// PostQuitMessage is called, then deletes it.
//
// Without a display and without an application test hook (testing.h) Run
// makes the main window (so its SetupWindow runs) and ends at once instead
// of waiting for a person.
class PLATFORM_OWL_EXPORT TApplication : public TModule {
public:
    // resources nullptr: the resources embedded under name, when there are.
    explicit TApplication(const char* name, const win::Module* resources = nullptr);
    ~TApplication() override;

    TWindowsObject* MainWindow = nullptr;

    virtual void InitApplication();
    virtual void InitInstance();
    virtual void InitMainWindow();
    // Whether the application may end; the base asks MainWindow->CanClose().
    virtual bool CanClose();
    // Returns Status: 0, the code given to PostQuitMessage, or an EM_* code
    // when the main window could not be made.
    virtual int Run();
};

// The current application object: the last one constructed and not yet
// destroyed, else a default one named "Tarvello" (made on first use, never
// deleted). Never nullptr.
PLATFORM_OWL_EXPORT TApplication* GetApplicationObject();
