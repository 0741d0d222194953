// The selection dialogs, run offscreen through the modal hook.
#include "dbf_bytes.h"
#include "fixture.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/testing.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/recsrc/dialogs.h>
#include <tarvello/recsrc/zajem.h>

#include <cstdlib>
#include <cstring>
#include <functional>

using namespace recsrc_test;

namespace {

// Records what each dialog showed (its resource and list lines) and acts
// through the given steps, one per dialog in the order they start.
struct DialogScript {
    // A dialog started past the end of this list is still recorded and counted; the hook just does
    // nothing to it.
    std::vector<std::function<void(TDialog&)>> steps;
    // One entry per dialog, holding the lines of control 200 as they stood before the step acted,
    // so later selections don't alter it.
    std::vector<std::vector<std::string>> shown;
    std::vector<std::string> boxes;
    // Index of the dialog being handled while its step runs. It is raised only afterwards, so
    // between calls it equals the number of dialogs seen so far.
    int started = 0;

    // The returned function keeps a pointer to this script, so the script must outlive the hook's
    // installation. The tests meet this by installing it through a local ScopedModalHook while the
    // script is a fixture member.
    owl::ModalHook hook() {
        return [this](TDialog& d) {
            shown.push_back(owl::lines(d, 200));
            // TARVELLO_SCREENSHOT_DIR set: a picture of each dialog as it
            // starts, for a person to check the layout.
            if (const char* shots = std::getenv("TARVELLO_SCREENSHOT_DIR"); shots && *shots)
                owl::save_screenshot(
                    d, fs::path(shots) / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                          "-" + std::to_string(started) + ".png"));
            // The bounds check lets a test supply fewer steps than there are dialogs.
            if (started < static_cast<int>(steps.size())) steps[static_cast<std::size_t>(started)](d);
            ++started;
        };
    }
};

// Holds what the tests share: the script, a temporary directory for tables, and a message box
// hook. Each test installs the modal hook itself, usually after its tables are built, and fills in
// the steps before the call that opens a dialog.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Message boxes are answered with OK at once and kept as "caption: text", so a test can
        // check both the wording and the number of boxes.
        previous_ = win::set_message_box_hook([this](const win::MessageBoxCall& call) {
            script_.boxes.push_back(call.caption + ": " + call.text);
            return win::IDOK;
        });
    }
    // The hook captures this fixture, so it must be replaced before the fixture is destroyed.
    void TearDown() override { win::set_message_box_hook(previous_); }

    DialogScript script_;
    TempDir dir_;
    win::MessageBoxHook previous_;
};

// An engine table of n records named Same (Num 1..n), plus one other.
std::string make_table(const TempDir& dir, int n) {
    // The engine must already be started here; callers run engine::start first. The returned path
    // has no extension.
    std::string table = dir.file("many");
    const char* names[] = {"Num", "Name", "Memo", "When"};
    const char* types[] = {"N", "A20", "M", "D"};
    EXPECT_EQ(engine::create_table(table.c_str(), 4, names, types), 0);
    // Field handles count from 1, so this makes Num the primary key.
    engine::FieldHandle key = 1;
    EXPECT_EQ(engine::add_index(table.c_str(), 1, &key, engine::kIndexPrimary), 0);
    TZajem z(KindParadox, nullptr);
    EXPECT_EQ(z.Open_File(table.c_str(), "", 0, 0, nullptr, 0), 0);
    // Runs once past n for the odd record out: with n = 2, records 1 and 2 are named Same and
    // record 3 is Other.
    for (int i = 1; i <= n + 1; ++i) {
        // Clears what the previous pass left in the buffer. Memo and When are never filled in.
        z.EmptyBuffer();
        z.Change_Field("Num", std::to_string(i).c_str(), 0);
        z.Change_Field("Name", i <= n ? "Same" : "Other", 0);
        EXPECT_EQ(z.Add_Rec(), 0);
    }
    // The table is closed again before callers add indexes or a password to it.
    z.Close_File(0);
    return table;
}

}  // namespace

