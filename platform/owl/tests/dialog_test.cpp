// The dialog layer driven offscreen through the modal hook: layout from a
// template, control objects, notifications, modal runs, keys, idle.
#include <tarvello/platform/owl/owl.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>

#include <tarvello/platform/win/qtapp.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFrame>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTranslator>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs dialogs, a menu and an application loop built from an in-memory resource script, and checks
// what they show, send and return. Most tests construct a dialog, pass run a lambda that acts on
// the live controls, and compare the end code once Execute has returned. The tests share one
// module parsed from the script, the hooks, and two globals written by a dialog procedure. A hook
// set without the scoped class therefore has to be removed by the test that set it, before the
// locals it captured go out of scope.
const char* const kScript = R"rc(
100 DIALOG 10, 10, 220, 140
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CLASS "BorDlg"
CAPTION "Probe"
FONT 8, "Helv"
BEGIN
  CONTROL "&Names:", -1, "STATIC", SS_LEFT | WS_CHILD | WS_VISIBLE, 8, 6, 80, 8
  CONTROL "", 101, "LISTBOX", LBS_NOTIFY | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP, 8, 16, 100, 60
  CONTROL "", 102, "LISTBOX", LBS_SORT | LBS_MULTIPLESEL | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 8, 80, 100, 40
  CONTROL "", 103, "EDIT", ES_UPPERCASE | WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 116, 16, 96, 12
  CONTROL "", 104, "COMBOBOX", CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP, 116, 32, 96, 60
  CONTROL "&Products", 109, "BorRadio", BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 116, 50, 90, 10
  CONTROL "&Digits", 110, "BorRadio", BS_AUTORADIOBUTTON | WS_CHILD | WS_VISIBLE, 116, 62, 90, 10
  CONTROL "&Complement", 111, "BorCheck", BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 116, 74, 90, 10
  CONTROL "&Manual", 112, "BUTTON", BS_CHECKBOX | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 116, 86, 90, 10
  CONTROL "", -1, "BorShade", 1 | WS_CHILD | WS_VISIBLE, 112, 46, 100, 54
  CONTROL "", -1, "BorShade", 2 | WS_CHILD | WS_VISIBLE, 0, 122, 220, 2
  CONTROL "&Open", 107, "BorBtn", BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 116, 102, 44, 14
  CONTROL "Hidden", 106, "BUTTON", NOT WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0, 0, 10, 10
  CONTROL "OK", 1, "BorBtn", BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 20, 126, 44, 12
  CONTROL "Cancel", 2, "BorBtn", BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 80, 126, 44, 12
  CONTROL "&Help", 998, "BorBtn", BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 140, 126, 44, 12
END

200 DIALOG 10, 10, 120, 60
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "No cancel button"
FONT 8, "Helv"
BEGIN
  CONTROL "", 201, "EDIT", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 8, 8, 100, 12
  CONTROL "OK", 1, "BorBtn", BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 8, 30, 44, 14
  CONTROL "&Help", 998, "BorBtn", BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_TABSTOP, 60, 30, 44, 14
END

400 DIALOG 0, 0, 32767, 32767
CAPTION "Absurd"
FONT 1000, "Helv"
BEGIN
  CONTROL "", 401, "EDIT", WS_BORDER, -32768, -32768, -5, 32767
  CONTROL "", 402, "COMBOBOX", CBS_DROPDOWN, 10, 10, 32767, -32768
  CONTROL "?", 403, "NoSuchClass", 0, 10, 10, 10, 10
END

300 MENU
BEGIN
  MENUITEM "&Users", 100
  POPUP "Log &file"
  BEGIN
    MENUITEM "&Setup", 201
    MENUITEM "&Edit", 202, GRAYED
  END
END
)rc";

// The script is parsed on the first call and the same object is returned from then on. It is never
// deleted, so a dialog in any test can refer to it. If parsing fails, the failure is recorded in
// whichever test called first.
TModule& module() {
    static TModule* m = [] {
        std::string error;
        auto res = win::Module::from_text("Probe", kScript, &error);
        EXPECT_TRUE(res) << error;
        return new TModule("Probe", std::move(res));
    }();
    return *m;
}

// A dialog with control objects for some of its controls, recording what
// reaches its responses.
class ProbeDialog : public TDialog {
public:
    // The control objects are attached by control id before any window exists; this class never
    // deletes them. The ids belong to template 100, hence the default.
    explicit ProbeDialog(TWindowsObject* parent, int id = 100) : TDialog(parent, id, &module()) {
        list = new TListBox(this, 101);
        sorted = new TListBox(this, 102);
        // The length 6 counts the terminating zero, so five bytes can be typed.
        edit = new TEdit(this, 103, 6);
        combo = new TComboBox(this, 104);
        products = new TRadioButton(this, 109);
        complement = new TCheckBox(this, 111);
        // A command handler for a control id gets that control's notifications whatever their
        // code, so on_list and on_combo read the code from LP.Hi. The edit is registered with
        // on_notify instead, which passes on EN_CHANGE alone.
        on_command(101, &ProbeDialog::on_list);
        on_notify(103, EN_CHANGE, &ProbeDialog::on_edit_changed);
        on_command(104, &ProbeDialog::on_combo);
        on_command(107, &ProbeDialog::on_open);
        on_command(112, &ProbeDialog::on_manual);
        on_command(IDHELP, &ProbeDialog::on_help);
    }
    // The base call comes first because the control objects need their widgets before lines can be
    // added. The tests rely on this content: "two" (index 1) starts out selected, and none of
    // these calls leaves a code in list_codes.
    void SetupWindow() override {
        TDialog::SetupWindow();
        ++setups;
        for (const char* s : {"one", "two", "three"})
            list->AddString(s);
        for (const char* s : {"b", "A", "c"})
            sorted->AddString(s);
        for (const char* s : {"Design", "Production"})
            combo->AddString(s);
        list->SetSelIndex(1);
    }
    bool CanClose() override { return allow_close; }
    void on_list(TMessage& m) { list_codes.push_back(m.LP.Hi); }
    void on_edit_changed(TMessage&) { ++edit_changes; }
    void on_combo(TMessage& m) { combo_codes.push_back(m.LP.Hi); }
    void on_manual(TMessage&) { ++manual_clicks; }
    void on_help(TMessage&) { ++helps; }
    // Runs a second dialog of the same kind with this one as its parent. Execute returns only when
    // the inner dialog has ended, so inner_result is already set when the click on control 107
    // returns to the hook.
    void on_open(TMessage&) { inner_result = ProbeDialog(this).Execute(); }

