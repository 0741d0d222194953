/*
 * Tests message boxes and help requests at three depths: through hooks that record what a call
 * passes on, through the text printed on stderr without a display, and through real Qt windows on
 * the offscreen platform. A hook stays set until it is replaced, so each test that sets one clears
 * or restores it before the locals it captures are gone. Tests that open windows call
 * ensure_application first. A modal box blocks its caller, so a timer set beforehand inspects and
 * answers it from inside the box's own event loop.
 */
#include <tarvello/platform/win/buttontext.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/module.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/test_support/temp_dir.h>

#include "test_env.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <vector>

namespace {

using namespace win;

// The flags carry both the set of buttons and which of them is the default; without an
// MB_DEFBUTTON flag it is the first. MB_ABORTRETRYIGNORE with MB_DEFBUTTON2 thus gives IDRETRY,
// the second of three.
TEST(MessageBox, DefaultAnswers) {
    struct Case {
        unsigned flags;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON3, IDYES},  // beyond the buttons: the first
        {MB_RETRYCANCEL, IDRETRY},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_OK | MB_DEFBUTTON2, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(default_answer(c.flags), c.expected);
    }
}

// The hook's answer is returned unchecked: the second call gets IDNO although an MB_OK box has no
// such button.
TEST(MessageBox, HookRecordsAndAnswers) {
    std::vector<MessageBoxCall> calls;
    set_message_box_hook([&](const MessageBoxCall& c) {
        calls.push_back(c);
        return IDNO;
    });
    EXPECT_EQ(MessageBox(nullptr, "Create the table?", "Warning", MB_YESNO | MB_ICONEXCLAMATION), IDNO);
    EXPECT_EQ(MessageBox(nullptr, nullptr, nullptr, MB_OK), IDNO);
    // Setting an empty hook removes the current one and hands it back. It has to go before the
    // test ends, because it holds a reference to calls.
    MessageBoxHook old = set_message_box_hook({});
    EXPECT_TRUE(bool(old));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "Create the table?");
    EXPECT_EQ(calls[0].caption, "Warning");
    EXPECT_EQ(calls[0].flags, MB_YESNO | MB_ICONEXCLAMATION);
    // The default answer is worked out from the flags and given to the hook, independent of what
    // the hook then returns.
    EXPECT_EQ(calls[0].default_answer, IDYES);
    // Null texts reach the hook as strings: an empty text, and "Error" for the caption.
    EXPECT_EQ(calls[1].text, "");
    EXPECT_EQ(calls[1].caption, "Error");
}

TEST(MessageBox, HeadlessPrintsAndGivesTheDefault) {
    // Checked first because the rest holds only without a display, where MessageBox prints
    // "caption: text" and returns the default answer at once instead of waiting for a user.
    ASSERT_FALSE(interactive());  // the tests run offscreen
    testing::internal::CaptureStderr();
    int answer = MessageBox(nullptr, "Changes will take effect", "Information", MB_OKCANCEL | MB_DEFBUTTON2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(err, "Information: Changes will take effect\n");
    EXPECT_TRUE(MessageBeep(MB_ICONSTOP));
}

// WinHelp returns true for the requests the hook accepts. The unknown command and the null file
// name fail before the hook is asked, which is why only two of the four calls are recorded.
TEST(Help, HookRecordsRequests) {
    std::vector<HelpCall> calls;
    set_help_hook([&](const HelpCall& c) {
        calls.push_back(c);
        return true;
    });
    EXPECT_TRUE(WinHelp(nullptr, "KORVANE.HLP", HELP_CONTEXT, 445));
    EXPECT_TRUE(WinHelp(nullptr, "KORVANE.HLP", HELP_INDEX, 0));
    EXPECT_FALSE(WinHelp(nullptr, "KORVANE.HLP", 0x77, 0));  // unknown command: not passed on
    EXPECT_FALSE(WinHelp(nullptr, nullptr, HELP_INDEX, 0));
    set_help_hook({});
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].file, "KORVANE.HLP");
    EXPECT_EQ(calls[0].command, HELP_CONTEXT);
    EXPECT_EQ(calls[0].data, 445ul);
    EXPECT_EQ(calls[1].command, HELP_INDEX);
}