TEST_F(DialogTest, FieldSelectionListsDisplayableFields) {
    std::string path = dir_.file("f.dbf");
    write_bytes(
        path,
        make_dbf({{"NAME", 'C', 20}, {"OK", 'L', 1}, {"PRICE", 'N', 8, 2}, {"NOTE", 'M', 10}, {"BORN", 'D', 8}}, {""}));
    owl::ScopedModalHook hook(script_.hook());
    script_.steps = {
        [](TDialog& d) {
            // The buffer's "old" names no field of the file, and the first line starts out
            // selected.
            EXPECT_EQ(owl::selected_lines(d, 200), std::vector<int>{0});
            EXPECT_TRUE(owl::double_click_line(d, 200, 1));
        },
        [](TDialog& d) { owl::click(d, IDCANCEL); },
        [](TDialog& d) { owl::click(d, IDOK); },
    };
    TZajem z(KindDbfNdx, nullptr);
    char out[32] = "old";
    EXPECT_EQ(z.Select_Field(path.c_str(), sizeof out, out), 0);
    EXPECT_STREQ(out, "PRICE");
    // The logical field OK and the memo NOTE are left out, and PRICE shows its width of 8 without
    // the 2 decimals.
    EXPECT_EQ(script_.shown[0], (std::vector<std::string>{"NAME\tC20", "PRICE\tN8", "BORN\tD8"}));
    EXPECT_EQ(z.Select_Field(path.c_str(), sizeof out, out), 0);  // Cancel
    // Cancel also returns 0, so the emptied buffer is what tells it from a choice.
    EXPECT_STREQ(out, "");
    // The third step accepts the preselected NAME, which needs 5 bytes with its terminating null.
    EXPECT_EQ(z.Select_Field(path.c_str(), 4, out), 117);  // NAME does not fit in 4 bytes
}

TEST_F(DialogTest, IndexSelectionOfTheDbaseKinds) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    for (const char* f : {"Customer.dbf", "Custname.ntx", "Custnum.ntx"})
        fs::copy_file(samples_dir() / "ntx" / f, dir_.path() / f);
    fs::copy_file(samples_dir() / "mdx" / "TEST.DBF", dir_.path() / "TEST.DBF");
    fs::copy_file(samples_dir() / "mdx" / "TEST.MDX", dir_.path() / "TEST.MDX");
    fs::create_directory(dir_.path() / "Archive.ntx");  // a directory is no index file
    owl::ScopedModalHook hook(script_.hook());
    script_.steps = {
        [](TDialog& d) {
            EXPECT_EQ(owl::selected_lines(d, 200), std::vector<int>{1});  // the entry text names Custnum
            owl::click(d, IDOK);
        },
        [](TDialog& d) {
            owl::click_line(d, 200, 1);
            owl::click(d, IDOK);
        },
    };
    TZajem ntx(KindDbfNtx, nullptr);
    char text[256];
    // The buffer works both ways: it names the current index on entry and receives the chosen one.
    std::snprintf(text, sizeof text, "%s", dir_.file("Custnum.ntx").c_str());
    // The flag starts at a value the call is not expected to return, so the check for 0 proves
    // that it was written.
    int id = 5, flag = 9;
    EXPECT_EQ(ntx.Select_Index(dir_.file("Customer.dbf").c_str(), sizeof text, text, id, 0, &flag), 0);
    // The list shows bare file names, but the result is the full path.
    EXPECT_EQ(std::string(text), dir_.file("Custnum.ntx"));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(script_.shown[0], (std::vector<std::string>{"Custname.ntx", "Custnum.ntx"}));

    TZajem mdx(KindDbfMdx, nullptr);
    // Empties the path left by the first call, so no index is named on entry.
    text[0] = 0;
    // The flag pointer may be null. For this kind the result is the bare name from the list, not a
    // path.
    EXPECT_EQ(mdx.Select_Index(dir_.file("TEST.DBF").c_str(), sizeof text, text, id, 0, nullptr), 0);
    EXPECT_STREQ(text, "TEST2");
    EXPECT_EQ(id, 0);
    EXPECT_EQ(script_.shown[1], (std::vector<std::string>{"TEST1", "TEST2"}));
}

