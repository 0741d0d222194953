// Process-wide state of the window layer: which widget belongs to which
// window object, posted messages, the keys held down, the stack of running
// modal dialogs and their idle notification, and the test hooks.
#pragma once

#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/owl/types.h>

#include <QString>

#include <string>

class QWidget;
class TDialog;
class TWindowsObject;

namespace owl::detail {

// Makes the Qt application (when the program has none) and installs the
// input tracking; every entry point that makes windows calls it first.
// False when the program has a Qt application without widgets.
bool ensure_qt();

// Window registry. A tracked widget is a window of this layer (a dialog, a
// main window, a control, or a handle given as a parent); its object may
// be nullptr (a control without a control object). Entries go away when
// the widget is destroyed.
void track_widget(QWidget* w);
void set_object(QWidget* w, TWindowsObject* object);    // w must be tracked
void clear_object(QWidget* w, TWindowsObject* object);  // only if it is object's
bool is_tracked(const QWidget* w);
// Forgets w and the widgets inside it at once (a destroyed window's handle
// is invalid even while Qt deletes the widget later).
void untrack_tree(QWidget* w);
TWindowsObject* object_of(const QWidget* w);

// Queues msg for the object of target; dropped when target is gone.
void post_message(QWidget* target, UINT message, WPARAM wparam, LPARAM lparam);
void post_quit(int code);
// The code of the last quit request, and whether one is pending.
int quit_code();
bool take_quit_request();  // true once per request (clears it)

// Keys held down, from the key events seen; vk as in GetKeyState.
bool key_down(int vk);
int vk_from_qt(int qt_key);

// Modal dialogs, innermost last. Input to the innermost dialog schedules
// one WM_ENTERIDLE to its parent, sent when the event queue has drained.
void push_modal(TDialog* d);
void pop_modal(TDialog* d);
TDialog* top_modal();
void note_input();

ModalHook current_modal_hook();
ModelessHook current_modeless_hook();
ApplicationHook current_application_hook();

// Properties a control widget carries.
enum class Kind {
    kNone,
    kPushButton,
    kCheckBox,
    kRadioButton,
    kGroupBox,
    kFrame,
    kStatic,
    kEdit,
    kListBox,
    kComboBox,
    kScrollBar
};
int id_of(const QWidget* w);  // 0 when not a control
DWORD style_of(const QWidget* w);
Kind kind_of(const QWidget* w);
void set_control_props(QWidget* w, int id, DWORD style, Kind kind);
// The control (a widget with an id) that w is or is inside of, up to stop.
QWidget* control_of(QWidget* w, const QWidget* stop);

// Texts: C strings are UTF-8; nullptr counts as "".
QString from_c(const char* s);
// Copies text into buf as the classic calls do (at most size-1 bytes and a
// zero, never a split character); returns the bytes written.
int copy_out(const QString& text, char* buf, int size);
int utf8_length(const QString& text);
// The text of a window or control as GetWindowText gives it, and setting it.
QString widget_text(const QWidget* w);
bool set_widget_text(QWidget* w, const QString& text);

}  // namespace owl::detail
