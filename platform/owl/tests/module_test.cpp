// Module objects: where dialogs come from, RESPACK's module, parent objects
// for window handles.
#include <tarvello/platform/owl/owl.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/respack.h>

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>

#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace {

// Builds a resource script for one dialog with a single default button. The button's id is 1, the
// value of IDOK, which is what lets the hooks below close the dialog with a click on IDOK. The
// caption is pasted in unescaped, so it must not contain a double quote.
std::string dialog_script(int id, const char* caption) {
    return std::to_string(id) + " DIALOG 0, 0, 100, 40\nCAPTION \"" + caption +
           "\"\nBEGIN\n CONTROL \"OK\", 1, \"BorBtn\", BS_DEFPUSHBUTTON | WS_TABSTOP, 4, 4, 40, 14\nEND\n";
}

TEST(Module, EmbeddedResourcesOrAnError) {
    TModule missing("NoSuchModuleAnywhere");
    EXPECT_EQ(missing.Status, EM_INVALIDMODULE);
    EXPECT_EQ(missing.Resources(), nullptr);
    // Starts non-empty so that the check for "" proves a failed load still writes the terminator.
    char buf[8] = "x";
    EXPECT_EQ(missing.LoadString(1, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    // The cast gives the null a definite pointer type for choosing the constructor. A module built
    // this way has no resources behind it, yet is not an error.
    TModule plain("Plain", static_cast<const win::Module*>(nullptr));
    EXPECT_EQ(plain.Status, 0);
}

TEST(Module, RespackFollowsTheFileAfterAReload) {
    const std::filesystem::path dir = test_support::make_temp_dir("owl-respack");
    ASSERT_FALSE(dir.empty());
    setenv("TARVELLO_SYSDIR", dir.c_str(), 1);
    setenv("TARVELLO_WINDIR", dir.c_str(), 1);
    TModule* respack = GetRespackModule();
    ASSERT_NE(respack, nullptr);
    // Drops whatever an earlier lookup loaded. The respack pointer stays in use across this and
    // the later unloads.
    win::respack_unload();
    EXPECT_EQ(respack->Dialog(445), nullptr);  // no file yet
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next lookup. No unload comes between, so the miss above must not be remembered.
    std::ofstream(dir / "RESPACK.DLL") << dialog_script(445, "Edit algorithm");
    ASSERT_NE(respack->Dialog(445), nullptr);

    std::string caption;
    // Must be in place before ExecDialog, which runs the hook while the dialog is up; the click on
    // IDOK ends it.
    owl::ScopedModalHook hook([&](TDialog& d) {
        caption = d.GetCaption();
        owl::click(d, IDOK);
    });
    EXPECT_EQ(respack->ExecDialog(new TDialog(nullptr, 445, respack)), IDOK);
    EXPECT_EQ(caption, "Edit algorithm");

    std::ofstream(dir / "RESPACK.DLL", std::ios::trunc) << dialog_script(446, "Algoritmen");
    // Here a file is already loaded, so the new text shows only after an unload: 445 goes and 446
    // appears.
    win::respack_unload();
    EXPECT_EQ(respack->Dialog(445), nullptr);
    EXPECT_NE(respack->Dialog(446), nullptr);
    win::respack_unload();
    test_support::remove_temp_dir(dir);
}

TEST(Module, ParentObjectsForHandles) {
    TModule m("Parents", win::Module::from_text("Parents", dialog_script(10, "Child")));
    owl::ScopedModalHook hook([&](TDialog& d) {
        // our own window: its object
        EXPECT_EQ(m.GetParentObject(d.HWindow), &d);
        EXPECT_EQ(GetWindowObject(d.HWindow), &d);
        owl::click(d, IDOK);
    });
    // a window of the program that this layer did not make
    ASSERT_NE(win::ensure_application(), nullptr);
    // Qt needs the application object before any widget is constructed.
    QWidget host;
    TWindowsObject* alias = m.GetParentObject(&host);
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->HWindow, &host);
    // Asking again for the same handle gives the same object, not a second alias.
    EXPECT_EQ(m.GetParentObject(&host), alias);
    TDialog* child = new TDialog(alias, 10);
    EXPECT_EQ(child->GetModule(), &m);  // the parent's module
    EXPECT_EQ(m.ExecDialog(child), IDOK);
    // The finished dialog has left its parent's child list.
    EXPECT_TRUE(alias->Children().empty());
    TWindowsObject* none = m.GetParentObject(nullptr);
    EXPECT_EQ(none->HWindow, nullptr);
}

}  // namespace

