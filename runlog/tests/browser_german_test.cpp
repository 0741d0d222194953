// The print log in German: with the German pack installed as RESPACK.DLL
// the browser, its dialogs and its messages take their texts from it.
#include "browser_fixture.h"

#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/respack.h>

using namespace browsertest;

// Installs the German resource pack in a system directory of the test's own and runs the browser
// with it. The single test opens the filter, the variable list and the print options from the
// browser, compares texts on the way and saves a picture of each dialog. Refusing a date and
// finishing the printout give the two message boxes checked at the end, and the printed page is
// read back for its German headings. The base SetUp() must run first, since it makes the directory
// the pack is copied into.
class GermanBrowser : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        fs::create_directories(dir() / "system");
        fs::copy_file(fs::path(TARVELLO_BINARY_DIR) / "resources" / "lang" / "LNG_GER.DLL",
                      dir() / "system" / "RESPACK.DLL");
        setenv("TARVELLO_SYSDIR", (dir() / "system").c_str(), 1);
        // Unloaded after the variable is set, so that the next text is looked up in the pack just
        // copied.
        win::respack_unload();
    }
    void TearDown() override {
        unsetenv("TARVELLO_SYSDIR");
        // The pack is dropped again once the variable is gone, so later tests do not get German
        // texts.
        win::respack_unload();
        BrowserTest::TearDown();
    }
};

TEST_F(GermanBrowser, TheBrowserItsDialogsAndMessagesSpeakGerman) {
    add(std::vector<Job>{{2026, 12, 1, "09:12:44", "ANNA", "Regaletikett A4 mit Preis und Strichcode", 240, 1},
                         {2026, 12, 2, "10:05:03", "BOSS", "Kiste", 12, 2},
                         {2026, 12, 3, "14:30:00", "CARLA", "Palette SSCC-18", 4, 3}});
    add(std::vector<Variable>{{1, 0, "PREIS", 1, "2,49", 0, 0, 240}, {1, 1, "SERIE", 9, "1000", 1, 1, 240}});
    const char* env = std::getenv("TARVELLO_SCREENSHOT_DIR");
    const fs::path out = env && *env ? fs::path(env) : dir();
    std::map<std::string, std::string> captions;
    Script s;
    s.on("FILTERDLG", [&](TDialog& f) {
        // February has no 31st, so OK refuses the date and the dialog is still open for the Cancel
        // that follows.
        owl::type_text(f, 200, "31.02.2027");
        EXPECT_TRUE(owl::save_screenshot(f, out / "runlog-filter-ger.png"));
        owl::click(f, IDOK);  // refused, in German
        owl::click(f, IDCANCEL);
    });
    s.on("VARDLG", [&](TDialog& v) {
        EXPECT_TRUE(owl::save_screenshot(v, out / "runlog-variables-ger.png"));
        owl::click(v, IDCANCEL);
    });
    s.on("PRINTDLG", [&](TDialog& p) {
        EXPECT_EQ(owl::text(p, 106), "Gedruckte Einträge löschen");
        EXPECT_TRUE(owl::save_screenshot(p, out / "runlog-print-options-ger.png"));
        owl::click(p, IDOK);
    });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        char title[80];
        GetWindowText(d.HWindow, title, sizeof title);
        captions["RUNLOGDLG"] = title;
        EXPECT_EQ(owl::text(d, IdLogPrint), "&Drucken");
        // The total is the sum of the three quantities: 240 + 12 + 4 = 256.
        EXPECT_EQ(owl::text(d, 122), "3 Aufträge angezeigt, Gesamtmenge 256");
        // Loads the first record into the edits for the picture. Its line is Id 1, the job that
        // has the two variables shown in VARDLG.
        owl::double_click_line(d, IdLogList, 0);
        EXPECT_TRUE(owl::save_screenshot(d, out / "runlog-browser-ger.png"));
        owl::click(d, IdLogFilter);
        owl::click(d, IdLogVars);
        owl::click(d, IdLogPrint);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    EXPECT_EQ(captions["RUNLOGDLG"], "Druckprotokoll bearbeiten");
    // One box for the refused date and one for the finished printout, in the order of the clicks.
    ASSERT_EQ(boxes_.size(), 2u);
    // Compares just the start of the text; the example date after it is left open.
    EXPECT_EQ(boxes_[0].rfind("Von Datum: kein Datum; bitte so eingeben: ", 0), 0u) << boxes_[0];
    EXPECT_EQ(boxes_[1], "Das Druckprotokoll wurde nach " + pdf().string() + " geschrieben");
    // The printout's header and column heads come from the pack too.
    const auto pages = pdf_pages(pdf());
    ASSERT_EQ(pages.size(), 1u);
    for (const char* what : {"Tarvello-Druckprotokoll", "Gedruckt : ", "Seite : 1", "Benutzer", "Etikett", "Menge"})
        EXPECT_NE(pages[0].find(what), std::string::npos) << what << "\n" << pages[0];
}
