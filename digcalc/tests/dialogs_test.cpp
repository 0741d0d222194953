// The algorithm list and editor dialogs, run offscreen through the modal
// hook, and the choice between own resources and RESPACK.
#include "fixture.h"

#include <tarvello/digcalc/algodialogs.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/platform/win/respack.h>

#include <QApplication>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace digcalc_test {
namespace {

using Actions = std::function<void(TDialog&)>;

// A dialog here runs to its end inside the library call that opens it, so a test registers its
// clicks first, then makes the call, and checks the results after it returns. Each registered
// action has to close its dialog with OK or Cancel itself.
class DialogsTest : public DigCalcTest {
protected:
    // The base step comes first because it makes the directory and the environment variables. The
    // application object must exist before a dialog can create widgets.
    void SetUp() override {
        DigCalcTest::SetUp();
        win::ensure_application();
        help_ = std::make_unique<HelpRecorder>();
    }
    // Both hooks hold pointers into this fixture, so they are cleared before it goes away. RESPACK
    // is unloaded before the base class removes the directory it may have been loaded from.
    void TearDown() override {
        help_.reset();
        owl::set_modal_hook({});
        win::respack_unload();
        DigCalcTest::TearDown();
    }

    // Runs the actions given for a dialog's resource id when that dialog
    // starts; records which dialogs ran.
    void on_dialogs(std::map<int, Actions> actions) {
        // The actions are kept in a member because the hook looks them up each time a dialog
        // starts. One registration therefore serves nested dialogs: a click on Edit inside the
        // action for 446 starts 445, whose action finishes before that click returns.
        actions_ = std::move(actions);
        owl::set_modal_hook([this](TDialog& d) {
            int id = d.Resource().number();
            // Recorded before the lookup, so a dialog without an action shows up too. The list
            // grows over the whole test unless the test clears it.
            ran_.push_back(id);
            auto it = actions_.find(id);
            if (it != actions_.end()) it->second(d);
        });
    }

    // Reads algo.def directly instead of asking the library, so it shows what was really saved.
    // The default text tells an absent key from an empty value; a value is cut at 255 characters.
    std::string value(const char* section, const char* key) const {
        char buf[256];
        win::GetPrivateProfileString(section, key, "<missing>", buf, sizeof buf, file().c_str());
        return buf;
    }

    // Collects help calls for as long as it lives. The hook keeps this object's address, so the
    // recorder must not be copied or moved; the fixture holds it by pointer.
    struct HelpRecorder {
        HelpRecorder() {
            win::set_help_hook([this](const win::HelpCall& call) {
                calls.push_back(call);
                return true;
            });
        }
        ~HelpRecorder() { win::set_help_hook({}); }
        std::vector<win::HelpCall> calls;
    };

