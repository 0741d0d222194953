// Dialogs drawn from dialog templates.
//
// The template (looked up by resource id in GetModule()) decides which
// controls exist and where: positions and sizes in dialog units are
// converted with the template font's metrics (x * average char width / 4,
// y * char height / 8; "Helv", "MS Sans Serif" and "System" are the
// desktop's standard font, other faces are used by name). Windows classes
// "Edit", "ListBox", "ComboBox", "Button" (BS_* kinds), "Static" (SS_*
// kinds), "ScrollBar", and the custom controls "BorBtn" (push button; ids
// IDOK, IDCANCEL, IDHELP, IDYES, IDNO show the toolkit's standard button
// with its icon and text, the text in the language of the dialog's module:
// Qt's translation for the module's IDS_PACK_LOCALE string of respack.h,
// English without one), "BorCheck", "BorRadio", "BorShade" (style 1 a
// recessed frame, 6 a raised one, 2 and 3 a horizontal and a vertical dip
// line, 4 and 5 bump lines; a shade of another style is a line when it is
// at most 4 pixels thin, else a frame; a frame with a text is a group box),
// "BorStatic". Controls without WS_VISIBLE are hidden (a CONTROL statement
// has WS_VISIBLE unless it says NOT WS_VISIBLE), with WS_DISABLED disabled;
// Tab moves through the WS_TABSTOP controls in template order; auto radio
// buttons are exclusive within their WS_GROUP run and the arrow keys move
// through it; & marks a mnemonic (a static's mnemonic moves to the next
// control).
//
// Keys: Enter sends the command of the focused push button, else of the
// default push button (BS_DEFPUSHBUTTON), else IDOK (nothing when that
// button is disabled). Escape sends IDCANCEL; the window's close button
// sends WM_CLOSE, which the dialog answers by sending IDCANCEL (bind
// WM_CLOSE to change that); neither does anything when a control IDCANCEL
// exists and is disabled.
//
// Notifications sent to the dialog as WM_COMMAND (id, code): buttons,
// check boxes and radio buttons BN_CLICKED when clicked; list boxes with
// LBS_NOTIFY LBN_SELCHANGE when the user changes the selection and
// LBN_DBLCLK on a double click on a line, and LBN_ERRSPACE when a line
// does not fit; combo boxes CBN_SELCHANGE when the user picks another
// line, CBN_EDITCHANGE when the user edits the text, CBN_ERRSPACE; edits
// EN_CHANGE whenever the text changes (typing or SetText). Selection
// changes made through the control objects send no notification. Focus
// notifications are not sent.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/window.h>

class PLATFORM_OWL_EXPORT TDialog : public TWindowsObject {
public:
    // resource: the template's number or name in GetModule().
    TDialog(TWindowsObject* parent, win::ResId resource, TModule* module = nullptr);
    ~TDialog() override;

    const win::ResId& Resource() const { return resource_; }

    // Runs the dialog modally: makes its window and controls, binds the
    // control objects, calls SetupWindow, shows it and waits until it ends.
    // Returns the end code (IDOK, IDCANCEL or what ShutDownWindow got), or
    // -1 when the window could not be made (template missing; Status is
    // then EM_INVALIDWINDOW). Without a display and without a test hook
    // (testing.h) it returns IDCANCEL at once and makes nothing. While the
    // dialog waits for input its parent receives WM_ENTERIDLE. The window
    // is destroyed before Execute returns; the object stays.
    virtual int Execute();
    // Makes the window as a modeless dialog (shown, not waited for).
    bool Create() override;

    // Response to IDOK: CloseWindow(IDOK).
    virtual void Ok(TMessage& msg);
    // Response to IDCANCEL: ShutDownWindow(IDCANCEL), without CanClose.
    virtual void Cancel(TMessage& msg);

    // Ends with ret_value when CanClose() agrees.
    virtual void CloseWindow(int ret_value);
    void CloseWindow() override { CloseWindow(IDCANCEL); }
    // Ends a modal dialog with ret_value (Execute returns it) or destroys a
    // modeless one; does not ask CanClose.
    virtual void ShutDownWindow(int ret_value);
    void ShutDownWindow() override { ShutDownWindow(IDCANCEL); }
    void Destroy() override;

    bool IsModal() const { return modal_; }
    // True while a modal run has not ended.
    bool IsRunning() const { return running_ && !ended_; }

    // The window of control id, or nullptr (no window, no such control).
    HWND GetItemHandle(int id) const;
    // The template the window was made from (nullptr before that).
    const win::DialogTemplate* Template() const { return template_; }
    // Dialog units of this dialog's font in pixels.
    int DialogUnitsToPixelsX(int du) const;
    int DialogUnitsToPixelsY(int du) const;

private:
    friend struct DialogAccess;
    bool make_window(bool modal);
    void notify(int id, WORD code, HWND control);

    win::ResId resource_;
    const win::DialogTemplate* template_ = nullptr;
    int base_x_ = 6, base_y_ = 13;
    std::shared_ptr<TDialog*> self_;  // cleared when the window goes; notifications check it
    bool modal_ = false;
    bool running_ = false;
    bool ended_ = false;
    int end_code_ = IDCANCEL;
};