TEST_F(DialogTest, IndexSelectionOfAnEngineTable) {
    ASSERT_EQ(engine::start("recsrc-dialogs", 2), 0);
    std::string table = make_table(dir_, 2);
    // Field 4 is When. The secondary index needs the primary key that make_table has already
    // added.
    engine::FieldHandle field = 4;
    ASSERT_EQ(engine::add_index(table.c_str(), 1, &field, engine::kIndexSecondaryMaintained), 0);
    engine::FieldHandle pair[] = {2, 4};
    int composite = 0;
    // Maps Name and When (fields 2 and 4) to one composite number, which add_index below then
    // takes in place of a field handle.
    ASSERT_EQ(engine::map_composite_index(table.c_str(), 2, pair, "NameWhen", 0, &composite), 0);
    engine::FieldHandle c = static_cast<engine::FieldHandle>(composite);
    ASSERT_EQ(engine::add_index(table.c_str(), 1, &c, engine::kIndexSecondaryMaintained), 0);
    owl::ScopedModalHook hook(script_.hook());
    script_.steps = {
        [](TDialog& d) {
            owl::click_line(d, 200, 0);
            owl::click(d, IDOK);
        },
        [](TDialog& d) {
            owl::click_line(d, 200, 3);  // the composite index
            owl::click(d, IDOK);
        },
    };
    TZajem z(KindParadox, nullptr);
    char text[80] = "";
    int id = 0, flag = 0;
    // With 1 as the fifth argument, plain fields are offered beside the indexes, and the flag
    // comes back as 1 when such a field is picked.
    EXPECT_EQ(z.Select_Index(table.c_str(), sizeof text, text, id, 1, &flag), 0);
    EXPECT_STREQ(text, "Num");
    EXPECT_EQ(flag, 1);
    // Each line ends in an id: 0 for a field without an index, the field number for a single-field
    // index, -1 for the primary index. Memo is not offered.
    EXPECT_EQ(script_.shown[0],
              (std::vector<std::string>{"Num\t\t0", "Name\t\t0", "When\t(indexed)\t4", "Primary index\t(Num)\t-1",
                                        "NameWhen\t(Name+When)\t" + std::to_string(composite)}));
    EXPECT_EQ(z.Select_Index(table.c_str(), sizeof text, text, id, 0, &flag), 0);
    EXPECT_STREQ(text, "NameWhen");
    EXPECT_EQ(id, composite);
    EXPECT_EQ(flag, 0);
    // With 0 as the fifth argument, Num and Name drop out because neither has a secondary index,
    // and When loses its "(indexed)" mark.
    EXPECT_EQ(script_.shown[1], (std::vector<std::string>{"When\t\t4", "Primary index\t(Num)\t-1",
                                                          "NameWhen\t(Name+When)\t" + std::to_string(composite)}));
    engine::stop();
}

TEST_F(DialogTest, RecordSelection) {
    ASSERT_EQ(engine::start("recsrc-dialogs", 2), 0);
    // 250 matches are well over the 100 records the dialog reads, which brings up the warning
    // checked below.
    std::string table = make_table(dir_, 250);
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table.c_str(), "", 0, 0, nullptr, 0), 0);
    owl::ScopedModalHook hook(script_.hook());
    script_.steps = {
        [](TDialog& d) {
            EXPECT_EQ(owl::text(d, 202), "Same");
            owl::click_line(d, 200, 0);  // a heading: cannot be selected
            owl::click_line(d, 200, 1);
            EXPECT_TRUE(owl::selected_lines(d, 200).empty());
            owl::click(d, IDOK);  // nothing chosen: stays open
            EXPECT_TRUE(d.IsRunning());
            owl::click(d, 203);  // All
            EXPECT_EQ(owl::selected_lines(d, 200).size(), 100u);
            owl::click(d, 204);  // None
            for (int line = 2; line < 10; ++line)
                owl::click_line(d, 200, line);
            owl::click(d, IDOK);
        },
        [](TDialog& d) { owl::click(d, IDCANCEL); },
    };
    long recNos[5] = {};
    // On entry the room in recNos, on return the number of records stored.
    int count = 5;
    EXPECT_EQ(z.Select_Records("Name", "Same", 0, recNos, count), 1);
    EXPECT_EQ(count, 5);  // 8 lines chosen, room for 5
    // The chosen records are stored in list order and cut off at the room given, so 1 to 5 are
    // kept and 6 to 8 dropped.
    EXPECT_EQ(recNos[0], 1);
    EXPECT_EQ(recNos[4], 5);
    ASSERT_EQ(script_.boxes.size(), 1u);
    EXPECT_EQ(script_.boxes[0],
              "Warning: Searching filter specified is not strict enough! Only first 100 records read!");
    // Two headings and 100 records.
    ASSERT_EQ(script_.shown[0].size(), 102u);
    EXPECT_EQ(script_.shown[0][0], "Key value\tNum\tName\t\tWhen");
    EXPECT_EQ(script_.shown[0][1], std::string(499, '-'));
    EXPECT_EQ(script_.shown[0][2].substr(0, 5), "Same\t");
    EXPECT_EQ(z.GetRecNum(), 100);  // the last record listed

    // Two matches with askIfMany: the selection is shown; Cancel gives -1.
    long found[10];
    EXPECT_EQ(z.ExtSearch_Rec("Name", "Same", found, 10, nullptr, 0, 1), -1);
    EXPECT_EQ(script_.started, 2);
    z.Close_File(0);
    engine::stop();
}