    std::map<int, Actions> actions_;
    // Resource ids in the order the dialogs started, the outer one before the one opened from it.
    std::vector<int> ran_;
    std::unique_ptr<HelpRecorder> help_;
};

// Two algorithms that differ in every setting, so that a mix-up shows: A at index 0 has modulus 10
// and a complemented sum of products, B at index 1 has modulus 0 and a plain sum of digits.
const std::string kTwo = section(0, "A", "10", "1,3", "Products", "ON") + section(1, "B", "0", "2,1", "Digits", "OFF");

TEST_F(DialogsTest, NewAlgorithmOpensWithDefaultsAndCancelStillRewrites) {
    // Section 3 follows a missing section 2, so the list ends after A and B. The stray section
    // stays in the file until the next save, and its disappearance is the proof that a save took
    // place.
    load(kTwo + section(3, "AfterGap", "10", "1", "Products", "ON"));
    std::map<int, std::string> texts;
    std::map<int, int> checks;
    on_dialogs({{445, [&](TDialog& d) {
                     for (int id : {105, 106, 107, 108})
                         texts[id] = owl::text(d, id);
                     // 109 and 110 choose between Products and Digits, and 111 is the complement.
                     // A new algorithm thus starts with the sum of digits and no complement.
                     for (int id : {109, 110, 111})
                         checks[id] = owl::check_state(d, id);
                     owl::click(d, IDCANCEL);
                 }}});
    // -2 reports a cancelled editor; after OK the call returns the index of the new algorithm.
    EXPECT_EQ(_DefineUserAlgo(nullptr), -2);
    EXPECT_EQ(ran_, std::vector<int>{445});
    EXPECT_EQ(texts, (std::map<int, std::string>{{105, "Name"}, {106, "Description"}, {107, "10"}, {108, "1"}}));
    EXPECT_EQ(checks, (std::map<int, int>{{109, BF_UNCHECKED}, {110, BF_CHECKED}, {111, BF_UNCHECKED}}));
    EXPECT_EQ(_GetNumAlgo(), 2);
    EXPECT_EQ(value("ALGO3", "Name"), "<missing>");  // rewritten although cancelled
    EXPECT_EQ(value("ALGO1", "Name"), "B");
}

TEST_F(DialogsTest, EditorWritesWhatWasTyped) {
    load(kTwo);
    on_dialogs({{445, [](TDialog& d) {
                     owl::type_text(d, 105, "ISSN");
                     owl::type_text(d, 106, "7 digits in");
                     owl::type_text(d, 107, "11");
                     // Blanks and a doubled comma are typed on purpose. The saved form has single
                     // commas and no empty weight: 8,7,6,5,4,3,2.
                     owl::type_text(d, 108, "8 7,6,,5 4,3,2");
                     owl::click(d, 109);
                     owl::click(d, 111);
                     owl::click(d, IDOK);
                 }}});
    // The new algorithm goes behind the two loaded ones, so its index is 2.
    EXPECT_EQ(_DefineUserAlgo(nullptr), 2);
    EXPECT_EQ(Name(2), "ISSN");
    // 0*8 + 3*7 + 1*6 + 7*5 + 8*4 + 4*3 + 7*2 = 120; 120 mod 11 is 10, and the complement 11 - 10
    // gives 1.
    EXPECT_EQ(calc(2, "0317847"), "1");
    struct {
        const char* key;
        const char* value;
    } expect[] = {{"Name", "ISSN"},    {"Description", "7 digits in"}, {"Modulus", "11"}, {"Weights", "8,7,6,5,4,3,2"},
                  {"Sum", "Products"}, {"Complements", "ON"}};
    for (auto& e : expect)
        EXPECT_EQ(value("ALGO2", e.key), e.value) << e.key;
}

// Weights whose text is longer than a plain value (the 30 two-digit
// weights of ISO 7064 MOD 97-10) pass through the editor whole: OK without
// a change keeps every weight.
TEST_F(DialogsTest, LongWeightsSurviveTheEditor) {
    const std::string weights = "1,10,3,30,9,90,27,76,81,34,49,5,50,15,53,45,62,38,89,17,73,51,25,56,75,71,31,19,93,57";
    // Guards the test's own premise: the text has 85 characters, and a shorter list would prove
    // nothing about long values.
    ASSERT_GT(weights.size(), 79u);
    load(section(0, "MOD97", "97", weights, "Products", "ON"));
    std::string shown;
    on_dialogs({{446,
                 [](TDialog& d) {
                     owl::double_click_line(d, 101, 0);
                     owl::click(d, IDCANCEL);
                 }},
                {445, [&](TDialog& d) {
                     shown = owl::text(d, 108);
                     owl::click(d, IDOK);
                 }}});
    // The list is cancelled, hence -1, but OK in the editor has already saved the algorithm.
    // Cancel in the list does not undo edits.
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(shown, weights);
    EXPECT_EQ(value("ALGO0", "Weights"), weights);
}

TEST_F(DialogsTest, EmptyNameIsRefusedAndCancelKeepsTheAlgorithm) {
    load(kTwo);
    bool still_running = false;
    int focused = 0;
    std::string shown;
    on_dialogs({{446,
                 [](TDialog& d) {
                     owl::click(d, 103);  // Edit without a selection: the first algorithm
                     owl::click(d, IDCANCEL);
                 }},
                {445, [&](TDialog& d) {
                     shown = owl::text(d, 105);
                     // A changed modulus makes a wrongly kept edit visible in the check digit at
                     // the end.
                     owl::type_text(d, 107, "7");
                     owl::type_text(d, 105, "");  // selects the name
                     owl::press_key(d, Qt::Key_Backspace);
                     // Moves the focus away from the name, so that finding it on 105 afterwards
                     // shows that the refused OK put it there.
                     owl::focus(d, 106);
                     owl::click(d, IDOK);
                     // Read straight after the click on OK: the dialog must still be running,
                     // since the empty name was refused.
                     still_running = d.IsRunning();
                     focused = owl::focused_id(d);
                     owl::click(d, IDCANCEL);
                 }}});
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(ran_, (std::vector<int>{446, 445}));
    EXPECT_EQ(shown, "A");
    EXPECT_TRUE(still_running);
    EXPECT_EQ(focused, 105);
    EXPECT_EQ(Name(0), "A");
    // With weights 1,3 repeated the sum is 89; 89 mod 10 is 9, and the complement is 1. Had the
    // typed modulus 7 been kept, 89 mod 7 is 5 and the digit would be 2.
    EXPECT_EQ(calc(0, "400638133393"), "1");  // modulus 10 kept
}

TEST_F(DialogsTest, ModulusZeroShowsEmptyAndStaysZero) {
    load(kTwo);
    std::string modulus, weights;
    on_dialogs({{446,
                 [](TDialog& d) {
                     // Row 1 is B, whose modulus is 0. The editor shows that as an empty field,
                     // and OK without a change must turn the empty field back into 0.
                     owl::double_click_line(d, 101, 1);
                     owl::click(d, IDCANCEL);
                 }},
                {445, [&](TDialog& d) {
                     modulus = owl::text(d, 107);
                     weights = owl::text(d, 108);
                     owl::click(d, IDOK);
                 }}});
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(modulus, "");
    EXPECT_EQ(weights, "2,1");
    EXPECT_EQ(value("ALGO1", "Modulus"), "0");
    EXPECT_EQ(value("ALGO1", "Sum"), "Digits");
}

TEST_F(DialogsTest, ListResultIsTheSelectionOnOkOnly) {
    load(kTwo);
    // Index 0 is tried as well as 1, because a valid first row must not be taken for no selection.
    // The last case selects a row and still expects -1, since Cancel discards the choice.
    struct Case {
        int select;  // -1: nothing
        int button;
        int expected;
    } cases[] = {{-1, IDOK, -1}, {1, IDOK, 1}, {0, IDOK, 0}, {1, IDCANCEL, -1}};
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // Registered anew in each round, because the action refers to this round's case and line
        // list.
        on_dialogs({{446, [&](TDialog& d) {
                         lines = owl::lines(d, 101);
                         if (c.select >= 0) owl::click_line(d, 101, c.select);
                         owl::click(d, c.button);
                     }}});
        EXPECT_EQ(_ManipulateUserAlgos(nullptr), c.expected) << c.select << "/" << c.button;
        EXPECT_EQ(lines, (std::vector<std::string>{"A", "B"}));
    }
}

