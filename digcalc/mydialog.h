// TMyDialog: the dialog base with a Help button, shared by the check-digit,
// login and administration dialogs. It lives in a library of its own
// (Tarvello::mydialog, tarvello-mydialog) that every library and program
// with such dialogs links, so a process holds one definition of the class
// however many of them it loads.
//
// The dialog's resource id is also its help context: the Help button (998)
// opens KORVANE.HLP at that context. The module is the one whose resources
// the dialog and its control objects use; each library passes its own.
#pragma once

#ifndef __cplusplus
#error "mydialog.h is C++ only"
#endif

#include <tarvello/digcalc/mydialog_export.h>
#include <tarvello/platform/owl/dialog.h>

class TModule;

class MYDIALOG_EXPORT TMyDialog : public TDialog {
public:
    // Where the constructor without a module takes its module from.
    using ModuleSource = TModule* (*)();

    // Parent (may be nullptr) and resource id; the module is the one the
    // default module source answers (see SetDefaultModuleSource).
    TMyDialog(TWindowsObject* parent, int resource_id);
    // With the module whose resources the dialog uses (nullptr: as above).
    TMyDialog(TWindowsObject* parent, int resource_id, TModule* module);
    ~TMyDialog() override;

    // Control 998: opens KORVANE.HLP at the help context.
    virtual void HandleHelpButton(TMessage& msg);
    // The idle notification of the owner of a modal dialog: when F1 is held
    // down and a dialog waits, posts the command 998 to that dialog. Bound
    // only for dialogs that called AnswerEnterIdle().
    virtual void WMEnterIdle(TMessage& msg);

    int HelpContext() const { return help_context_; }
    TModule* Module() const { return module_; }

    // The module source of the constructor without a module: the library
    // that offers dialogs on this base sets it to its resource module when it
    // is set up (the check-digit library in _InitDigCalcModule, the login
    // library when it loads); the last one set holds. nullptr (the start)
    // gives the application's module. A program that shows the dialogs of
    // several libraries passes the module instead.
    static void SetDefaultModuleSource(ModuleSource source);
    static TModule* DefaultModule();

protected:
    // Lets F1 held in a modal dialog opened above this one act as that
    // dialog's Help button (the check-digit dialogs do).
    void AnswerEnterIdle();

    int help_context_;
    TModule* module_;
};