    TListBox* list;
    TListBox* sorted;
    TEdit* edit;
    TComboBox* combo;
    TRadioButton* products;
    TCheckBox* complement;
    // The answer of CanClose. Set to false, it makes the dialog refuse to end on OK.
    bool allow_close = true;
    int setups = 0, edit_changes = 0, manual_clicks = 0, helps = 0, inner_result = 0;
    std::vector<WORD> list_codes, combo_codes;
};

// Runs a dialog with a hook for the duration of one Execute.
int run(TDialog& d, owl::ModalHook hook) {
    // The previous hook comes back when this scope ends, after Execute has produced its result.
    // Dialogs opened from within d run inside that Execute and so meet the same hook.
    owl::ScopedModalHook scoped(std::move(hook));
    return d.Execute();
}

template <class W>
W* widget(TDialog& d, int id) {
    // The cast gives nullptr both for a missing control and for a widget of another class, so it
    // fits only ids whose kind the template fixes.
    return qobject_cast<W*>(owl::control(d, id));
}

TEST(Dialog, ControlsStandAtTheirConvertedPlacesWithTheirKinds) {
    struct Row {
        int id;
        const char* qt_class;
        int x, y, cx, cy;  // dialog units; cy -1: a combo box's own height
        bool visible;
    };
    // Places and sizes repeat the numbers of template 100. The exception is combo box 104: its
    // template height of 60 is not the height of the closed box, so -1 skips that check.
    const Row rows[] = {
        {101, "QListWidget", 8, 16, 100, 60, true},   {102, "QListWidget", 8, 80, 100, 40, true},
        {103, "QLineEdit", 116, 16, 96, 12, true},    {104, "QComboBox", 116, 32, 96, -1, true},
        {109, "QRadioButton", 116, 50, 90, 10, true}, {111, "QCheckBox", 116, 74, 90, 10, true},
        {112, "QCheckBox", 116, 86, 90, 10, true},    {107, "QPushButton", 116, 102, 44, 14, true},
        {106, "QPushButton", 0, 0, 10, 10, false},    {1, "QPushButton", 20, 126, 44, 12, true},
    };
    ProbeDialog d(nullptr);
    int seen = 0;
    int code = run(d, [&](TDialog& dlg) {
        ++seen;
        EXPECT_EQ(dlg.GetCaption(), "Probe");
        EXPECT_EQ(dlg.HWindow->width(), dlg.DialogUnitsToPixelsX(220));
        EXPECT_EQ(dlg.HWindow->height(), dlg.DialogUnitsToPixelsY(140));
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            QWidget* w = owl::control(dlg, r.id);
            // A failed ASSERT leaves only the lambda. The dialog is then still running, ends with
            // IDCANCEL, and the check of the end code after the run fails too.
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(w->inherits(r.qt_class)) << w->metaObject()->className();
            EXPECT_EQ(w->x(), dlg.DialogUnitsToPixelsX(r.x));
            EXPECT_EQ(w->y(), dlg.DialogUnitsToPixelsY(r.y));
            EXPECT_EQ(w->width(), dlg.DialogUnitsToPixelsX(r.cx));
            if (r.cy >= 0) {
                EXPECT_EQ(w->height(), dlg.DialogUnitsToPixelsY(r.cy));
            }
            EXPECT_EQ(owl::is_visible(dlg, r.id), r.visible);
        }
        // A dialog unit follows the font: 4 horizontal units are about one
        // average character, 8 vertical units one line.
        QFontMetrics fm(dlg.HWindow->font());
        EXPECT_NEAR(dlg.DialogUnitsToPixelsY(8), fm.height(), 1);
        EXPECT_NEAR(dlg.DialogUnitsToPixelsX(4), fm.averageCharWidth(), 2);
        // Standard custom-control buttons show the toolkit's standard button.
        for (int id : {IDOK, IDCANCEL, IDHELP}) {
            auto* b = widget<QAbstractButton>(dlg, id);
            EXPECT_FALSE(b->icon().isNull()) << id;
        }
        EXPECT_TRUE(widget<QAbstractButton>(dlg, 107)->icon().isNull());
        EXPECT_EQ(owl::text(dlg, 107), "&Open");
        // The label's mnemonic moves to the list after it.
        EXPECT_EQ(dlg.HWindow->findChildren<QLabel*>().at(0)->buddy(), owl::control(dlg, 101));
        // The first tab stop has the focus.
        EXPECT_EQ(owl::focused_id(dlg), 101);
        owl::click(dlg, IDOK);
    });
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(code, IDOK);
    // The C++ objects outlive the window. After the run their handles are null, and a list without
    // a widget counts 0 lines.
    EXPECT_EQ(d.HWindow, nullptr);
    EXPECT_EQ(d.list->HWindow, nullptr);
    EXPECT_EQ(d.list->GetCount(), 0);  // unbound after the run
}

