// The application object, the main window and the start-up order.
#include "setupapp.h"

#include "about.h"
#include "icon.h"
#include "language.h"
#include "messages.h"
#include "settings.h"

#include <tarvello/login/login.h>
#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/running.h>
#include <tarvello/platform/win/styles.h>
#include <tarvello/recsrc/zajem.h>

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

namespace admtool {
namespace {

constexpr const char* kMainMenu = "MAIN_MENU";
constexpr const char* kMainIcon = "ICON_1";
constexpr int kEngineMode = 2;
constexpr int kSupervisionLevel = LOGIN_LEVEL_SUPERVISION;  // the only level admitted
constexpr int kWrongLogin = 0;  // the login's answer for an unknown user or a wrong password
constexpr int kLoginTries = 3;

void show_tarvello_running() {
    win::MessageBox(nullptr, message_text(kMsgCloseTarvello).c_str(), message_text(kMsgWarning).c_str(),
                    win::MB_OK | win::MB_ICONEXCLAMATION);
}

}  // namespace

TSetupWindow::TSetupWindow(TWindowsObject* parent, const char* title, TModule* module, Services services)
    : TWindow(parent, title, module), services_(std::move(services)) {
    Attr.W = 560;
    Attr.H = 360;
    on_command(kCmUsers, &TSetupWindow::CmUsers);
    on_command(kCmLogSetup, &TSetupWindow::CmLogSetup);
    on_command(kCmLogEdit, &TSetupWindow::CmLogEdit);
    on_command(kCmLanguage, &TSetupWindow::CmLanguage);
    on_command(kCmHelpIndex, &TSetupWindow::CmHelpIndex);
    on_command(kCmUsingHelp, &TSetupWindow::CmUsingHelp);
    on_command(kCmQuit, &TSetupWindow::CmQuit);
    on_command(kCmAbout, &TSetupWindow::CmAbout);
    on_message(WM_KEYDOWN, &TSetupWindow::WMKeyDown);
    on_message(WM_ENTERIDLE, &TSetupWindow::WMEnterIdle);
}

void TSetupWindow::SetupWindow() {
    TWindow::SetupWindow();
    AssignMenu(kMainMenu);
    PlaceHelpMenuRight();
    HWindow->setWindowIcon(program_icon(kMainIcon));
    SetCaption(message_text(kMsgMainCaption).c_str());

    read_system_directory();
    std::string login_dir = login_directory();
    char name[kLoginNameSize] = {};
    // A mistyped password may be typed again; a cancel, a table that cannot
    // be opened or a user without supervision rights ends at once.
    int level = kWrongLogin;
    for (int attempt = 1; services_.login && attempt <= kLoginTries; ++attempt) {
        level = services_.login(HWindow, name, login_dir);
        if (level != kWrongLogin || attempt == kLoginTries) break;
        win::MessageBox(HWindow, message_text(kMsgWrongLogin).c_str(), message_text(kMsgMessage).c_str(),
                        win::MB_OK | win::MB_ICONEXCLAMATION);
    }
    name[kLoginNameSize - 1] = '\0';
    login_name_ = name;
    if (level == kSupervisionLevel) {
        ShowStatus();
        return;
    }
    win::MessageBox(HWindow, message_text(kMsgAccessDenied).c_str(), message_text(kMsgMessage).c_str(),
                    win::MB_OK | win::MB_ICONEXCLAMATION);
    PostQuitMessage(kExitAccessDenied);
}

// The Help popup (the menu item marked HELP) stands at the right end of the
// menu bar: it moves to a bar of its own in the bar's right corner.
void TSetupWindow::PlaceHelpMenuRight() {
    auto* main = qobject_cast<QMainWindow*>(HWindow);
    const win::MenuTemplate* menu = GetModule()->Menu(kMainMenu);
    if (!main || !menu || !main->menuBar()) return;
    QMenuBar* bar = main->menuBar();
    QList<QAction*> actions = bar->actions();
    for (std::size_t i = 0; i < menu->items.size() && i < static_cast<std::size_t>(actions.size()); ++i) {
        if (!(menu->items[i].flags & win::MF_HELP) || !actions[static_cast<int>(i)]->menu()) continue;
        QAction* help = actions[static_cast<int>(i)];
        auto* corner = new QMenuBar(bar);
        bar->removeAction(help);
        corner->addAction(help);
        bar->setCornerWidget(corner, Qt::TopRightCorner);
        return;
    }
}

void TSetupWindow::CmUsers(TMessage&) {
    if (services_.user_setup) services_.user_setup(HWindow, program_system_directory());
}

void TSetupWindow::CmLogSetup(TMessage&) {
    if (services_.setup_log) services_.setup_log(table_path(program_system_directory(), "RUNLOG"), this);
}

void TSetupWindow::CmLogEdit(TMessage&) {
    std::string dir = log_directory();
    if (services_.browse_log) services_.browse_log(table_path(dir, "RUNLOG"), table_path(dir, "VARLOG"), this);
}

void TSetupWindow::CmLanguage(TMessage&) {
    if (win::label_application_running()) {
        show_tarvello_running();
        return;
    }
    GetApplication()->ExecDialog(new TLanguageDialog(this, kLanguageDialogId, GetModule()));
}

void TSetupWindow::CmHelpIndex(TMessage&) {
    win::WinHelp(HWindow, kHelpFile, win::HELP_INDEX, 0);
}

void TSetupWindow::CmUsingHelp(TMessage&) {
    win::WinHelp(HWindow, kHelpFile, win::HELP_HELPONHELP, 0);
}

void TSetupWindow::CmQuit(TMessage&) {
    CloseWindow();
}

void TSetupWindow::CmAbout(TMessage&) {
    show_about(HWindow);
}

void TSetupWindow::WMKeyDown(TMessage& msg) {
    if (msg.WParam == static_cast<WPARAM>(VK_F1)) {
        win::WinHelp(HWindow, kHelpFile, win::HELP_INDEX, 0);
        return;
    }
    // Ctrl+Q closes the program, as on the rest of the desktop.
    if (msg.WParam == static_cast<WPARAM>('Q') && GetKeyState(VK_CONTROL) < 0) {
        CloseWindow();
        return;
    }
    DefWndProc(msg);
}

// The main window shows who is logged in and on which directories the
// commands work.
void TSetupWindow::ShowStatus() {
    auto* main = qobject_cast<QMainWindow*>(HWindow);
    if (!main) return;
    auto* label = new QLabel(main);
    label->setObjectName("status");
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    auto line = [](unsigned id, const std::string& value) {
        std::string text = message_text(id);
        const size_t at = text.find("%s");
        return at == std::string::npos ? text + " " + value : text.replace(at, 2, value);
    };
    label->setText(QString::fromStdString(line(kMsgLoggedInAs, login_name_) + "\n\n" +
                                          line(kMsgSystemDirectory, program_system_directory()) + "\n" +
                                          line(kMsgLogDirectory, log_directory())));
    main->setCentralWidget(label);
}

// A menu that is open while F1 is pressed is left alone: the key neither
// chooses its item nor opens help.
void TSetupWindow::WMEnterIdle(TMessage& msg) {
    // A menu waiting for input has another WParam and returns here. GetKeyState is negative while
    // the key is down, so zero or more means F1 is up.
    if (msg.WParam != MSGF_DIALOGBOX || GetKeyState(VK_F1) >= 0) return;
    HWND dialog = reinterpret_cast<HWND>(msg.LParam);
    if (dialog) PostMessage(dialog, WM_COMMAND, IDHELP, 0);
}

TSetupApplication::TSetupApplication(Services services)
    : TApplication(kApplicationName, language_module()->Resources()), services_(std::move(services)) {}

void TSetupApplication::InitMainWindow() {
    // The window gets a copy of the services; the application keeps its own.
    MainWindow = new TSetupWindow(nullptr, GetName(), this, services_);
}

int run_admtool(Services services) {
    // Checked before the engine starts, so the early return has nothing to stop.
    if (win::label_application_running()) {
        show_tarvello_running();
        return kExitTarvelloRunning;
    }
    if (engine::start(kApplicationName, kEngineMode) != 0)
        win::MessageBox(nullptr, message_text(kMsgEngineInitError).c_str(), message_text(kMsgError).c_str(),
                        win::MB_OK);
    _InitZajemModule(1);
    int status;
    {
        // The inner block destroys the application before engine::stop, so its clean-up still
        // finds the engine in place.
        TSetupApplication app(std::move(services));
        status = app.Run();
    }
    engine::stop();
    return status;
}

}  // namespace admtool
