// The administration program: its application object, its main window with
// the menu, and the start-up order.
//
// States: starting (the label application check, the engine, the record
// source's resources), logging in (inside the main window's set-up),
// ready (menu commands), ended. A login below level 100 ends the program
// through the quit message before any command can be chosen; closing the
// main window ends the message loop, after which the engine is stopped.
#pragma once

#include "messages.h"
#include "services.h"

#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/window.h>

#include <string>

namespace admtool {

inline constexpr const char* kApplicationName = "Ostrell Korvane Setup";
inline constexpr const char* kHelpFile = "KORVANE.HLP";

// Menu commands of MAIN_MENU.
enum Command : int {
    kCmUsers = 100,
    kCmLogSetup = 201,
    kCmLogEdit = 202,
    kCmLanguage = 300,
    kCmHelpIndex = 401,
    kCmUsingHelp = 402,
    kCmAbout = 403,
    kCmQuit = 404,
};

// Exit codes besides the application's status 0.
inline constexpr int kExitTarvelloRunning = -1;  // the label application runs
inline constexpr int kExitAccessDenied = 1;      // the login did not give level 100

class TSetupWindow : public TWindow {
public:
    TSetupWindow(TWindowsObject* parent, const char* title, TModule* module, Services services);

    void SetupWindow() override;

    void CmUsers(TMessage& msg);
    void CmLogSetup(TMessage& msg);
    void CmLogEdit(TMessage& msg);
    void CmLanguage(TMessage& msg);
    void CmHelpIndex(TMessage& msg);
    void CmUsingHelp(TMessage& msg);
    void CmQuit(TMessage& msg);
    void CmAbout(TMessage& msg);
    // F1 opens the help index, Ctrl+Q closes the window; other keys go to
    // the default handling.
    void WMKeyDown(TMessage& msg);
    // While a dialog owned by this window waits with F1 held down, that
    // dialog gets the command of its Help button (998).
    void WMEnterIdle(TMessage& msg);

    // The name typed at the login (empty before it or after a cancel).
    const std::string& LoginName() const { return login_name_; }

private:
    void PlaceHelpMenuRight();
    void ShowStatus();

    Services services_;
    std::string login_name_;
};

class TSetupApplication : public TApplication {
public:
    explicit TSetupApplication(Services services);
    void InitMainWindow() override;

private:
    Services services_;
};

// Runs the program: refuses to start while the label application runs
// (kExitTarvelloRunning), starts the engine (a failure is shown and the
// program goes on), takes the record source's own resources, runs the
// application and stops the engine. Returns the exit code.
int run_admtool(Services services);

}  // namespace admtool