// The standard buttons speak the language of the dialog's module (its
// locale string, as a language pack holds it), English without one; a
// locale that is no plain locale name loads nothing.
TEST(Dialog, StandardButtonTextsFollowTheModuleLanguage) {
    // One module language and the button texts expected for it. "de_AT" shows that a regional
    // locale gets the texts of its base language.
    struct Row {
        const char* locale;  // nullptr: the module has no locale string
        const char* ok;
        const char* cancel;
        const char* help;
    } rows[] = {
        {nullptr, "OK", "Cancel", "Help"},  {"en", "OK", "Cancel", "Help"},
        {"de", "OK", "Abbrechen", "Hilfe"}, {"de_AT", "OK", "Abbrechen", "Hilfe"},
        {"xx", "OK", "Cancel", "Help"},     {"../translations/qtbase_de", "OK", "Cancel", "Help"},
    };
    for (const Row& r : rows) {
        std::string script = std::string(kScript);
        // The locale is string 65002 of the module, so each row appends its own string table to
        // the script and parses a fresh module. The row with nullptr leaves the script unchanged.
        if (r.locale) script += std::string("STRINGTABLE\nBEGIN\n  65002, \"") + r.locale + "\"\nEND\n";
        std::string error;
        auto res = win::Module::from_text("Lang", script, &error);
        ASSERT_TRUE(res) << error;
        TModule lang("Lang", std::move(res));
        // A plain TDialog is used because ProbeDialog is tied to the shared module, which has no
        // locale string. Template 200 has OK and Help but no Cancel button, so the Cancel text
        // needs a second run with template 100.
        TDialog d(nullptr, 200, &lang);
        std::string ok, help;
        run(d, [&](TDialog& dlg) {
            ok = owl::text(dlg, IDOK);
            help = owl::text(dlg, IDHELP);
            dlg.ShutDownWindow(IDCANCEL);
        });
        TDialog probe(nullptr, 100, &lang);
        std::string cancel;
        run(probe, [&](TDialog& dlg) {
            cancel = owl::text(dlg, IDCANCEL);
            dlg.ShutDownWindow(IDCANCEL);
        });
        const char* name = r.locale ? r.locale : "(none)";
        EXPECT_EQ(ok, r.ok) << name;
        EXPECT_EQ(cancel, r.cancel) << name;
        EXPECT_EQ(help, r.help) << name;
    }
    // A program that speaks German to Qt: a module without a language
    // follows the program, an English one stays English.
    QTranslator german;
    // This needs Qt's own German translation file to be installed; without it the test stops here.
    ASSERT_TRUE(german.load("qtbase_de", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&german);
    // The cast gives both elements the type const char*. With a bare nullptr the element type of
    // the braced list could not be deduced.
    for (const char* locale : {static_cast<const char*>(nullptr), "en"}) {
        std::string script = std::string(kScript);
        if (locale) script += std::string("STRINGTABLE\nBEGIN\n  65002, \"") + locale + "\"\nEND\n";
        TModule lang("Lang", win::Module::from_text("Lang", script));
        TDialog d(nullptr, 200, &lang);
        std::string help;
        run(d, [&](TDialog& dlg) {
            help = owl::text(dlg, IDHELP);
            dlg.ShutDownWindow(IDCANCEL);
        });
        EXPECT_EQ(help, locale ? "Help" : "Hilfe") << (locale ? locale : "(none)");
    }
    // Installing does not hand over ownership, and the translator acts on the whole application.
    // It is taken out again so that later tests see English standard texts.
    QCoreApplication::removeTranslator(&german);
}

TEST(Dialog, EditLimitAndUpperCase) {
    ProbeDialog d(nullptr);
    run(d, [&](TDialog& dlg) {
        owl::type_text(dlg, 103, "abcdefgh");
        EXPECT_EQ(owl::text(dlg, 103), "ABCDE");  // text length 6: five bytes
        char buf[16];
        EXPECT_EQ(d.edit->GetTextLen(), 5);
        // The size passed includes the terminating zero: 3 leaves room for "AB", and the result
        // counts the 2 bytes copied.
        EXPECT_EQ(d.edit->GetText(buf, 3), 2);
        EXPECT_STREQ(buf, "AB");
        // The upper-case style applies to text set by the program as well, not just to typed keys.
        d.edit->SetText("xyz");
        EXPECT_EQ(owl::text(dlg, 103), "XYZ");
        // The limit counts bytes of UTF-8; a character is never split.
        owl::type_text(dlg, 103, "\xc3\xa4\xc3\xa4\xc3\xa4");
        // Each of the three typed characters takes two bytes. Two of them make 4 bytes; a third
        // would make 6, over the limit of 5, so it is refused whole.
        EXPECT_EQ(owl::text(dlg, 103), "\xc3\x84\xc3\x84");
        // Size 4 leaves 3 bytes for text. One character takes 2, and the next would need 4, so
        // only the first is copied and the result is 2.
        EXPECT_EQ(d.edit->GetText(buf, 4), 2);
        EXPECT_STREQ(buf, "\xc3\x84");
        // Only a lower bound, since the count depends on how many steps the typing changes the
        // text in.
        EXPECT_GE(d.edit_changes, 3);
        owl::click(dlg, IDCANCEL);
    });
}

TEST(Dialog, ListNotificationsReachTheResponse) {
    ProbeDialog d(nullptr);
    run(d, [&](TDialog& dlg) {
        EXPECT_EQ(owl::lines(dlg, 101), (std::vector<std::string>{"one", "two", "three"}));
        EXPECT_EQ(d.list->GetSelIndex(), 1);
        EXPECT_TRUE(d.list_codes.empty());  // changes by the program are silent
        owl::click_line(dlg, 101, 2);
        EXPECT_EQ(d.list_codes, (std::vector<WORD>{LBN_SELCHANGE}));
        EXPECT_EQ(d.list->GetSelIndex(), 2);
        d.list_codes.clear();
        owl::double_click_line(dlg, 101, 0);
        // A double click on a line that was not selected first reports the new selection and then
        // the double click, in that order.
        EXPECT_EQ(d.list_codes, (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
        char buf[8];
        EXPECT_EQ(d.list->GetSelString(buf, sizeof buf), 3);
        EXPECT_STREQ(buf, "one");
        // Neither a click below the last line nor a Ctrl click on the
        // selected line clears the selection of a single-selection list.
        auto* l = widget<QListWidget>(dlg, 101);
        // A point just above the lower edge of the list. The list is 60 units high and a line
        // takes about 8, so three lines end well above it.
        const QPoint below(5, l->viewport()->height() - 2);
        const QPoint first = l->visualItemRect(l->item(0)).center();
        for (auto [pos, mods] : {std::pair{below, Qt::NoModifier}, std::pair{first, Qt::ControlModifier}}) {
            for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                // The events are built by hand because click_line takes neither a free position
                // nor a modifier. As in real Qt events, the press lists the left button as held
                // and the release lists none.
                QMouseEvent e(type, pos, l->viewport()->mapToGlobal(pos), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, mods);
                QCoreApplication::sendEvent(l->viewport(), &e);
            }
        }
        EXPECT_EQ(d.list->GetSelIndex(), 0);
        // Still the two codes of the double click: the four extra mouse events changed nothing and
        // reported nothing.
        EXPECT_EQ(d.list_codes.size(), 2u);
        owl::click(dlg, IDCANCEL);
    });
}

TEST(Dialog, ListOperations) {
    ProbeDialog d(nullptr);
    run(d, [&](TDialog& dlg) {
        // Sorted: in order ignoring case. Multiple selection: clicks toggle.
        EXPECT_EQ(owl::lines(dlg, 102), (std::vector<std::string>{"A", "b", "c"}));
        owl::click_line(dlg, 102, 0);
        owl::click_line(dlg, 102, 2);
        owl::click_line(dlg, 102, 0);
        int sel[4];
        // An ASSERT, because sel is uninitialised and sel[0] may be read only when one index was
        // written.
        ASSERT_EQ(d.sorted->GetSelIndexes(sel, 4), 1);
        EXPECT_EQ(sel[0], 2);
        // A count of -1 stands for all lines, so no index array is needed. The result is the
        // number of lines, 3.
        EXPECT_EQ(d.sorted->SetSelIndexes(nullptr, -1, true), 3);
        EXPECT_EQ(d.sorted->GetSelCount(), 3);

        TListBox& l = *d.list;
        // InsertString returns the index of the new line. Index -1 appends: after "zero" the list
        // has four lines, so "end" lands at 4. Index 9 lies past the end and is refused. The list
        // is now zero, one, two, three, end, and the indexes below count on that order.
        EXPECT_EQ(l.InsertString("zero", 0), 0);
        EXPECT_EQ(l.InsertString("end", -1), 4);
        EXPECT_EQ(l.InsertString("bad", 9), LB_ERR);
        EXPECT_EQ(l.FindString("T", -1), 2);  // "two"
        EXPECT_EQ(l.FindString("T", 2), 3);   // "three", after the start
        EXPECT_EQ(l.FindString("z", 3), 0);   // wraps around
        // Here the whole line has to match, though still without regard to case.
        EXPECT_EQ(l.FindExactString("THREE", -1), 3);
        EXPECT_EQ(l.FindString("x", -1), LB_ERR);
        EXPECT_EQ(l.SetItemData(3, 4711), LB_OKAY);
        EXPECT_EQ(l.GetItemData(3), 4711);
        EXPECT_EQ(l.GetItemData(7), LB_ERR);
        EXPECT_EQ(l.GetStringLen(0), 4);
        // An index outside the list gives an error and also clears the selection, as the next
        // check shows.
        EXPECT_EQ(l.SetSelIndex(9), LB_ERR);
        EXPECT_EQ(l.GetSelIndex(), -1);
        EXPECT_EQ(l.DeleteString(0), 4);
        EXPECT_EQ(l.DeleteString(4), LB_ERR);
        // The temporary vector lives only until the end of this statement, so the pointer is good
        // for the call alone.
        EXPECT_TRUE(l.SetTabStops(2, std::vector<int>{40, 80}.data()));
        // It scrolls sideways only as far as its extent.
        l.AddString("a very long line that does not fit\tinto the list at all\tnot at all");
        auto* lw = widget<QListWidget>(dlg, 101);
        // Pending events run first so that the scroll bar range read below is up to date.
        owl::process_events();
        EXPECT_EQ(lw->horizontalScrollBar()->maximum(), 0);
        l.SetHorizontalExtent(2000);
        owl::process_events();
        EXPECT_GT(lw->horizontalScrollBar()->maximum(), 1000);
        // Removing the long line leaves one, two, three, end. These four lines fill the list
        // exactly under the capacity of 4 set next.
        l.DeleteString(l.GetCount() - 1);

        // Out of space: the line is refused and the parent hears of it.
        int old = owl::set_list_capacity(4);
        EXPECT_EQ(l.AddString("fifth"), LB_ERRSPACE);
        // The capacity is not tied to one list, so the old value is put back before anything else
        // adds lines.
        owl::set_list_capacity(old);
        // The code of the refused line is the only one recorded, so none of the earlier changes
        // made through the control object sent a notification.
        EXPECT_EQ(d.list_codes, (std::vector<WORD>{LBN_ERRSPACE}));
        l.ClearList();
        EXPECT_EQ(l.GetCount(), 0);
        owl::click(dlg, IDCANCEL);
    });
}

TEST(Dialog, ComboBoxAndButtons) {
    ProbeDialog d(nullptr);
    run(d, [&](TDialog& dlg) {
        char buf[32];
        EXPECT_EQ(d.combo->GetText(buf, sizeof buf), 0);  // a drop-down list shows nothing at first
        // On a drop-down list SetText picks the line that begins with the text, ignoring case:
        // "prod" selects "Production". A text that fits no line, such as "0", clears the
        // selection. Neither call notifies the parent.
        d.combo->SetText("prod");
        EXPECT_EQ(owl::text(dlg, 104), "Production");
        d.combo->SetText("0");
        EXPECT_EQ(owl::text(dlg, 104), "");
        EXPECT_TRUE(d.combo_codes.empty());
        owl::choose_line(dlg, 104, 0);
        EXPECT_EQ(d.combo_codes, (std::vector<WORD>{CBN_SELCHANGE}));
        EXPECT_EQ(d.combo->GetSelIndex(), 0);

        // Automatic radio buttons exclude each other within their group.
        owl::click(dlg, 109);
        // The group runs from 109, which carries WS_GROUP, up to the next control with that style,
        // 111. So 109 and 110 exclude each other.
        EXPECT_EQ(d.products->GetCheck(), BF_CHECKED);
        owl::click(dlg, 110);
        EXPECT_EQ(d.products->GetCheck(), BF_UNCHECKED);
        EXPECT_EQ(owl::check_state(dlg, 110), BF_CHECKED);
        owl::press_key(dlg, Qt::Key_Up);  // the arrows move through the group
        EXPECT_EQ(owl::focused_id(dlg), 109);
        EXPECT_EQ(d.products->GetCheck(), BF_CHECKED);
        EXPECT_EQ(owl::check_state(dlg, 110), BF_UNCHECKED);
        owl::press_key(dlg, Qt::Key_Down);
        EXPECT_EQ(owl::check_state(dlg, 110), BF_CHECKED);
        d.products->Uncheck();
        owl::click(dlg, 110);  // clicking the checked one keeps it
        EXPECT_EQ(owl::check_state(dlg, 110), BF_CHECKED);
        // Exclusion follows from the user's clicks and keys only. SetCheck changes just its own
        // button, so 110 stays checked beside 109.
        d.products->SetCheck(BF_CHECKED);  // the program may set both
        EXPECT_EQ(owl::check_state(dlg, 110), BF_CHECKED);
        // Automatic check box toggles; a plain one only tells.
        owl::click(dlg, 111);
        EXPECT_EQ(d.complement->GetCheck(), BF_CHECKED);
        owl::click(dlg, 112);
        EXPECT_EQ(owl::check_state(dlg, 112), BF_UNCHECKED);
        EXPECT_EQ(d.manual_clicks, 1);
        // Hidden and disabled controls cannot be used.
        EXPECT_FALSE(owl::click(dlg, 106));
        EnableWindow(owl::control(dlg, 107), false);
        EXPECT_FALSE(owl::click(dlg, 107));
        EXPECT_FALSE(IsWindowEnabled(dlg.GetItemHandle(107)));
        SetFocus(dlg.GetItemHandle(IDHELP));
        EXPECT_EQ(GetFocus(), dlg.GetItemHandle(IDHELP));
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDHELP);
        owl::click(dlg, IDCANCEL);
    });
}

TEST(Dialog, ModelessDialogLivesUntilItCloses) {
    // Create must not go through the modal hook, so this one fails the test if it is ever called.
    owl::ScopedModalHook scoped([](TDialog&) { ADD_FAILURE() << "a modeless dialog is not modal"; });
    TDialog d(nullptr, 200, &module());
    TEdit* edit = new TEdit(&d, 201, 4);
    ASSERT_TRUE(d.Create());
    HWND w = d.HWindow;
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_FALSE(d.IsModal());
    SetDlgItemText(w, 201, "abcdef");  // the limit is for typing only
    char buf[8];
    EXPECT_EQ(edit->GetText(buf, sizeof buf), 6);
    EXPECT_EQ(GetDlgItemText(w, 201, buf, 4), 3);
    EXPECT_STREQ(buf, "abc");
    // SendMessage is handled before it returns, so both handles can be checked for null on the
    // next lines.
    SendMessage(w, WM_COMMAND, IDOK, 0);  // Ok: CanClose, then the window goes
    EXPECT_EQ(d.HWindow, nullptr);
    EXPECT_EQ(edit->HWindow, nullptr);
    // Pending events are handled before the old handle is tested, so that anything left over from
    // the closing has run.
    owl::process_events();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(d.Create());  // the object can make its window again
    d.Destroy();
}

// The procedure is a plain function without an object, so what it receives is kept in globals.
// Nothing clears the message list: the test that compares it with a lone WM_INITDIALOG has to be
// the first in the process to use the procedure.
std::vector<UINT> g_proc_messages;
WPARAM g_proc_command = 0;

// Returns 1 for a message it has dealt with and 0 for the rest. Any command destroys the dialog,
// so the command id is stored before that.
int stop_printing_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    g_proc_messages.push_back(message);
    if (message == WM_INITDIALOG) {
        SetWindowText(dialog, "Printing");
        EnableClose(dialog, false);
        return 1;
    }
    if (message == WM_COMMAND) {
        g_proc_command = wparam;
        DestroyWindow(dialog);
        return 1;
    }
    return 0;
}

