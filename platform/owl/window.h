// Window objects: the base of every window, dialog and control object, and
// the application's windows with a menu.
//
// A window object lives longer than its window: the object is made first
// (its constructor builds the child objects and the response table), the
// window (a Qt widget, HWindow) exists from Create() or Execute() until
// Destroy(). Objects form a tree: a child registers with its parent; when
// the parent is destroyed it deletes the control objects still registered
// with it and detaches the other children (a control object deleted earlier
// unregisters itself, so deleting controls in a destructor is fine).
//
// Response table: a derived class binds its response functions in its
// constructor, e.g.
//     on_command(102, &TAlgosDialog::HandleNewButton);           // every WM_COMMAND with id 102
//     on_notify(112, LBN_DBLCLK, &TRunLogDialog::ListDblClick);  // only that notification of 112
//     on_message(WM_ENTERIDLE, &TMyDialog::WMEnterIdle);         // any other message
// A later binding of the same key replaces the earlier one. Binding a
// virtual function calls the most derived override. A WM_COMMAND goes to
// the on_notify binding of its id and code, else to the on_command binding
// of its id, else to DefCommandProc; other messages go to their on_message
// binding, else to DefWndProc. Everything runs on the Qt (main) thread.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/types.h>
#include <tarvello/platform/win/resources.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

class TModule;
class TApplication;

using TResponse = std::function<void(TMessage&)>;

class PLATFORM_OWL_EXPORT TWindowsObject {
public:
    // parent may be nullptr. module nullptr: the parent's module, else the
    // application's (GetModule()).
    explicit TWindowsObject(TWindowsObject* parent, TModule* module = nullptr);
    virtual ~TWindowsObject();
    TWindowsObject(const TWindowsObject&) = delete;
    TWindowsObject& operator=(const TWindowsObject&) = delete;

    HWND HWindow = nullptr;  // the window while it exists, else nullptr
    TWindowsObject* Parent = nullptr;
    int Status = 0;  // 0, or an EM_* code when the window could not be made

    // The module whose resources this object uses: the one given to the
    // constructor, else the parent's, else the application's. Never nullptr.
    TModule* GetModule() const;
    // The application object (the program's, or a default one). Never nullptr.
    TApplication* GetApplication() const;

    // The window's caption (a control's text is read through its object).
    void SetCaption(const char* title);
    const std::string& GetCaption() const { return title_; }

    // Makes the window (not for dialogs run with Execute); true on success.
    // The base class has no window of its own and answers false.
    virtual bool Create();
    // Called once the window and its controls exist, before it is shown:
    // the place to fill controls. Derived classes call the base first.
    virtual void SetupWindow();
    // Asked before the window closes with OK or by CloseWindow; false keeps
    // it open. The base answers true.
    virtual bool CanClose();
    // Closes the window when CanClose() agrees.
    virtual void CloseWindow();
    // Closes the window without asking; for the application's main window
    // this ends the message loop. The object itself stays.
    virtual void ShutDownWindow();
    // Destroys the window (and its controls' windows); the object stays and
    // can make its window again.
    virtual void Destroy();
    // SW_SHOW / SW_SHOWNORMAL / SW_HIDE.
    void Show(int cmd_show);

    // Handles a message through the response table (see above).
    virtual void Dispatch(TMessage& msg);
    // What happens to a command without a response: nothing here.
    virtual void DefCommandProc(TMessage& msg);
    // What happens to another message without a response: WM_CLOSE calls
    // CloseWindow(); everything else is ignored.
    virtual void DefWndProc(TMessage& msg);

    // The child object with this control id, or nullptr.
    TWindowsObject* ChildWithId(int id) const;
    const std::vector<TWindowsObject*>& Children() const { return children_; }
    // The control id (controls), else 0.
    virtual int GetId() const { return 0; }

    // Bindings with any callable, for code outside the class (tests, small
    // programs). Member-function forms are below.
    void on_command(int id, TResponse response);
    void on_notify(int id, WORD code, TResponse response);
    void on_message(UINT message, TResponse response);

protected:
    template <class C>
    void on_command(int id, void (C::*handler)(TMessage&)) {
        on_command(id, bind_handler(handler));
    }
    template <class C>
    void on_notify(int id, WORD code, void (C::*handler)(TMessage&)) {
        on_notify(id, code, bind_handler(handler));
    }
    template <class C>
    void on_message(UINT message, void (C::*handler)(TMessage&)) {
        on_message(message, bind_handler(handler));
    }

    // Records HWindow and makes SendMessage reach this object through it
    // (w may be nullptr to forget the window).
    void attach_window(HWND w);
    // Control objects are deleted by their parent; other windows are not.
    virtual bool deleted_with_parent() const { return false; }

    std::string title_;

private:
    template <class C>
    TResponse bind_handler(void (C::*handler)(TMessage&)) {
        static_assert(std::is_base_of_v<TWindowsObject, C>, "handlers belong to window classes");
        C* self = static_cast<C*>(this);
        return [self, handler](TMessage& m) { (self->*handler)(m); };
    }

    TModule* module_ = nullptr;
    std::vector<TWindowsObject*> children_;
    std::map<int, TResponse> commands_;
    std::map<std::pair<int, WORD>, TResponse> notifications_;
    std::map<UINT, TResponse> messages_;
};

// Where and how a window appears (Create reads it).
struct TWindowAttr {
    DWORD Style = 0;
    int X = -1, Y = -1;  // -1: placed by the desktop
    int W = 640, H = 480;
};

// An application window with an optional menu from the module's resources.
// Menu items send WM_COMMAND with their id (LP.Hi 0, Sender nullptr); key
// presses in the window send WM_KEYDOWN with the virtual key; closing it
// sends WM_CLOSE (default: CloseWindow()). While a modal dialog whose
// parent is this window waits for input, the window receives WM_ENTERIDLE.
class PLATFORM_OWL_EXPORT TWindow : public TWindowsObject {
public:
    TWindow(TWindowsObject* parent, const char* title, TModule* module = nullptr);
    ~TWindow() override;

    TWindowAttr Attr;

    // Takes the menu resource from GetModule(); shown at once when the
    // window exists, else when it is made. False (and no menu) when the
    // module has no such menu.
    bool AssignMenu(const win::ResId& menu);

    bool Create() override;
    void Destroy() override;

private:
    void build_menu();
    win::ResId menu_;
    bool has_menu_ = false;
};