namespace {

// Templates with arbitrary classes, styles, places and texts (as a broken
// language pack may hold) make dialogs that can be used and closed.
TEST(Module, ArbitraryTemplatesMakeUsableDialogs) {
    // The fixed seed repeats the same templates on each run with the same standard library, so a
    // failing number can be replayed.
    std::mt19937 rng(20261222);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* const classes[] = {"BUTTON",    "EDIT",        "STATIC",   "LISTBOX",  "COMBOBOX",
                                   "SCROLLBAR", "BorBtn",      "BorCheck", "BorRadio", "BorShade",
                                   "BorStatic", "NoSuchClass", ""};
    const char* const texts[] = {"", "&", "&&", "a&", "&OK", "x\ty", "\xc3\xa4&\xc3\xb6", "&&&"};
    win::ResourceSet set;
    for (int n = 0; n < 200; ++n) {
        win::DialogTemplate t;
        t.id = win::ResId(n + 1);
        t.style = static_cast<std::uint32_t>(rng());
        t.font_size = pick(0, 3) ? pick(1, 40) : 0;
        t.font_face = pick(0, 1) ? "Helv" : "No Such Face";
        t.cx = pick(-50, 400);
        t.cy = pick(-50, 300);
        for (int c = pick(0, 12); c > 0; --c) {
            win::ControlTemplate ct;
            ct.class_name = classes[pick(0, std::size(classes) - 1)];
            ct.text = texts[pick(0, std::size(texts) - 1)];
            // Three in four ids fall in -1 to 5, so duplicates and clashes with IDOK are common;
            // the rest span signed and unsigned 16-bit values.
            ct.id = pick(0, 3) ? pick(-1, 5) : pick(-32768, 65535);
            // The random bits may already hold WS_VISIBLE, so about 7 in 8 controls are visible:
            // 3/4 forced, plus half of the remaining quarter.
            ct.style = static_cast<std::uint32_t>(rng()) | (pick(0, 3) ? win::WS_VISIBLE : 0u);
            ct.x = pick(-32768, 32767);
            ct.y = pick(-100, 300);
            ct.cx = pick(-10, 200);
            ct.cy = pick(-10, 100);
            t.controls.push_back(ct);
        }
        set.dialogs.push_back(t);
    }
    TModule m("Arbitrary", std::make_unique<win::Module>("Arbitrary", set));
    int started = 0;
    owl::ScopedModalHook hook([&](TDialog& d) {
        ++started;
        // Walks the template, not the live controls, and tries each action whatever the class. A
        // click may end the dialog early, for example on id 1, and the remaining calls must cope
        // with that.
        for (const win::ControlTemplate& c : d.Template()->controls) {
            owl::click(d, c.id);
            owl::click_line(d, c.id, 0);
            owl::type_text(d, c.id, "abc");
            owl::choose_line(d, c.id, 0);
        }
        owl::press_key(d, Qt::Key_Down);
        owl::press_key(d, Qt::Key_Return);
    });
    for (int n = 1; n <= 200; ++n) {
        SCOPED_TRACE(n);
        int code = m.ExecDialog(new TDialog(nullptr, n, &m));
        EXPECT_NE(code, -1);
    }
    // Counts hook runs, since a code other than -1 alone would not show that the dialog came up.
    EXPECT_EQ(started, 200);
}

}  // namespace
