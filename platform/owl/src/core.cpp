/*
 * Holds the shared state beneath the window classes and carries messages between them and Qt. A
 * registry maps widgets to their objects, and dynamic properties on each control record its id,
 * style and kind. Posted messages, idle notices and quit requests travel as private Qt events to
 * one dispatcher object, which turns them back into message calls or ends the event loop. An
 * application-wide filter tracks held keys and, when input reaches the innermost modal dialog,
 * schedules its idle notice. ensure_qt has to succeed before the filter sees any input. The state
 * is plain globals without locks.
 */
#include "core.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/windir.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariant>

#include <algorithm>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace owl {

namespace {

// Replaceable hooks and the list limit. Each setter returns the previous value, so a caller can
// install its own and put the old one back afterwards.
ModalHook g_modal_hook;
ModelessHook g_modeless_hook;
ApplicationHook g_application_hook;
int g_list_capacity = 32767;

}  // namespace

ModalHook set_modal_hook(ModalHook hook) {
    std::swap(g_modal_hook, hook);
    return hook;
}

ModelessHook set_modeless_hook(ModelessHook hook) {
    std::swap(g_modeless_hook, hook);
    return hook;
}

ApplicationHook set_application_hook(ApplicationHook hook) {
    std::swap(g_application_hook, hook);
    return hook;
}

// A negative count is stored as 0.
int set_list_capacity(int lines) {
    int old = g_list_capacity;
    g_list_capacity = std::max(0, lines);
    return old;
}

int list_capacity() {
    return g_list_capacity;
}

namespace detail {

ModalHook current_modal_hook() {
    return g_modal_hook;
}
ModelessHook current_modeless_hook() {
    return g_modeless_hook;
}
ApplicationHook current_application_hook() {
    return g_application_hook;
}

namespace {

// An entry with a null object means the widget is tracked but no object is attached; no entry
// means it is not tracked. The map is a local static so that it exists at first use, whatever the
// order of static initialization.
std::unordered_map<const QWidget*, TWindowsObject*>& registry() {
    static std::unordered_map<const QWidget*, TWindowsObject*> map;
    return map;
}

const QEvent::Type kPostedMessage = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kIdle = static_cast<QEvent::Type>(QEvent::registerEventType());
const QEvent::Type kQuit = static_cast<QEvent::Type>(QEvent::registerEventType());

struct PostedMessage : QEvent {
    PostedMessage(QWidget* t, UINT m, WPARAM w, LPARAM l)
        : QEvent(kPostedMessage), target(t), message(m), wparam(w), lparam(l) {}
    // The message may outlive its target. QPointer becomes null when the widget is destroyed, and
    // the dispatcher then drops the message.
    QPointer<QWidget> target;
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
};

struct QuitRequest : QEvent {
    explicit QuitRequest(int c) : QEvent(kQuit), code(c) {}
    int code;
};

// Running modal dialogs, innermost last.
std::vector<TDialog*> g_modal;
// True while an idle event is queued, so a burst of input yields one notice.
bool g_idle_pending = false;
// Set by post_quit and cleared by take_quit_request. The queued quit event is honoured only while
// this is still set.
bool g_quit_requested = false;
int g_quit_code = 0;
// Virtual key codes now held. Being a set, it is unharmed when the filter sees the same press
// again on its way to a parent widget.
std::set<int> g_keys_down;

// Tells the owner of the innermost modal dialog that the dialog has gone idle. The dialog is
// looked up on delivery, not when the input came, because it may have closed or another may have
// opened in between.
void send_idle() {
    // Cleared before dispatching, so that input arriving while the owner handles the message can
    // queue the next notice.
    g_idle_pending = false;
    TDialog* d = top_modal();
    if (!d || !d->IsRunning() || !d->HWindow) return;
    if (d->Template() && (d->Template()->style & win::DS_NOIDLEMSG)) return;
    TWindowsObject* owner = d->Parent;
    if (!owner) return;
    TMessage m = make_message(owner->HWindow, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(d->HWindow));
    m.Sender = d->HWindow;
    owner->Dispatch(m);
}

// Receives the layer's own events: posted messages, idle, quit.
class Dispatcher : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == kPostedMessage) {
            auto* pm = static_cast<PostedMessage*>(e);
            // SendMessage runs here, from the event loop, and not inside the post_message call.
            if (pm->target) SendMessage(pm->target, pm->message, pm->wparam, pm->lparam);
            return true;
        }
        if (e->type() == kIdle) {
            send_idle();
            return true;
        }
        if (e->type() == kQuit) {
            // If take_quit_request has already consumed the request, this leftover event must not
            // end a loop that was started later.
            if (g_quit_requested) QCoreApplication::exit(static_cast<QuitRequest*>(e)->code);
            return true;
        }
        return QObject::event(e);
    }
};