TEST_F(DialogsTest, NewInsertsBeforeTheSelectionAndDeleteRemovesIt) {
    load(kTwo);
    std::vector<std::vector<std::string>> seen;
    int editor_runs = 0;
    on_dialogs({{446,
                 [&](TDialog& d) {
                     owl::click_line(d, 101, 1);
                     owl::click(d, 102);  // New before B: OK
                     seen.push_back(owl::lines(d, 101));
                     owl::click(d, 102);  // New without a selection: at 0, cancelled
                     seen.push_back(owl::lines(d, 101));
                     owl::click(d, 104);  // Delete without a selection: nothing
                     seen.push_back(owl::lines(d, 101));
                     owl::click_line(d, 101, 0);
                     owl::click(d, 104);
                     seen.push_back(owl::lines(d, 101));
                     owl::click(d, IDOK);
                 }},
                {445, [&](TDialog& d) {
                     // The editor starts twice in this test: the first run names the algorithm X
                     // and accepts it, the second cancels.
                     if (editor_runs++ == 0) {
                         owl::type_text(d, 105, "X");
                         owl::click(d, IDOK);
                     } else {
                         owl::click(d, IDCANCEL);
                     }
                 }}});
    // OK returns -1 here because deleting A leaves no row selected.
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    using L = std::vector<std::string>;
    EXPECT_EQ(seen, (std::vector<L>{L{"A", "X", "B"}, L{"A", "X", "B"}, L{"A", "X", "B"}, L{"X", "B"}}));
    EXPECT_EQ(value("ALGO0", "Name"), "X");
    // B is back at section 1 after the insertion and the deletion: sections are numbered by list
    // position, and the surplus section 2 is gone.
    EXPECT_EQ(value("ALGO1", "Name"), "B");
    EXPECT_EQ(value("ALGO2", "Name"), "<missing>");
}

