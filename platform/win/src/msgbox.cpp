// The message box: a hook for tests, stderr without a display, else a
// modal QMessageBox.
#include <tarvello/platform/win/buttontext.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/qtapp.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

namespace win {

namespace {

// Guards the hook shared by MessageBox and set_message_box_hook.
std::mutex hook_mutex;
MessageBoxHook& hook() {
    static MessageBoxHook h;
    return h;
}

// The answers of the buttons of a box, in order.
std::vector<int> buttons_of(unsigned flags) {
    // The order matters: default_answer indexes this list by the default-button bits. An unknown
    // type gets a single OK.
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        default:
            return {IDOK};
    }
}

StandardButton our_button(int answer) {
    switch (answer) {
        case IDCANCEL:
            return StandardButton::Cancel;
        case IDABORT:
            return StandardButton::Abort;
        case IDRETRY:
            return StandardButton::Retry;
        case IDIGNORE:
            return StandardButton::Ignore;
        case IDYES:
            return StandardButton::Yes;
        case IDNO:
            return StandardButton::No;
        default:
            return StandardButton::Ok;
    }
}

QMessageBox::StandardButton standard_button(int answer) {
    switch (answer) {
        case IDOK:
            return QMessageBox::Ok;
        case IDCANCEL:
            return QMessageBox::Cancel;
        case IDABORT:
            return QMessageBox::Abort;
        case IDRETRY:
            return QMessageBox::Retry;
        case IDIGNORE:
            return QMessageBox::Ignore;
        case IDYES:
            return QMessageBox::Yes;
        case IDNO:
            return QMessageBox::No;
        default:
            return QMessageBox::NoButton;
    }
}

// Only the icon bits count; a value that matches none of the four cases shows no icon.
QMessageBox::Icon icon_of(unsigned flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONHAND:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONEXCLAMATION:
            return QMessageBox::Warning;
        case MB_ICONASTERISK:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

// Builds the modal box from the call and translates the clicked button back into its ID* answer.
// Without a usable QApplication it returns the default answer and shows nothing.
int show_message_box(const MessageBoxCall& call) {
    if (!ensure_application()) return call.default_answer;
    QMessageBox box(icon_of(call.flags), QString::fromUtf8(call.caption.c_str()), QString::fromUtf8(call.text.c_str()),
                    QMessageBox::NoButton, call.parent);
    std::vector<int> answers = buttons_of(call.flags);
    // Pairs each button with its answer, since the result is found by button pointer and the box
    // may lay buttons out in another order.
    std::vector<std::pair<QAbstractButton*, int>> made;
    bool has_cancel = false;
    for (int a : answers) {
        QPushButton* b = box.addButton(standard_button(a));
        // With no locale the button keeps the text Qt gave it.
        if (!call.locale.empty()) b->setText(QString::fromStdString(standard_button_text(our_button(a), call.locale)));
        made.emplace_back(b, a);
        if (a == call.default_answer) box.setDefaultButton(b);
        if (a == IDCANCEL) {
            box.setEscapeButton(b);
            has_cancel = true;
        }
    }
    // Without Cancel, Escape is the safe answer: No, Abort, or the one OK.
    if (!has_cancel)
        for (auto& [b, a] : made)
            if (a == IDNO || a == IDABORT || answers.size() == 1) box.setEscapeButton(b);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (auto& [b, a] : made)
        if (b == clicked) return a;
    // Reached when no button of the list was clicked: Cancel if the box has one, else the default
    // answer.
    return has_cancel ? IDCANCEL : call.default_answer;
}

int default_answer(unsigned flags) {
    std::vector<int> answers = buttons_of(flags);
    // The default-button bits hold a zero-based index: with MB_YESNO, 0x100 gives 1 and so IDNO.
    std::size_t index = (flags & MB_DEFMASK) >> 8;
    // An index past the last button falls back to the first: 0x200 with MB_YESNO has only two
    // buttons and gives IDYES.
    if (index >= answers.size()) index = 0;
    return answers[index];
}

int MessageBox(QWidget* parent, const char* text, const char* caption, unsigned flags) {
    // A null module yields an empty locale, so the buttons keep the toolkit's own texts.
    return MessageBox(parent, text, caption, flags, nullptr);
}

// Fills in the whole call first, then picks one route: the hook if set, stderr plus the default
// answer when nobody can respond, else the real box. The hook therefore sees the same caption,
// locale and default answer the box would use.
int MessageBox(QWidget* parent, const char* text, const char* caption, unsigned flags, const Module* module) {
    MessageBoxCall call;
    call.locale = module_locale(module);
    call.parent = parent;
    call.text = text ? text : "";
    // A null or empty caption becomes "Error", while a null text becomes an empty one.
    call.caption = (caption && *caption) ? caption : "Error";
    call.flags = flags;
    call.default_answer = default_answer(flags);
    MessageBoxHook h;
    {
        std::lock_guard<std::mutex> lock(hook_mutex);
        // Copied under the lock and called outside it: a hook may show another message box or
        // replace itself, which would deadlock on this non-recursive mutex.
        h = hook();
    }
    if (h) return h(call);
    if (!interactive()) {
        std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text.c_str());
        std::fflush(stderr);
        return call.default_answer;
    }
    return show_message_box(call);
}

MessageBoxHook set_message_box_hook(MessageBoxHook h) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    // Returns the previous hook, so a caller can put it back later; an empty hook restores the
    // normal routes.
    return std::exchange(hook(), std::move(h));
}

bool MessageBeep(unsigned) {
    // Beeps only through a QApplication that already exists and never creates one for a sound; the
    // result is true either way.
    if (interactive() && qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
    return true;
}

}  // namespace win