TEST(Dialog, ProcedureDialogTakesInputWhileItsOwnerIsDisabled) {
    TDialog owner(nullptr, 100, &module());
    ASSERT_TRUE(owner.Create());
    HWND d = CreateDialog(&module(), 200, owner.HWindow, stop_printing_proc);
    ASSERT_NE(d, nullptr);
    // An unknown template gives nullptr without calling the procedure; the next check would find a
    // second message otherwise.
    EXPECT_EQ(CreateDialog(&module(), 4711, owner.HWindow, stop_printing_proc), nullptr);
    ASSERT_EQ(g_proc_messages, (std::vector<UINT>{WM_INITDIALOG}));
    char title[16];
    GetWindowText(d, title, sizeof title);
    EXPECT_STREQ(title, "Printing");
    EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
    // The owner is disabled as a program does while it works. The dialog belongs to it but must
    // still take input.
    EnableWindow(owner.HWindow, false);
    EXPECT_TRUE(IsWindowEnabled(d));
    SendMessage(d, WM_USER, 0, 0);  // not handled: nothing happens
    EXPECT_TRUE(IsWindow(d));
    // Template 200 has no Cancel button, yet Escape still arrives as the command IDCANCEL, and the
    // procedure then destroys the dialog.
    owl::press_key(*dynamic_cast<TDialog*>(GetWindowObject(d)), Qt::Key_Escape);
    EXPECT_EQ(g_proc_command, static_cast<WPARAM>(IDCANCEL));
    EXPECT_FALSE(IsWindow(d));
    EXPECT_FALSE(DestroyWindow(d));
    EXPECT_FALSE(DestroyWindow(owner.HWindow));  // not a procedure dialog
    DispatchWaitingMessages();
    owner.Destroy();
}