TEST_F(DialogsTest, NewFromTheListRewritesTheFileWhenCancelled) {
    // Section 5 lies beyond the gap and is not loaded, so it serves as the marker for a rewrite.
    // Nothing else in the list changes.
    load(kTwo + section(5, "AfterGap", "10", "1", "Products", "ON"));
    on_dialogs({{446,
                 [](TDialog& d) {
                     owl::click(d, 102);
                     owl::click(d, IDCANCEL);
                 }},
                {445, [](TDialog& d) { owl::click(d, IDCANCEL); }}});
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(ran_, (std::vector<int>{446, 445}));
    EXPECT_EQ(value("ALGO5", "Name"), "<missing>");
    EXPECT_EQ(value("ALGO0", "Name"), "A");
}

TEST_F(DialogsTest, HelpButtonsAndF1AboveTheList) {
    load(kTwo);
    std::vector<unsigned long> contexts;
    on_dialogs({{446,
                 [&](TDialog& d) {
                     owl::click(d, IDHELP);
                     owl::click_line(d, 101, 0);
                     owl::click(d, 103);
                     owl::click(d, IDCANCEL);
                 }},
                {445, [&](TDialog& d) {
                     owl::press_key(d, Qt::Key_F1);
                     // Lets events still queued after F1 run while the editor is open, before the
                     // next click.
                     owl::process_events();
                     owl::click(d, IDHELP);
                     owl::click(d, IDCANCEL);
                 }}});
    _ManipulateUserAlgos(nullptr);
    for (const win::HelpCall& call : help_->calls) {
        EXPECT_EQ(call.command, win::HELP_CONTEXT);
        EXPECT_EQ(call.file, "KORVANE.HLP");
        contexts.push_back(call.data);
    }
    // The help context equals the resource id of the dialog asked. F1 in the editor must give 445,
    // although the list 446 is still open beneath it.
    EXPECT_EQ(contexts, (std::vector<unsigned long>{446, 445, 445}));
}

TEST_F(DialogsTest, ResourcesComeFromTheLibraryOrFromRespack) {
    load(kTwo);
    struct Seen {
        TModule* module = nullptr;
        std::string new_button, help_button;
    } seen;
    // One action serves both stages that show a dialog; each run overwrites what the one before
    // had seen.
    on_dialogs({{446, [&](TDialog& d) {
                     seen.module = d.GetModule();
                     seen.new_button = owl::text(d, 102);
                     seen.help_button = owl::text(d, 998);
                     owl::click(d, IDCANCEL);
                 }}});

    // Own resources.
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(seen.module, _GetDigCalcModule());
    EXPECT_EQ(seen.new_button, "&New");
    EXPECT_EQ(seen.help_button, "Help");

    // RESPACK without its file: no dialog.
    ran_.clear();
    // The second argument 0 selects RESPACK, where the fixture's load passes 1 for the library's
    // own resources.
    ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), 0), 1);
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(_DefineUserAlgo(nullptr), -2);
    // The results -1 and -2 are the same as after Cancel, so only the empty record shows that no
    // dialog started.
    EXPECT_TRUE(ran_.empty());

    // RESPACK holding the German pack as the build makes it; its standard
    // buttons speak German too.
    std::filesystem::copy_file(std::string(TARVELLO_BINARY_DIR) + "/resources/lang/LNG_GER.DLL", dir_ / "RESPACK.DLL");
    // The stage before ran without the file; unloading makes the next dialog look for RESPACK
    // afresh.
    win::respack_unload();
    EXPECT_EQ(_ManipulateUserAlgos(nullptr), -1);
    EXPECT_EQ(seen.module, GetRespackModule());
    EXPECT_EQ(seen.new_button, "&Neu");
    EXPECT_EQ(seen.help_button, "Hilfe");
    // Taking the dialogs from RESPACK leaves the library's own module in place, with its name and
    // a status of 0.
    EXPECT_EQ(_GetDigCalcModule()->GetName(), std::string("DigCalc"));
    EXPECT_EQ(_GetDigCalcModule()->Status, 0);
}

