/*
 * Offers window functions in the Windows style on top of Qt widgets, where a handle is a widget
 * pointer. A handle passed in is dereferenced here only after is_tracked has accepted it;
 * otherwise the caller gets the failure value. SendMessage runs the object's response before it
 * returns, while PostMessage leaves it to the event loop. The dialog item functions look up the
 * control first and then use the plain window functions, so a missing item fails there as a null
 * handle.
 */
#include "builder.h"
#include "core.h"

#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/owl/window.h>

#include <QApplication>
#include <QWidget>

using owl::detail::is_tracked;

// Dispatches on the caller's stack and returns what the response left in Result; a handle without
// an object gives 0.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    TWindowsObject* o = owl::detail::object_of(hwnd);
    if (!o) return 0;
    TMessage m = make_message(hwnd, message, wparam, lparam);
    o->Dispatch(m);
    return m.Result;
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (!is_tracked(hwnd)) return false;
    owl::detail::post_message(hwnd, message, wparam, lparam);
    return true;
}

void PostQuitMessage(int code) {
    owl::detail::post_quit(code);
}

TWindowsObject* GetWindowObject(HWND hwnd) {
    return owl::detail::object_of(hwnd);
}

bool IsWindow(HWND hwnd) {
    return is_tracked(hwnd);
}

bool EnableWindow(HWND hwnd, bool enable) {
    if (!is_tracked(hwnd)) return false;
    // Read before the change, because the return value tells the state the window had: true means
    // it was disabled.
    bool was_disabled = !hwnd->isEnabled();
    hwnd->setEnabled(enable);
    return was_disabled;
}

bool IsWindowEnabled(HWND hwnd) {
    return is_tracked(hwnd) && hwnd->isEnabled();
}

bool IsWindowVisible(HWND hwnd) {
    return is_tracked(hwnd) && hwnd->isVisible();
}

bool ShowWindow(HWND hwnd, int cmd_show) {
    if (!is_tracked(hwnd)) return false;
    // isHidden, not isVisible, so a control counts as shown even while its parent window is
    // hidden.
    bool was = !hwnd->isHidden();
    hwnd->setVisible(cmd_show != SW_HIDE);
    return was;
}

HWND SetFocus(HWND hwnd) {
    // Must be asked before the focus moves. An untracked handle leaves the focus alone and still
    // returns the present owner.
    HWND previous = GetFocus();
    if (is_tracked(hwnd)) hwnd->setFocus(Qt::OtherFocusReason);
    return previous;
}

HWND GetFocus() {
    QWidget* f = QApplication::focusWidget();
    if (!f) {
        // Without an active window (offscreen) the running dialog's focus counts.
        if (TDialog* d = owl::detail::top_modal(); d && d->HWindow) f = d->HWindow->focusWidget();
    }
    // The focus may sit on an inner widget that is no window of its own here, so the nearest
    // tracked ancestor is the answer.
    for (QWidget* w = f; w; w = w->parentWidget())
        if (is_tracked(w)) return w;
    return nullptr;
}

HWND GetParent(HWND hwnd) {
    if (!is_tracked(hwnd)) return nullptr;
    return hwnd->parentWidget();
}

HWND GetDlgItem(HWND dialog, int id) {
    auto* d = dynamic_cast<TDialog*>(owl::detail::object_of(dialog));
    return d ? d->GetItemHandle(id) : nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    return is_tracked(hwnd) ? owl::detail::id_of(hwnd) : 0;
}

int GetWindowText(HWND hwnd, char* buf, int size) {
    return owl::detail::copy_out(is_tracked(hwnd) ? owl::detail::widget_text(hwnd) : QString(), buf, size);
}

int GetWindowTextLength(HWND hwnd) {
    return is_tracked(hwnd) ? owl::detail::utf8_length(owl::detail::widget_text(hwnd)) : 0;
}

bool SetWindowText(HWND hwnd, const char* text) {
    return is_tracked(hwnd) && owl::detail::set_widget_text(hwnd, owl::detail::from_c(text));
}

int GetDlgItemText(HWND dialog, int id, char* buf, int size) {
    return GetWindowText(GetDlgItem(dialog, id), buf, size);
}

bool SetDlgItemText(HWND dialog, int id, const char* text) {
    return SetWindowText(GetDlgItem(dialog, id), text);
}

// 0x8000 as a short is negative, so callers test for a held key with GetKeyState(vk) < 0.
short GetKeyState(int vk) {
    return owl::detail::key_down(vk) ? static_cast<short>(0x8000) : 0;
}

long GetDialogBaseUnits() {
    // Without Qt there is no font to measure, so fixed units are returned: 6 in the low word, 13
    // in the high word.
    if (!owl::detail::ensure_qt()) return static_cast<long>(MAKELONG(6, 13));
    win::DialogTemplate standard;
    standard.font_size = 8;
    standard.font_face = "Helv";
    owl::detail::BaseUnits u = owl::detail::base_units(owl::detail::template_font(standard));
    return static_cast<long>(MAKELONG(static_cast<WORD>(u.x), static_cast<WORD>(u.y)));
}

void ShowWaitCursor() {
    if (!owl::detail::ensure_qt()) return;
    // Qt keeps override cursors on a stack. Changing the top one keeps repeated calls from piling
    // up entries.
    if (QApplication::overrideCursor())
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void ShowArrowCursor() {
    if (!owl::detail::ensure_qt()) return;
    // Empties the whole stack, so one call ends the wait cursor however many were set.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}