// Needs the hook to be empty, as the test above leaves it. HELP_QUIT succeeds but prints nothing,
// so three calls give two lines.
TEST(Help, HeadlessPrintsTheRequest) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE(WinHelp(nullptr, "KORVANE.HLP", HELP_CONTEXT, 442));
    EXPECT_TRUE(WinHelp(nullptr, "KORVANE.HLP", HELP_CONTENTS, 0));
    EXPECT_TRUE(WinHelp(nullptr, "KORVANE.HLP", HELP_QUIT, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Help: KORVANE.HLP, context 442\nHelp: KORVANE.HLP, contents\n");
}

// The shipped help has a section for every help context the dialogs use.
TEST(Help, ShippedHelpHasEveryContext) {
    // The name of the .HLP file is mapped to an .html file, here one in lower case.
    std::filesystem::path html = help_html_file("KORVANE.HLP");
    ASSERT_FALSE(html.empty());
    EXPECT_EQ(html.filename(), "korvane.html");
    std::ifstream in(html);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Each context needs both its section and a link to it; a section without a link could not be
    // reached from within the page.
    for (int ctx : {436, 437, 438, 439, 440, 441, 442, 444, 445, 446}) {
        EXPECT_NE(text.find("<section id=\"ctx-" + std::to_string(ctx) + "\">"), std::string::npos) << ctx;
        EXPECT_NE(text.find("href=\"#ctx-" + std::to_string(ctx) + "\""), std::string::npos) << ctx;
    }
    // a help file in a directory of its own is found there, in any case
    const std::string tmpl = test_support::make_temp_dir("tarvello-help").string();
    ASSERT_FALSE(tmpl.empty());
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the search on the next line.
    std::ofstream(std::filesystem::path(tmpl) / "Korvane.html") << "<html></html>";
    EXPECT_EQ(help_html_file(tmpl + "/KORVANE.HLP"), std::filesystem::path(tmpl) / "Korvane.html");
    test_support::remove_temp_dir(tmpl);
}

// Without a browser the help opens in our own window, each request at its
// own section: xdg-open missing, or xdg-open answering that nothing can
// open the page.
TEST(Help, WithoutABrowserOurWindowOpensAtTheSection) {
    ASSERT_NE(ensure_application(), nullptr);
    const std::filesystem::path html = help_html_file("KORVANE.HLP");
    ASSERT_FALSE(html.empty());
    const std::filesystem::path bin = test_support::make_temp_dir("tarvello-nobrowser");
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho 'xdg-open: no method available for opening' >&2\nexit 3\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
    // Copied into a string, since the pointer from getenv may not survive the setenv calls below.
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    struct Case {
        const char* path;  // PATH while help is asked for
        unsigned command;
        unsigned long context;
        const char* heading;  // the first line shown
    };
    // none names a directory that is not created, so no xdg-open is found there; failing holds
    // only the script above. Both strings must outlive cases, which keeps pointers into them.
    const std::string failing = bin.string(), none = (bin / "empty").string();
    const Case cases[] = {
        {none.c_str(), HELP_CONTEXT, 439, "Log file filter"},
        {failing.c_str(), HELP_CONTEXT, 438, "Login setup"},
        {failing.c_str(), HELP_CONTEXT, 446, "Check-digit algorithms"},
        {failing.c_str(), HELP_HELPONHELP, 0, "Using help"},
        {failing.c_str(), HELP_INDEX, 0, "Tarvello Help"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading);
        setenv("PATH", c.path, 1);
        // Hides the window left by the previous row, so that a visible one found below was opened
        // by this request.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "tarvello-help") w->hide();
        ASSERT_TRUE(open_help(html, help_anchor(c.command, c.context), nullptr));
        QTextBrowser* window = nullptr;
        // The window need not be there when open_help returns, so events are processed until it
        // shows. 500 turns with a sleep of 10 ms each wait at least 5 seconds before giving up.
        for (int i = 0; i < 500 && !window; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            usleep(10000);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "tarvello-help" && w->isVisible()) window = qobject_cast<QTextBrowser*>(w);
        }
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->source().fragment().toStdString(), help_anchor(c.command, c.context));
        QApplication::processEvents();
        // The fragment alone does not prove that the page scrolled. The text block just inside the
        // top left corner is what a reader sees first, so it must be the section's heading.
        const QString top = window->cursorForPosition(QPoint(4, 4)).block().text();
        EXPECT_EQ(top.toStdString(), c.heading);
        // A picture of the window at the browser's help, for a person to
        // look at (the README's is made so).
        const char* shots = std::getenv("TARVELLO_SCREENSHOT_DIR");
        // Only the first row has context 439, so one picture is made. It comes after the row's
        // checks because it moves the window to another section.
        if (shots && *shots && c.context == 439) {
            show_help_window(html, "ctx-436");
            EXPECT_TRUE(window->grab().save(
                QString::fromStdString((std::filesystem::path(shots) / "help-window.png").string())));
        }
    }
    setenv("PATH", old_path.c_str(), 1);
    test_support::remove_temp_dir(bin);
}

