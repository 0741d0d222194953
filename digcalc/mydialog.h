// TMyDialog: the dialog base with a Help button, shared by the check-digit,
// login and administration dialogs.
//
// The dialog's resource id is also its help context: the Help button (998)
// opens KORVANE.HLP at that context. In the check-digit library the base
// also answers the idle notification that the owner of a modal dialog
// receives, so that F1 held in a dialog opened above it acts as that
// dialog's Help button.
//
// The source (digcalc/src/mydialog.cpp) is compiled into each library that
// offers the class. Such a library defines TMyDialogDefaultModule() (see
// digcalc/src/mydialog_module.h), the module of the constructor without a
// module, and compiles with TMYDIALOG_ENTERIDLE=1 when the base is to
// answer the idle notification. It should link with -Bsymbolic-functions,
// so that its dialogs reach its own copy of the class.
#pragma once

#ifndef __cplusplus
#error "mydialog.h is C++ only"
#endif

#include <tarvello/platform/owl/dialog.h>

#define TMYDIALOG_EXPORT __attribute__((visibility("default")))

class TModule;

class TMYDIALOG_EXPORT TMyDialog : public TDialog {
public:
    // Parent (may be nullptr) and resource id; the module is the library's
    // resource module.
    TMyDialog(TWindowsObject* parent, int resource_id);
    // With the module whose resources the dialog uses (nullptr: as above).
    TMyDialog(TWindowsObject* parent, int resource_id, TModule* module);
    ~TMyDialog() override;

    // Control 998: opens KORVANE.HLP at the help context.
    virtual void HandleHelpButton(TMessage& msg);
    // The idle notification of the owner of a modal dialog: when F1 is held
    // down and a dialog waits, posts the command 998 to that dialog.
    virtual void WMEnterIdle(TMessage& msg);

    int HelpContext() const { return help_context_; }
    TModule* Module() const { return module_; }

protected:
    int help_context_;
    TModule* module_;

private:
    void bind_responses();
};