// Whether input to watched is input to the innermost modal dialog (and not
// to a message box or another window above or beside it).
bool input_to_top(QObject* watched) {
    TDialog* d = top_modal();
    auto* w = qobject_cast<QWidget*>(watched);
    return d && d->HWindow && w && w->window() == d->HWindow;
}

// Sees every key and mouse event of the application (before the widgets).
class InputTracker : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        switch (e->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease: {
                auto* k = static_cast<QKeyEvent*>(e);
                // Auto-repeat sends presses and releases for a key that is still down; taking them
                // would make the key flicker in g_keys_down and trigger idle notices.
                if (!k->isAutoRepeat()) {
                    int vk = vk_from_qt(k->key());
                    if (vk) {
                        if (e->type() == QEvent::KeyPress)
                            g_keys_down.insert(vk);
                        else
                            g_keys_down.erase(vk);
                    }
                    if (input_to_top(watched)) note_input();
                }
                break;
            }
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
                if (input_to_top(watched)) note_input();
                break;
            // Once another application is active, releases no longer arrive here, and keys held at
            // the switch would stay down for good.
            case QEvent::ApplicationDeactivate:
                g_keys_down.clear();
                break;
            default:
                break;
        }
        // The base filter returns false, so the event goes on to its widget; tracking never
        // consumes input.
        return QObject::eventFilter(watched, e);
    }
};

Dispatcher* dispatcher() {
    static Dispatcher* d = new Dispatcher;  // lives with the process
    return d;
}

}  // namespace

// Later calls return at once after a success, which keeps the filter from being installed twice. A
// failure is not remembered, so the next call tries again.
bool ensure_qt() {
    static bool done = false;
    if (done) return true;
    QApplication* app = win::ensure_application();
    if (!app) {
        qWarning("the program's Qt application has no widgets; no window can be shown");
        return false;
    }
    done = true;
    app->installEventFilter(new InputTracker);
    dispatcher();
    return true;
}

// Registers a widget once, with no object yet. The early return for known widgets avoids a second
// destroyed connection and keeps an attached object.
void track_widget(QWidget* w) {
    if (!w) return;
    auto [it, inserted] = registry().emplace(w, nullptr);
    if (!inserted) return;
    // By the time destroyed is emitted the QWidget part is gone, so w serves only as a key and is
    // not dereferenced. Erasing the entry matters because a new widget may get the same address.
    QObject::connect(w, &QObject::destroyed, [w] {
        auto found = registry().find(w);
        if (found == registry().end()) return;
        // The object may have been bound to another widget since; only a handle that still points
        // to this one is cleared.
        if (found->second && found->second->HWindow == w) found->second->HWindow = nullptr;
        registry().erase(found);
    });
}

void set_object(QWidget* w, TWindowsObject* object) {
    track_widget(w);
    registry()[w] = object;
}

// Does nothing if another object has taken over the widget. The entry itself stays, so the widget
// remains tracked.
void clear_object(QWidget* w, TWindowsObject* object) {
    auto it = registry().find(w);
    if (it != registry().end() && it->second == object) it->second = nullptr;
}