// Every language pack holds dialogs 445 and 446 with the controls of the
// library's own resources (same ids, classes and styles).
TEST_F(DialogsTest, LanguagePacksMatchTheOwnDialogs) {
    const std::string src = TARVELLO_SOURCE_DIR;
    auto own = win::Module::from_file("own", src + "/resources/digcalc.rc");
    ASSERT_TRUE(own);
    for (const char* lang : {"eng", "ger"}) {
        std::string error;
        auto pack = win::Module::from_file(lang, src + "/resources/lang/" + lang + "/digcalc.rc", &error);
        ASSERT_TRUE(pack) << lang << ": " << error;
        for (int id : {445, 446}) {
            const win::DialogTemplate* a = own->dialog(id);
            const win::DialogTemplate* b = pack->dialog(id);
            // Stops before either template is used if one is absent.
            ASSERT_TRUE(a && b) << lang << " " << id;
            // Equal sizes are required before the loop, which indexes both lists with the same k.
            // Captions are left out of the comparison, since they differ by language.
            ASSERT_EQ(a->controls.size(), b->controls.size()) << lang << " " << id;
            for (std::size_t k = 0; k < a->controls.size(); ++k) {
                EXPECT_EQ(a->controls[k].id, b->controls[k].id) << lang << " " << id << " #" << k;
                EXPECT_EQ(a->controls[k].class_name, b->controls[k].class_name) << lang << " " << id << " #" << k;
                EXPECT_EQ(a->controls[k].style, b->controls[k].style) << lang << " " << id << " #" << k;
            }
        }
    }
}

// Pictures of both dialogs, from the own resources and from the German
// pack, for a person to check (written to the build tree; docs/ keeps
// copies of the English ones).
TEST_F(DialogsTest, Screenshots) {
    std::ifstream in(std::string(TARVELLO_SOURCE_DIR) + "/resources/algo.def.example", std::ios::binary);
    load({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
    std::filesystem::copy_file(std::string(TARVELLO_BINARY_DIR) + "/resources/lang/LNG_GER.DLL", dir_ / "RESPACK.DLL");
    const std::filesystem::path out = std::filesystem::path(TARVELLO_BINARY_DIR) / "docs";
    std::filesystem::create_directories(out);
    // First the own resources, then RESPACK. The pack is in the directory during both rounds, so
    // the argument to the initialisation makes the choice, not the presence of the file.
    for (int own : {1, 0}) {
        const std::string suffix = own ? "" : "-ger";
        ASSERT_EQ(_InitDigCalcModule(dir_.c_str(), own), 1);
        // False until a picture is saved, so a dialog that never starts fails the test as well.
        bool list_shot = false, edit_shot = false;
        on_dialogs({{446,
                     [&](TDialog& d) {
                         // The selected row appears in the picture and is also the algorithm that
                         // Edit opens. The list is captured first, before the editor covers it.
                         owl::click_line(d, 101, 0);
                         list_shot = owl::save_screenshot(d, out / ("digcalc-446-algorithm-list" + suffix + ".png"));
                         owl::click(d, 103);
                         owl::click(d, IDCANCEL);
                     }},
                    {445, [&](TDialog& d) {
                         edit_shot = owl::save_screenshot(d, out / ("digcalc-445-algorithm-editor" + suffix + ".png"));
                         owl::click(d, IDCANCEL);
                     }}});
        _ManipulateUserAlgos(nullptr);
        EXPECT_TRUE(list_shot) << suffix;
        EXPECT_TRUE(edit_shot) << suffix;
    }
}

}  // namespace
}  // namespace digcalc_test