TEST_F(DialogTest, PasswordPromptUntilAccepted) {
    ASSERT_EQ(engine::start("recsrc-dialogs", 2), 0);
    std::string table = make_table(dir_, 1);
    // The password is submitted before the table is protected and withdrawn afterwards, so the
    // engine no longer holds it when the table is opened below.
    ASSERT_EQ(engine::submit_password("secret"), 0);
    ASSERT_EQ(engine::protect_table(table.c_str(), "secret"), 0);
    ASSERT_EQ(engine::withdraw_password("secret"), 0);
    owl::ScopedModalHook hook(script_.hook());
    script_.steps = {
        [](TDialog& d) {
            owl::type_text(d, 101, "guess");
            owl::click(d, IDOK);
        },
        [](TDialog& d) {
            // Cut to 14 characters this is "secret-and-far", still a wrong password, so a third
            // prompt follows.
            owl::type_text(d, 101, "secret-and-far-too-long");  // 14 characters at most
            owl::click(d, IDOK);
        },
        [](TDialog& d) {
            owl::type_text(d, 101, "secret");
            owl::click(d, IDOK);
        },
        [](TDialog& d) { owl::click(d, IDCANCEL); },
    };
    TZajem z(KindParadox, nullptr);
    // The password passed in is wrong, which leads to the prompts. The call returns only once one
    // is accepted or the user cancels.
    EXPECT_EQ(z.Open_File(table.c_str(), "wrong", 1, 0, nullptr, 0), 0);
    EXPECT_EQ(script_.started, 3);
    // The field holds the password that was accepted, not the one passed to Open_File.
    EXPECT_STREQ(z.TablePassword, "secret");
    // Wrong guesses bring the prompt back without a message box.
    EXPECT_TRUE(script_.boxes.empty());
    z.Close_File(1);

    TZajem cancelled(KindParadox, nullptr);
    // The prompt appears again, so the password accepted earlier no longer applies after the close
    // above. Cancelling fails the open and shows one message box.
    EXPECT_EQ(cancelled.Open_File(table.c_str(), "wrong", 1, 0, nullptr, 0), engine::kErrInsufficientRights);
    EXPECT_EQ(script_.started, 4);
    EXPECT_EQ(script_.boxes.size(), 1u);
    engine::stop();
}

TEST_F(DialogTest, DbaseListSearchAsksAmongMany) {
    RECSRC_SKIP_WITHOUT_SAMPLES();
    for (const char* f : {"Customer.dbf", "Custname.ntx"})
        fs::copy_file(samples_dir() / "ntx" / f, dir_.path() / f);
    TZajem z(KindDbfNtx, nullptr);
    ASSERT_EQ(z.Open_File(dir_.file("Customer.dbf").c_str(), nullptr, 0, 0, dir_.file("Custname.ntx").c_str(), 0), 0);
    owl::ScopedModalHook hook(script_.hook());
    // The step captures this string by reference, so it must live until the search below has run.
    const std::string data = dir_.file("Customer.dbf");
    script_.steps = {[&data](TDialog& d) {
        EXPECT_EQ(owl::text(d, 201), data);
        EXPECT_EQ(owl::text(d, 202), "B");
        owl::click_line(d, 200, 3);  // the second record found
        owl::click(d, IDOK);
    }};
    long recNos[10] = {};
    char value[] = "B";
    // A part of the value is enough to match: "B" finds both Baker and Byrne, and the one picked
    // is returned as a count of 1.
    EXPECT_EQ(z.ExtSearch_Rec_Part("LASTNAME", value, recNos, 10, nullptr, 0, 1), 1);
    ASSERT_EQ(script_.shown.size(), 1u);
    ASSERT_EQ(script_.shown[0].size(), 4u);  // two headings, Baker and Byrne
    EXPECT_EQ(script_.shown[0][3].substr(0, 5), "Byrne");
    // This is the record number in the table, not the line in the list, where Byrne stands at 3.
    EXPECT_EQ(recNos[0], 2);
    EXPECT_EQ(z.GetRecNum(), 2);  // the last record listed
    z.Close_File(0);
}