// Removes the widget and all its descendants from the registry. Their destroyed handlers then find
// no entry and leave the HWindow of any attached object as it is.
void untrack_tree(QWidget* w) {
    if (!w) return;
    for (QWidget* c : w->findChildren<QWidget*>())
        registry().erase(c);
    registry().erase(w);
}

bool is_tracked(const QWidget* w) {
    return w && registry().count(w) != 0;
}

TWindowsObject* object_of(const QWidget* w) {
    auto it = registry().find(w);
    return it == registry().end() ? nullptr : it->second;
}

// The event goes to the dispatcher rather than the target, and Qt owns it from here. Anything that
// wparam or lparam points to must stay valid until delivery.
void post_message(QWidget* target, UINT message, WPARAM wparam, LPARAM lparam) {
    QCoreApplication::postEvent(dispatcher(), new PostedMessage(target, message, wparam, lparam));
}

// The flag and code are stored before the event is posted, so code outside an event loop can also
// see the request through take_quit_request and quit_code.
void post_quit(int code) {
    ensure_qt();
    g_quit_requested = true;
    g_quit_code = code;
    QCoreApplication::postEvent(dispatcher(), new QuitRequest(code));
}

int quit_code() {
    return g_quit_code;
}

// Reads and clears in one step: only the first caller after a post_quit gets true. The code stays
// available from quit_code.
bool take_quit_request() {
    bool r = g_quit_requested;
    g_quit_requested = false;
    return r;
}

bool key_down(int vk) {
    return g_keys_down.count(vk) != 0;
}

// Letters and digits have the same values in both key sets, the ASCII codes, and pass straight
// through. Function keys are shifted by their distance from F1: Key_F3 gives VK_F1 + 2. The result
// 0 means no counterpart, and the tracker ignores such keys.
int vk_from_qt(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return VK_BACK;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as a key of its own. Mapping both to VK_TAB lets a release match
        // its press even if Shift changed in between.
        case Qt::Key_Backtab:
            return VK_TAB;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return VK_RETURN;
        case Qt::Key_Shift:
            return VK_SHIFT;
        case Qt::Key_Control:
            return VK_CONTROL;
        case Qt::Key_Alt:
            return VK_MENU;
        case Qt::Key_Escape:
            return VK_ESCAPE;
        case Qt::Key_Space:
            return VK_SPACE;
        case Qt::Key_PageUp:
            return VK_PRIOR;
        case Qt::Key_PageDown:
            return VK_NEXT;
        case Qt::Key_End:
            return VK_END;
        case Qt::Key_Home:
            return VK_HOME;
        case Qt::Key_Left:
            return VK_LEFT;
        case Qt::Key_Up:
            return VK_UP;
        case Qt::Key_Right:
            return VK_RIGHT;
        case Qt::Key_Down:
            return VK_DOWN;
        case Qt::Key_Insert:
            return VK_INSERT;
        case Qt::Key_Delete:
            return VK_DELETE;
        default:
            return 0;
    }
}

void push_modal(TDialog* d) {
    g_modal.push_back(d);
}

// Searches the whole stack, so a dialog may leave while others are above it; one that is not
// listed is ignored.
void pop_modal(TDialog* d) {
    auto it = std::find(g_modal.begin(), g_modal.end(), d);
    if (it != g_modal.end()) g_modal.erase(it);
}

TDialog* top_modal() {
    return g_modal.empty() ? nullptr : g_modal.back();
}

// Low priority puts the idle event behind normal posted events, so the notice comes after the work
// that the input itself has queued.
void note_input() {
    if (g_idle_pending || g_modal.empty()) return;
    g_idle_pending = true;
    QCoreApplication::postEvent(dispatcher(), new QEvent(kIdle), Qt::LowEventPriority);
}

// This and the next two read the properties written by set_control_props; a property that was
// never set reads as 0.
int id_of(const QWidget* w) {
    return w ? w->property("owl_id").toInt() : 0;
}

DWORD style_of(const QWidget* w) {
    return w ? w->property("owl_style").toUInt() : 0;
}

Kind kind_of(const QWidget* w) {
    return w ? static_cast<Kind>(w->property("owl_kind").toInt()) : Kind::kNone;
}