TEST(Dialog, ModelessHookActsWhenTheProgramHandlesItsMessages) {
    // Cleared because another test may have left a command id here, and the check for 0 below must
    // prove that the action has not run yet.
    g_proc_command = 0;
    std::vector<TDialog*> seen;
    owl::set_modeless_hook([&](TDialog& d) {
        seen.push_back(&d);
        // The action runs after the hook has returned. Its captured reference leads to the dialog
        // itself, which has to exist until then.
        owl::post_action([&d] { owl::click(d, IDOK); });
    });
    HWND d = CreateDialog(&module(), 200, nullptr, stop_printing_proc);
    // Removed at once, since the hook refers to the local vector and is called only while
    // CreateDialog runs.
    owl::set_modeless_hook({});
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], GetWindowObject(d));
    EXPECT_EQ(g_proc_command, 0u);  // nothing happens until the program handles its messages
    DispatchWaitingMessages();
    EXPECT_EQ(g_proc_command, static_cast<WPARAM>(IDOK));
    EXPECT_FALSE(IsWindow(d));
}

TEST(Dialog, WaitCursorUntilTheArrowComesBack) {
    ShowWaitCursor();
    ShowWaitCursor();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // One call undoes both ShowWaitCursor calls, so the calls need not be paired.
    ShowArrowCursor();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(Dialog, HeadlessWithoutHookEndsAsCancelledAtOnce) {
    // The result below depends on there being no display: without one and without a hook, Execute
    // has nobody to wait for.
    ASSERT_FALSE(win::has_display());
    owl::ModalHook none;
    // An empty function switches off any hook that might be set, for the length of this test.
    owl::ScopedModalHook scoped(none);
    ProbeDialog d(nullptr);
    EXPECT_EQ(d.Execute(), IDCANCEL);
    // The dialog ends before its window is set up, so SetupWindow is never reached.
    EXPECT_EQ(d.setups, 0);
    EXPECT_EQ(module().ExecDialog(new ProbeDialog(nullptr)), IDCANCEL);
}

TEST(Dialog, AbsurdTemplateNumbersStayWithinBounds) {
    TDialog d(nullptr, 400, &module());
    int code = run(d, [&](TDialog& dlg) {
        EXPECT_LE(dlg.HWindow->width(), 4096);
        EXPECT_LE(dlg.HWindow->height(), 4096);
        // Negative positions, a negative width and an unknown control class must still give a
        // widget with a size of at least 0. Only bounds are checked, not exact places.
        for (int id : {401, 402, 403}) {
            QWidget* w = owl::control(dlg, id);
            ASSERT_NE(w, nullptr);
            EXPECT_GE(w->width(), 0);
            EXPECT_GE(w->height(), 0);
            EXPECT_GE(w->x(), -4096);
        }
        owl::press_key(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(code, IDCANCEL);
}

TEST(Dialog, MissingTemplateFails) {
    owl::ScopedModalHook scoped([](TDialog&) { ADD_FAILURE() << "no dialog should start"; });
    TDialog d(nullptr, 4711, &module());
    // Without a template no dialog starts: Execute returns -1, which differs from the button ids,
    // and Status holds the reason. A template looked up by name behaves the same way.
    EXPECT_EQ(d.Execute(), -1);
    EXPECT_EQ(d.Status, EM_INVALIDWINDOW);
    EXPECT_EQ(module().ExecDialog(new TDialog(nullptr, "NOSUCH", &module())), -1);
}

TEST(Dialog, CanCloseKeepsItOpenAndTheHookEndsIt) {
    ProbeDialog d(nullptr);
    d.allow_close = false;
    int code = run(d, [&](TDialog& dlg) {
        // OK asks CanClose, which refuses, so the dialog goes on. When the hook returns, the
        // dialog is ended with IDCANCEL although allow_close is still false.
        owl::click(dlg, IDOK);
        EXPECT_TRUE(dlg.IsRunning());
    });
    EXPECT_EQ(code, IDCANCEL);
}

TEST(Dialog, NestedModalDialogsCallTheHookAgain) {
    ProbeDialog outer(nullptr);
    std::vector<TDialog*> started;
    int code = run(outer, [&](TDialog& dlg) {
        started.push_back(&dlg);
        // The same lambda serves both dialogs, and the length of started tells them apart. The
        // outer call is waiting inside its click on 107 while the inner call runs the else branch.
        if (started.size() == 1) {
            owl::click(dlg, 107);  // opens an inner dialog; returns when it ended
            EXPECT_EQ(outer.inner_result, IDOK);
            EXPECT_TRUE(dlg.IsRunning());
            owl::press_key(dlg, Qt::Key_Escape);
        } else {
            EXPECT_EQ(dlg.Parent, &outer);
            owl::click(dlg, IDOK);
        }
    });
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(code, IDCANCEL);
}

TEST(Dialog, KeysAndCloseButtonSendTheirCommands) {
    // One way to end a dialog and the end code it should give. The value 0 is free to mean "still
    // running" because the expected button ids are not 0.
    struct Case {
        const char* what;
        int dialog;
        int focus;   // control to focus first, 0 none
        int qt_key;  // 0: the window's close button
        bool disable_cancel;
        int expected;  // end code; 0: still running
    };
    const Case cases[] = {
        {"escape", 100, 0, Qt::Key_Escape, false, IDCANCEL},
        {"escape with cancel disabled", 100, 0, Qt::Key_Escape, true, 0},
        {"escape without cancel button", 200, 0, Qt::Key_Escape, false, IDCANCEL},
        {"enter in an edit: default button", 100, 103, Qt::Key_Return, false, IDOK},
        {"enter on a focused button", 100, 2, Qt::Key_Return, false, IDCANCEL},
        {"enter without default button", 200, 201, Qt::Key_Enter, false, IDOK},
        {"close button", 100, 0, 0, false, IDCANCEL},
        {"close button with cancel disabled", 100, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDialog d(nullptr, c.dialog, &module());
        bool running_after = false;
        int code = run(d, [&](TDialog& dlg) {
            if (c.disable_cancel) EnableWindow(dlg.GetItemHandle(IDCANCEL), false);
            if (c.focus) owl::focus(dlg, c.focus);
            if (c.qt_key)
                owl::press_key(dlg, c.qt_key);
            else
                dlg.HWindow->close();
            // Handles whatever the key or the close has queued, so that IsRunning gives the final
            // state.
            owl::process_events();
            running_after = dlg.IsRunning();
        });
        if (c.expected) {
            EXPECT_FALSE(running_after);
            EXPECT_EQ(code, c.expected);
        } else {
            // The end code is not compared here: a dialog still running when the hook returns gets
            // IDCANCEL anyway, so it would say nothing about the key.
            EXPECT_TRUE(running_after);
        }
    }
}

// Stands for the dialog base of the dialog libraries: answers the idle
// notification of the dialogs it owns by posting their Help command while
// F1 is down.
class IdleOwner : public ProbeDialog {
public:
    // The idle notification goes to the parent of the idle dialog. This handler therefore hears of
    // dialogs owned by this object, not of its own idle time.
    IdleOwner() : ProbeDialog(nullptr) { on_message(WM_ENTERIDLE, &IdleOwner::enter_idle); }
    void enter_idle(TMessage& m) {
        ++idles;
        // A negative key state means that the key is down. LParam carries the window of the idle
        // dialog, and the command is posted to it rather than sent, so it is handled after this
        // notification has returned.
        if (m.WParam == MSGF_DIALOGBOX && GetKeyState(VK_F1) < 0)
            PostMessage(reinterpret_cast<HWND>(m.LParam), WM_COMMAND, IDHELP, 0);
    }
    int idles = 0;
};

TEST(Dialog, F1HeldInAnOwnedDialogPostsItsHelpCommand) {
    IdleOwner owner;
    ProbeDialog* inner = nullptr;
    run(owner, [&](TDialog& dlg) {
        // The lambda is called for the owner first and again for the inner dialog that ExecDialog
        // starts, so the address decides which part runs.
        if (&dlg == &owner) {
            owl::press_key(dlg, Qt::Key_F1);  // the owner's own parent is nobody
            EXPECT_EQ(owner.helps, 0);
            inner = new ProbeDialog(&owner);
            EXPECT_EQ(owner.GetModule()->ExecDialog(inner), IDOK);
            owl::click(dlg, IDCANCEL);
            return;
        }
        auto& d = static_cast<ProbeDialog&>(dlg);
        // F1 held in another window (a message box, say) is not this dialog's.
        owl::process_events();  // the dialog's first idle notification
        QWidget other;
        other.show();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier),
            up(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        // The key press goes to an unrelated window, and events are handled while it is held. The
        // release follows so that F1 does not stay down for the checks below.
        QCoreApplication::sendEvent(&other, &down);
        owl::process_events();
        QCoreApplication::sendEvent(&other, &up);
        EXPECT_EQ(d.helps, 0);
        owl::press_key(dlg, Qt::Key_F2);
        EXPECT_EQ(d.helps, 0);
        // Idle notifications did reach the owner, so the missing Help commands come from the key
        // test and not from silence.
        EXPECT_GT(owner.idles, 0);
        // press_key lets the dialog go idle while F1 is held, which is when the owner posts the
        // command. It is handled before press_key returns.
        owl::press_key(dlg, Qt::Key_F1);
        EXPECT_EQ(d.helps, 1);  // once per key press
        EXPECT_EQ(owner.helps, 0);
        EXPECT_EQ(GetKeyState(VK_F1), 0);
        owl::click(dlg, IDOK);
    });
}

TEST(Dialog, ScreenshotWritesThePicture) {
    const char* tmp = std::getenv("TMPDIR");
    std::filesystem::path png =
        std::filesystem::path(tmp ? tmp : "/tmp") / ("owl-shot-" + std::to_string(::getpid()) + ".png");
    ProbeDialog d(nullptr);
    run(d, [&](TDialog& dlg) {
        ASSERT_TRUE(owl::save_screenshot(dlg, png));
        QImage image(QString::fromStdString(png.string()));
        EXPECT_EQ(image.size(), dlg.HWindow->size());
        owl::click(dlg, IDOK);
    });
    std::filesystem::remove(png);
    // The dialog has no window after its run, so there is nothing to save and the call answers
    // false.
    EXPECT_FALSE(owl::save_screenshot(d, png));
}

// The application with a main window and a menu.
class ProbeApp : public TApplication {
public:
    ProbeApp() : TApplication("Probe", module().Resources()) {}
    class Main : public TWindow {
    public:
        Main(ProbeApp* app) : TWindow(nullptr, "Probe main", app), probe_app(app) {
            on_command(100, &Main::users);
            on_message(WM_KEYDOWN, &Main::key);
        }
        void SetupWindow() override {
            TWindow::SetupWindow();
            AssignMenu(300);
            // Asks to quit before the message loop has started. Run then returns 3 without calling
            // the application hook.
            if (probe_app->quit_in_setup) PostQuitMessage(3);
        }
        void users(TMessage&) { ++probe_app->users; }
        void key(TMessage& m) { probe_app->keys.push_back(static_cast<int>(m.WParam)); }
        ProbeApp* probe_app;
    };
    // Run calls this to get the main window. The test expects MainWindow to be null again when Run
    // has returned.
    void InitMainWindow() override { MainWindow = new Main(this); }
    bool quit_in_setup = false;
    int users = 0;
    std::vector<int> keys;
};

TEST(Application, MainWindowMenuKeysAndQuit) {
    {
        ProbeApp app;
        // There is no scoped class for this hook, so each block sets it and removes it by hand.
        // The last block needs it gone, as it tests a run without one.
        owl::set_application_hook([&](TApplication& a) {
            auto* w = static_cast<QMainWindow*>(a.MainWindow->HWindow);
            ASSERT_NE(w, nullptr);
            QList<QAction*> top = w->menuBar()->actions();
            ASSERT_EQ(top.size(), 2);
            EXPECT_EQ(top[0]->text(), "&Users");
            EXPECT_EQ(top[1]->menu()->actions().size(), 2);
            auto& main = static_cast<TWindow&>(*a.MainWindow);
            EXPECT_TRUE(owl::choose_menu_item(main, 100));
            // Item 202 sits in the popup and is greyed in the script; 999 does not exist. Both
            // answer false, and the command handler counts only the one choice of item 100.
            EXPECT_FALSE(owl::choose_menu_item(main, 202));  // greyed
            EXPECT_FALSE(owl::choose_menu_item(main, 999));
            owl::press_key(main, Qt::Key_F1);
            w->close();  // closing the main window ends the loop
        });
        EXPECT_EQ(app.Run(), 0);
        owl::set_application_hook({});
        EXPECT_EQ(app.users, 1);
        EXPECT_EQ(app.keys, (std::vector<int>{VK_F1}));
        EXPECT_EQ(app.MainWindow, nullptr);
    }
    {
        ProbeApp app;
        app.quit_in_setup = true;
        bool looped = false;
        owl::set_application_hook([&](TApplication&) { looped = true; });
        EXPECT_EQ(app.Run(), 3);
        owl::set_application_hook({});
        EXPECT_FALSE(looped);
    }
    {
        ProbeApp app;  // headless, no hook: ends at once
        EXPECT_EQ(app.Run(), 0);
    }
}

}  // namespace