// With a display the box is a real Qt message box: caption, text, icon and
// buttons; the button pressed is the answer. Driven offscreen from a timer.
TEST(MessageBox, QtBoxShowsItsButtonsAndAnswersThePressedOne) {
    ASSERT_NE(ensure_application(), nullptr);
    // Escape is tried on boxes with and without a Cancel button: MB_OK then gives IDOK and
    // MB_YESNO gives IDNO.
    struct Case {
        unsigned flags;
        std::vector<QMessageBox::StandardButton> buttons;
        QMessageBox::Icon icon;
        int press;  // index of the button to press, -1: Escape
        int expected;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::Question, 1, IDNO},
        {MB_OKCANCEL | MB_ICONSTOP | MB_DEFBUTTON2,
         {QMessageBox::Ok, QMessageBox::Cancel},
         QMessageBox::Critical,
         -1,
         IDCANCEL},
        {MB_OK | MB_ICONEXCLAMATION, {QMessageBox::Ok}, QMessageBox::Warning, -1, IDOK},
        {MB_YESNO, {QMessageBox::Yes, QMessageBox::No}, QMessageBox::NoIcon, -1, IDNO},
        {MB_RETRYCANCEL | MB_ICONINFORMATION,
         {QMessageBox::Retry, QMessageBox::Cancel},
         QMessageBox::Information,
         0,
         IDRETRY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // Filled in by the timer's function while the box is open and checked after it has closed.
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        std::vector<QMessageBox::StandardButton> buttons;
        QAbstractButton* default_button = nullptr;
        // Has to be set before show_message_box, which does not return until the box is answered.
        // The timer fires in the box's event loop, when the box is the active modal widget.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                buttons.push_back(box->standardButton(b));
            default_button = box->defaultButton();
            if (c.press < 0) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // sendEvent delivers the key at once and does not take ownership, so the event can
                // live on the stack.
                QApplication::sendEvent(box, &escape);
            } else {
                // The index counts in the row's own list, not in box->buttons(), whose order need
                // not be the same.
                box->button(c.buttons[std::size_t(c.press)])->click();
            }
        });
        // The call is filled by hand and given straight to the Qt box, because MessageBox would
        // only print it on the offscreen platform.
        MessageBoxCall call;
        call.text = "Text";
        call.caption = "Caption";
        call.flags = c.flags;
        call.default_answer = default_answer(c.flags);
        EXPECT_EQ(show_message_box(call), c.expected);
        EXPECT_EQ(caption, "Caption");
        EXPECT_EQ(text, "Text");
        EXPECT_EQ(icon, c.icon);
        // The order of the buttons is not part of the test, so both lists are sorted before they
        // are compared.
        std::sort(buttons.begin(), buttons.end());
        auto want = c.buttons;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(buttons, want);
        // Tests only that the box had a default button, not which one. The pointer must not be
        // followed here, as the box has already been answered.
        ASSERT_NE(default_button, nullptr);
    }
}

}  // namespace

namespace {

using namespace win;

// The standard buttons of a message box speak the language of the module
// that shows it (its language pack's locale): German from Qt's own
// translations, English as written, the toolkit's texts without a module.
TEST(MessageBox, StandardButtonsInTheModulesLanguage) {
    ASSERT_NE(ensure_application(), nullptr);
    // String 65002 of a module holds its locale, so a script with that one entry is enough to act
    // as a language pack.
    auto german = Module::from_text("LNG_GER", "STRINGTABLE\nBEGIN\n  65002, \"de\"\nEND\n");
    auto english = Module::from_text("LNG_ENG", "STRINGTABLE\nBEGIN\n  65002, \"en\"\nEND\n");
    ASSERT_TRUE(german && english);
    EXPECT_EQ(module_locale(german.get()), "de");
    EXPECT_EQ(module_locale(nullptr), "");

    // MessageBox hands the module's language to the box.
    std::string locale = "unset";
    // The variable starts as "unset" so that the empty locale expected from the second call proves
    // that the hook ran and wrote it.
    auto previous = set_message_box_hook([&](const MessageBoxCall& call) {
        locale = call.locale;
        return IDYES;
    });
    EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", MB_YESNO, german.get()), IDYES);
    EXPECT_EQ(locale, "de");
    EXPECT_EQ(MessageBox(nullptr, "Text", "Caption", MB_YESNO), IDYES);
    EXPECT_EQ(locale, "");
    // Puts back whatever hook was set before, and drops the one that refers to the local variable.
    set_message_box_hook(previous);

    // The texts include the ampersand that marks the shortcut key where the translation has one:
    // "&Ja" does, "Abbrechen" does not.
    struct Case {
        std::string locale;
        unsigned flags;
        std::vector<std::string> texts;
    } cases[] = {
        {"de", MB_YESNOCANCEL, {"&Ja", "&Nein", "Abbrechen"}},
        {"de", MB_OK, {"OK"}},
        {"en", MB_YESNO, {"&Yes", "&No"}},
        {"", MB_OKCANCEL, {"OK", "Cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        std::vector<std::string> texts;
        // Reads the texts while the box is open, then presses the first button just to end it; the
        // answer does not matter here.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* b : box->buttons())
                texts.push_back(b->text().toStdString());
            box->buttons().front()->click();
        });
        // The locale is set directly, so no module is needed to try each language.
        MessageBoxCall call;
        call.text = "Text";
        call.flags = c.flags;
        call.locale = c.locale;
        call.default_answer = default_answer(c.flags);
        show_message_box(call);
        std::sort(texts.begin(), texts.end());
        auto want = c.texts;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(texts, want);
    }
    // the dialogs use the same texts
    EXPECT_EQ(standard_button_text(StandardButton::Help, "de"), "Hilfe");
    EXPECT_EQ(standard_button_text(StandardButton::Retry, "en"), "Retry");
}

}  // namespace