void set_control_props(QWidget* w, int id, DWORD style, Kind kind) {
    w->setProperty("owl_id", id);
    w->setProperty("owl_style", static_cast<uint>(style));
    w->setProperty("owl_kind", static_cast<int>(kind));
}

// Climbs from an inner widget, such as the line edit within a combo box, to the control that
// contains it. The search ends before stop, which is not examined itself; null means no control
// was found on the way.
QWidget* control_of(QWidget* w, const QWidget* stop) {
    for (; w && w != stop; w = w->parentWidget())
        if (kind_of(w) != Kind::kNone) return w;
    return nullptr;
}

QString from_c(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

int utf8_length(const QString& text) {
    return static_cast<int>(text.toUtf8().size());
}

// Returns the bytes written without the terminator. For "añb" (4 bytes) a size of 4 leaves room
// for 3, giving "añ"; a size of 3 leaves 2, which would split the "ñ", so only "a" is copied and 1
// returned. A null buffer or a size below 1 writes nothing.
int copy_out(const QString& text, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    QByteArray b = text.toUtf8();
    // never end inside a UTF-8 character
    int n = static_cast<int>(
        win::utf8_cut(std::string_view(b.constData(), static_cast<size_t>(b.size())), static_cast<size_t>(size - 1)));
    std::memcpy(buf, b.constData(), static_cast<size_t>(n));
    buf[n] = '\0';
    return n;
}

QString widget_text(const QWidget* w) {
    if (!w) return {};
    if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->text();
    // The program's side expects "\r\n", while Qt keeps "\n"; set_widget_text converts the other
    // way.
    if (auto* p = qobject_cast<const QPlainTextEdit*>(w)) return p->toPlainText().replace("\n", "\r\n");
    if (auto* c = qobject_cast<const QComboBox*>(w)) return c->currentText();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->title();
    // Tested last, so a control that is itself a top-level window still gives its own text rather
    // than a window title.
    if (w->isWindow()) return w->windowTitle();
    return {};
}

// Returns whether the widget is of a type that can hold text, not whether the text changed: a
// combo box without a matching item still gives true.
bool set_widget_text(QWidget* w, const QString& text) {
    if (!w) return false;
    DWORD style = style_of(w);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Case styles are applied here because the text comes from the program, not from typing.
        // The bits are read as edit styles only when the kind is kEdit.
        if (kind_of(w) == Kind::kEdit && (style & win::ES_UPPERCASE))
            e->setText(text.toUpper());
        else if (kind_of(w) == Kind::kEdit && (style & win::ES_LOWERCASE))
            e->setText(text.toLower());
        else
            e->setText(text);
        return true;
    }
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) {
        QString t = text;
        p->setPlainText(t.replace("\r\n", "\n"));
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        if (c->isEditable()) {
            c->setEditText(text);
        } else {
            // A fixed list can only select. The first item that begins with the text wins,
            // ignoring case: with "Anna" and "Anders", "an" selects index 0. Empty text matches
            // the first item, and no match gives -1, which clears the selection.
            int found = -1;
            for (int i = 0; i < c->count() && found < 0; ++i)
                if (c->itemText(i).startsWith(text, Qt::CaseInsensitive)) found = i;
            // Keeps the change from being signalled as if the user had picked an item.
            QSignalBlocker block(c);
            c->setCurrentIndex(found);
        }
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
        return true;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
        return true;
    }
    if (w->isWindow()) {
        w->setWindowTitle(text);
        return true;
    }
    return false;
}

}  // namespace detail

// Handlers may post further events, so the queue is worked through several times. The number of
// passes is fixed; callers cannot rely on an empty queue afterwards.
void process_events() {
    detail::ensure_qt();
    for (int pass = 0; pass < 8; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Runs the action later from the event loop, after the caller has returned, so whatever it
// captures must live until then. An empty action, or one posted when no usable application exists,
// is dropped silently.
void post_action(std::function<void()> action) {
    if (!action || !detail::ensure_qt()) return;
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

}  // namespace owl
