// Running real dialogs in tests (QT_QPA_PLATFORM=offscreen).
//
// Modeless dialogs have their own hook (set_modeless_hook), called once
// when each is shown.
//
// A modal hook is called when a modal dialog starts (after SetupWindow,
// with the window shown and the dialog's event loop running), once per
// dialog, nested dialogs included: a dialog opened from a response of
// another calls the hook again, and that inner call returns when the inner
// dialog has ended. The hook acts through the helpers below or through the
// control objects and ends the dialog (clicks OK, Cancel, ...); a dialog
// that is still running when the hook returns ends with IDCANCEL, so a
// test never waits for a person.
//
// The helpers act like a person: they send the mouse and key events the
// widgets get from a user, then let the dialog handle what follows
// (notifications, posted messages, idle notifications) before returning.
// They answer false when the control is missing, hidden or disabled.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TDialog;
class TApplication;
class TWindow;
class TWindowsObject;

namespace owl {

using ModalHook = std::function<void(TDialog&)>;
// Sets the hook (an empty function removes it); returns the previous one.
PLATFORM_OWL_EXPORT ModalHook set_modal_hook(ModalHook hook);

// Called when a modeless dialog has been made and shown (TDialog::Create,
// CreateDialog), with the dialog, before Create returns. The program goes
// on working meanwhile, so a hook that acts as a person would later (press
// Cancel in a print job's dialog) queues its action on the event loop;
// it runs when the program next handles its messages. Returns the
// previous hook.
using ModelessHook = std::function<void(TDialog&)>;
PLATFORM_OWL_EXPORT ModelessHook set_modeless_hook(ModelessHook hook);

// Called by TApplication::Run when its message loop starts, with the main
// window shown; when it returns the loop ends (as if the main window were
// closed). Returns the previous hook.
using ApplicationHook = std::function<void(TApplication&)>;
PLATFORM_OWL_EXPORT ApplicationHook set_application_hook(ApplicationHook hook);

// Sets a hook for the duration of a scope.
class ScopedModalHook {
public:
    explicit ScopedModalHook(ModalHook hook) : previous_(set_modal_hook(std::move(hook))) {}
    ~ScopedModalHook() { set_modal_hook(std::move(previous_)); }
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

private:
    ModalHook previous_;
};

// Queues action on the event loop: it runs when the program next handles
// its messages (a modal loop, DispatchWaitingMessages, process_events).
PLATFORM_OWL_EXPORT void post_action(std::function<void()> action);

// The most lines a list box or combo box holds (default 32767); a lower
// value lets a test reach the out-of-space path. Returns the previous value.
PLATFORM_OWL_EXPORT int set_list_capacity(int lines);
PLATFORM_OWL_EXPORT int list_capacity();

// Lets the event loop handle everything pending (posted messages, idle
// notifications), without waiting.
PLATFORM_OWL_EXPORT void process_events();

// The widget of control id in the running dialog, or nullptr.
PLATFORM_OWL_EXPORT HWND control(TDialog& dialog, int id);

// Clicks a push button, check box or radio button.
PLATFORM_OWL_EXPORT bool click(TDialog& dialog, int id);
// Clicks line index of a list box (selects it; toggles it in a multiple
// selection list) / double-clicks it.
PLATFORM_OWL_EXPORT bool click_line(TDialog& dialog, int id, int index);
PLATFORM_OWL_EXPORT bool double_click_line(TDialog& dialog, int id, int index);
// Picks line index of a combo box as a user does from its list.
PLATFORM_OWL_EXPORT bool choose_line(TDialog& dialog, int id, int index);
// Moves the focus to an edit (or an editable combo box), selects its text
// when replace is true and types text key by key (so the limit and the
// upper-case style apply).
PLATFORM_OWL_EXPORT bool type_text(TDialog& dialog, int id, std::string_view text, bool replace = true);
// Moves the focus to control id.
PLATFORM_OWL_EXPORT bool focus(TDialog& dialog, int id);
// Presses and releases a key (a Qt::Key value, with Qt::KeyboardModifiers)
// on the focused control of a dialog or main window, letting it go idle
// while the key is held, as a short key press does.
PLATFORM_OWL_EXPORT bool press_key(TWindowsObject& window, int qt_key, int qt_modifiers = 0);
// Chooses the menu item with command id of a main window's menu, as a
// person does; false when there is none or it is greyed.
PLATFORM_OWL_EXPORT bool choose_menu_item(TWindow& window, int id);

// What a person sees: the text of a control (edit, static, button, combo),
// the lines of a list or combo box, the selected lines, a check state.
PLATFORM_OWL_EXPORT std::string text(TDialog& dialog, int id);
PLATFORM_OWL_EXPORT std::vector<std::string> lines(TDialog& dialog, int id);
PLATFORM_OWL_EXPORT std::vector<int> selected_lines(TDialog& dialog, int id);
PLATFORM_OWL_EXPORT int check_state(TDialog& dialog, int id);  // BF_*, -1 when not a button
PLATFORM_OWL_EXPORT bool is_visible(TDialog& dialog, int id);
PLATFORM_OWL_EXPORT bool is_enabled(TDialog& dialog, int id);
// The control id with the focus, 0 when none.
PLATFORM_OWL_EXPORT int focused_id(TDialog& dialog);

}  // namespace owl
