// TZajem over tables of the engine: open with passwords, navigation, typed
// fields and their text, searches by field and key, editing.
#include "fixture.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/engine/paradox_file.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/recsrc/zajem.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace recsrc_test;

namespace {

// Each test gets its own running engine, a fresh directory and an empty table with a two-field
// primary key. Message boxes go into boxes_ instead of the screen, so a test can check which
// failures speak to the user and which only return a code.
class PxTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine::start("recsrc-test", 2), 0);
        // The hook captures this fixture, so it must not outlive it; TearDown puts the previous
        // hook back. Answering IDOK at once keeps a failing call from waiting for a user.
        previous_ = win::set_message_box_hook([this](const win::MessageBoxCall& call) {
            boxes_.push_back(call.caption + ": " + call.text);
            return win::IDOK;
        });
        table_ = dir_.file("cust");
        // Field numbers start at 1 in this order: Num 1, Code 2, Name 3, Note 4, Price 5, Born 6,
        // Qty 7. The tests use these numbers directly, so reordering or inserting a field breaks
        // them.
        const char* names[] = {"Num", "Code", "Name", "Note", "Price", "Born", "Qty"};
        const char* types[] = {"N", "A5", "A20", "M", "$", "D", "S"};
        ASSERT_EQ(engine::create_table(table_.c_str(), 7, names, types), 0);
        // The key is the pair Num and Code: 1002;A and 1002;B may stand side by side, while a
        // second 7;X is a key violation.
        engine::FieldHandle key[] = {1, 2};
        ASSERT_EQ(engine::add_index(table_.c_str(), 2, key, engine::kIndexPrimary), 0);
    }
    void TearDown() override {
        // Runs before the members are destroyed, so the table's directory still exists while the
        // engine stops.
        win::set_message_box_hook(previous_);
        engine::stop();
    }

    // Appends rows through TZajem itself (Change_Field + Add_Rec).
    void fill(const std::vector<std::vector<const char*>>& rows) {
        // Uses a TZajem of its own and closes it, so the calling test opens the table with no
        // position or buffer left over from filling.
        TZajem z(KindParadox, nullptr);
        ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
        const char* fields[] = {"Num", "Code", "Name", "Note", "Price", "Born", "Qty"};
        for (const auto& row : rows) {
            // Change_Field with an empty text leaves the buffer as it is, so without this an empty
            // or omitted field would take the value of the row before.
            ASSERT_EQ(z.EmptyBuffer(), 0);
            // Texts go to fields by position. A row may be shorter than seven, which leaves the
            // remaining fields blank, but never longer.
            for (std::size_t f = 0; f < row.size(); ++f)
                ASSERT_EQ(z.Change_Field(fields[f], row[f], 0), 0) << row[f];
            ASSERT_EQ(z.Add_Rec(), 0);
        }
        z.Close_File(0);
    }

    // Two records (Ann A, Bob B) and the composite index NameCode over Name
    // and Code; its id in id.
    void fill_with_name_code_index(int& id) {
        fill({{"1", "A", "Ann"}, {"2", "B", "Bob"}});
        // Name comes first, then Code, so key texts for this index are written "Bob;B" and read
        // back as "BobB".
        engine::FieldHandle fields[] = {3, 2};
        ASSERT_EQ(engine::map_composite_index(table_.c_str(), 2, fields, "NameCode", 0, &id), 0);
        // The mapped id stands in for a field handle: add_index gets this one handle rather than
        // the two fields behind it.
        engine::FieldHandle composite = static_cast<engine::FieldHandle>(id);
        ASSERT_EQ(engine::add_index(table_.c_str(), 1, &composite, engine::kIndexSecondaryMaintained), 0);
    }

    // Gives the field's text, or the result code in angle brackets when the read fails, such as
    // "<30>" for the memo. One comparison thus checks both the text and the outcome; a small size
    // provokes the failure for a text that does not fit.
    std::string field(TZajem& z, const char* name, int decimals = 2, int size = 64) {
        std::vector<char> out(static_cast<std::size_t>(size), 0);
        int r = z.Get_Rec_Field(name, size, out.data(), decimals);
        return r == 0 ? std::string(out.data()) : "<" + std::to_string(r) + ">";
    }

    TempDir dir_;
    std::string table_;
    std::vector<std::string> boxes_;
    win::MessageBoxHook previous_;
};

}  // namespace

TEST_F(PxTest, NavigationAndFieldText) {
    // In key order these become records 1, 2 and 3. The second has a blank Born and the third ends
    // after Name, which supplies the blank date, short and currency read below.
    fill({{"1001", "A", "Miller", "", "-1234.5", "05.03.1995", "12"},
          {"1002", "B", "Mills", "", "7", "", "-3"},
          {"1003", "A", "Smith"}});
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    // The picture is accepted in lower case and handed back in upper case.
    ASSERT_EQ(z.SetDatePicture("dd.mm.yyyy"), 0);
    char picture[30];
    z.GetDatePicture(picture);
    EXPECT_STREQ(picture, "DD.MM.YYYY");

    EXPECT_EQ(z.Get_First_Rec(), 0);
    EXPECT_EQ(z.GetRecNum(), 1);
    EXPECT_EQ(field(z, "Name"), "Miller");
    EXPECT_EQ(field(z, "Num", 0), "1,001");
    EXPECT_EQ(field(z, "Price"), "(1,234.50)");  // WIN.INI defaults: iNegCurr 0, no symbol
    EXPECT_EQ(field(z, "Born"), "05.03.1995");
    EXPECT_EQ(field(z, "Qty"), "12");
    EXPECT_EQ(field(z, "Note"), "<30>");
    EXPECT_EQ(field(z, "Born", 2, 8), "<117>");  // 10 characters do not fit in 8 bytes
    EXPECT_EQ(field(z, "Nothing"), "<74>");

    EXPECT_EQ(z.Get_Next_Rec(), 0);
    EXPECT_EQ(field(z, "Born"), "01.01.1980");  // a blank date
    EXPECT_EQ(field(z, "Qty"), "-3");
    EXPECT_EQ(z.Get_Last_Rec(), 0);
    EXPECT_EQ(field(z, "Qty"), "");       // a blank short: 0 without a leading zero
    EXPECT_EQ(field(z, "Price"), ".00");  // a blank currency, no leading zero
    // Running past the end is reported both as the result and in LastError. Get_N_Rec then goes to
    // a record by its number, whatever the failed move left behind.
    EXPECT_EQ(z.Get_Next_Rec(), engine::kErrEndOfTable);
    EXPECT_EQ(z.LastError, engine::kErrEndOfTable);
    EXPECT_EQ(z.Get_N_Rec(2), 0);
    EXPECT_EQ(field(z, "Name"), "Mills");

    // The memo field between the texts is left out of both lines.
    char line[256];
    EXPECT_EQ(z.Get_Field_Data(line, sizeof line, 1), 0);
    EXPECT_STREQ(line, "Num\tCode\tName\t\tPrice\tBorn\tQty");
    EXPECT_EQ(z.Get_Field_Data(line, sizeof line, 0), 0);
    EXPECT_STREQ(line, "1,002.00\tB\tMills\t\t7.00\t01.01.1980\t-3");
    // Widths are indexed from 0 although field numbers start at 1: widths[2] is the 20 of Name's
    // A20. With room for two entries the result is 2.
    int widths[8];
    EXPECT_EQ(z.Get_Field_Lens(widths, 8), 6);
    EXPECT_EQ(widths[1], 5);
    EXPECT_EQ(widths[2], 20);
    EXPECT_EQ(widths[0], 10);
    EXPECT_EQ(z.Get_Field_Lens(widths, 2), 2);

    char type[10];
    EXPECT_EQ(z.FieldType(3, sizeof type, type), 0);
    EXPECT_STREQ(type, "A20");
    // The primary index answers to a fixed name and has handle 0, below every field number; an
    // unknown name gives -2.
    EXPECT_EQ(z.FieldHandle("Primary index"), 0);
    EXPECT_EQ(z.FieldHandle("Name"), 3);
    EXPECT_EQ(z.FieldHandle("Nothing"), -2);
    EXPECT_EQ(z.HasPrimaryIndex(), 2);
    EXPECT_EQ(z.Close_File(0), 0);
    EXPECT_EQ(z.Handle, 0);
    // The failed field reads and the move past the end above came back as codes only, without a
    // message box.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PxTest, TextResultsStayInsideTheirBuffers) {
    // Every call that returns text, with buffers of 0, 1, 2 and 8 bytes:
    // nothing is written behind the given size, and a success leaves a
    // terminated text that fits.
    fill({{"1001", "A", "Miller", "", "-1234.5", "05.03.1995", "12"}});
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    ASSERT_EQ(z.Get_First_Rec(), 0);
    // The lambdas even out the argument order, since some calls take the size before the buffer
    // and others after it. The sizes give both outcomes: "Miller" needs 7 bytes and fits in 8,
    // while "1,001.00" needs 9 and does not.
    const std::vector<std::pair<const char*, TextCall>> calls = {
        {"FieldName", [&](char* o, int n) { return z.FieldName(3, n, o); }},
        {"FieldType", [&](char* o, int n) { return z.FieldType(3, n, o); }},
        {"Get_Rec_Field A", [&](char* o, int n) { return z.Get_Rec_Field("Name", n, o, 2); }},
        {"Get_Rec_Field N", [&](char* o, int n) { return z.Get_Rec_Field("Num", n, o, 2); }},
        {"Get_Rec_Field D", [&](char* o, int n) { return z.Get_Rec_Field("Born", n, o, 2); }},
        {"Field_To_String $", [&](char* o, int n) { return z.Field_To_String(5, '$', n, o, 2); }},
        {"Key_To_String", [&](char* o, int n) { return z.Key_To_String(0, o, n); }},
        {"Get_Key_Value field", [&](char* o, int n) { return z.Get_Key_Value("Name", o, n); }},
        {"Get_Key_Value key", [&](char* o, int n) { return z.Get_Key_Value("Primary index", o, n); }},
        {"Get_Field_Data names", [&](char* o, int n) { return z.Get_Field_Data(o, n, 1); }},
        {"Get_Field_Data values", [&](char* o, int n) { return z.Get_Field_Data(o, n, 0); }},
    };
    expect_text_stays_inside(calls);
    z.Close_File(0);
}

TEST_F(PxTest, SearchesByFieldAndKey) {
    std::vector<std::vector<const char*>> rows = {
        {"1001", "A", "Miller"}, {"1002", "A", "Mills"}, {"1002", "B", "Jones"}, {"1003", "C", "Miller"}};
    fill(rows);
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    // A key is given as one part for each key field, separated by semicolons. Num alone would be
    // ambiguous here, as two records have 1002; the B picks the third.
    EXPECT_EQ(z.Search_Rec("Primary index", "1002;B"), 0);
    EXPECT_EQ(field(z, "Name"), "Jones");
    EXPECT_EQ(z.Search_Rec("Name", "Mil"), engine::kErrRecordNotFound);
    // A writable array, because the prefix searches take a non-const text and may change it, as
    // "*" shows further down. Search_Rec wants the whole value, so "Mil" fails there and succeeds
    // here.
    char mil[] = "Mil";
    EXPECT_EQ(z.Search_Rec_Part("Name", mil), 0);
    EXPECT_EQ(field(z, "Name"), "Miller");
    EXPECT_EQ(z.KeyValueMatches("Name", "Mil"), 1);
    EXPECT_EQ(z.KeyValueMatches("Name", "Jo"), 0);
    // Key parts are prefixes of the fields' texts as they are shown.
    EXPECT_EQ(z.KeyMatches(0, "1,001;A"), 1);
    // Num is shown as "1,001.00", so "1,001" is a prefix of it and "1001" is not. Search_Rec, in
    // contrast, took the number without a separator.
    EXPECT_EQ(z.KeyMatches(0, "1001;A"), 0);
    EXPECT_EQ(z.KeyMatches(0, "1,001;B"), 0);
    EXPECT_EQ(z.KeyMatches(0, ";A"), 1);  // an empty part matches everything
    char key[64];
    // The parts are joined with nothing between them: "1,001.00" and "A" give "1,001.00A".
    EXPECT_EQ(z.Key_To_String(0, key, sizeof key), 0);
    EXPECT_STREQ(key, "1,001.00A");
    // The key of the record moved to, without a field read in between.
    ASSERT_EQ(z.Get_Last_Rec(), 0);
    EXPECT_EQ(z.Key_To_String(0, key, sizeof key), 0);
    EXPECT_STREQ(key, "1,003.00C");
    EXPECT_EQ(z.Get_Key_Value("Primary index", key, sizeof key), 0);
    EXPECT_STREQ(key, "1,003.00C");

    long recNos[10];
    // The caller owns the key texts. Each has 31 bytes, one more than the length of 30 passed
    // along with them, which leaves room for the terminator.
    char key_texts[10][31];
    char* keys[10];
    for (int i = 0; i < 10; ++i)
        keys[i] = key_texts[i];
    // The exact search also finds matches that are not neighbours: the two Millers are records 1
    // and 4, with Mills and Jones between them.
    EXPECT_EQ(z.ExtSearch_Rec("Name", "Miller", recNos, 10, keys, 30, 0), 2);
    EXPECT_EQ(recNos[0], 1);
    EXPECT_EQ(recNos[1], 4);
    EXPECT_STREQ(keys[1], "Miller");
    EXPECT_EQ(z.ExtSearch_Rec("Name", "Miller", recNos, 1, nullptr, 0, 0), 2);  // maxCount + 1
    EXPECT_EQ(z.ExtSearch_Rec("Name", "Nobody", recNos, 10, nullptr, 0, 0), -1);
    // Miller in record 4 also begins with "Mi" but lies behind Jones and is not reached, so the
    // count is 2 and not 3.
    char mi[] = "Mi";
    // The prefix list walks the table's order from the nearest match while
    // records match: Miller and Mills, then Jones ends it.
    EXPECT_EQ(z.ExtSearch_Rec_Part("Name", mi, recNos, 10, nullptr, 0, 0), 2);
    char all[] = "*";
    ASSERT_EQ(z.EmptyBuffer(), 0);  // "*" leaves the buffer: blank finds the first record
    EXPECT_EQ(z.ExtSearch_Rec_Part("Primary index", all, recNos, 10, keys, 30, 0), 4);
    EXPECT_STREQ(all, "");
    EXPECT_STREQ(keys[3], "1,003.00C");
    // One match with askIfMany: no dialog.
    EXPECT_EQ(z.ExtSearch_Rec("Name", "Jones", recNos, 10, nullptr, 0, 1), 1);
    z.Close_File(0);
}

TEST_F(PxTest, ManyMatchesAreCut) {
    // The rows hold pointers into these strings, so all the numbers are made first. Adding to the
    // vector later could move the strings and leave the pointers dangling.
    std::vector<std::string> numbers;
    for (int i = 0; i < 150; ++i)
        numbers.push_back(std::to_string(i));
    std::vector<std::vector<const char*>> rows;
    for (const std::string& n : numbers)
        rows.push_back({n.c_str(), "X", "Same"});
    fill(rows);
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    // 150 records match but only 100 fit: the result 101 says that there are more. The numbers run
    // in key order from 1, so the last slot holds record 100.
    std::vector<long> recNos(100);
    EXPECT_EQ(z.ExtSearch_Rec("Name", "Same", recNos.data(), 100, nullptr, 0, 0), 101);
    EXPECT_EQ(recNos[99], 100);
    z.Close_File(0);
}

TEST_F(PxTest, EditingAndItsFailures) {
    fill({{"7", "X", "First"}});
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    ASSERT_EQ(z.EmptyBuffer(), 0);
    // With 1 as the last argument the field name is not used; the text is split at the semicolon,
    // 7 into Num and X into Code.
    EXPECT_EQ(z.Change_Field("ignored", "7;X", 1), 0);  // key parts into fields 1 and 2
    EXPECT_EQ(z.Change_Field("Name", "Second", 0), 0);
    EXPECT_EQ(z.Change_Field("Name", "", 0), 0);  // empty: the buffer keeps Second
    EXPECT_EQ(z.Add_Rec(), engine::kErrKeyViolation);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Error: Key violation");
    // Only the key is replaced after the violation. The buffer kept "Second" through the failed
    // Add_Rec, so the next attempt adds a complete record.
    EXPECT_EQ(z.Change_Field("", "8;X", 1), 0);
    EXPECT_EQ(z.Add_Rec(), 0);
    EXPECT_EQ(field(z, "Name"), "Second");
    // No move lies between Add_Rec and Update_Rec: the added record is the current one, and the
    // update changes it.
    EXPECT_EQ(z.Change_Field("Name", "Changed", 0), 0);
    EXPECT_EQ(z.Update_Rec(), 0);
    EXPECT_EQ(field(z, "Name"), "Changed");
    EXPECT_EQ(z.Change_Field("Qty", "12.9", 0), 0);  // cut toward zero
    EXPECT_EQ(z.Update_Rec(), 0);
    EXPECT_EQ(field(z, "Qty"), "12");
    EXPECT_EQ(z.Change_Field("Nothing", "x", 0), engine::kErrInvalidFieldName);
    EXPECT_EQ(z.Delete_Rec(), 0);
    EXPECT_EQ(z.Close_File(0), 0);

    // Record 7;X is still in the table, so emptying it has something to remove. Empty_File needs a
    // name but no open table: Set_Name is enough, and without it the call is refused.
    TZajem unnamed(KindParadox, nullptr);
    EXPECT_EQ(unnamed.Empty_File(), ErrKindUnsupported);
    TZajem named(KindParadox, nullptr);
    named.Set_Name(table_.c_str());
    EXPECT_EQ(named.Empty_File(), 0);
    TZajem check(KindParadox, nullptr);
    ASSERT_EQ(check.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(check.Get_First_Rec(), engine::kErrEmptyTable);
    check.Close_File(0);
}

TEST_F(PxTest, CompositeIndexKeys) {
    int id = 0;
    // A failed ASSERT inside a helper leaves only the helper; this wrapper makes it end the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(fill_with_name_code_index(id));
    TZajem z(KindParadox, nullptr);
    ASSERT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(z.FieldHandle("NameCode"), id);
    EXPECT_EQ(z.Search_Rec("NameCode", "Bob;B"), 0);
    EXPECT_EQ(field(z, "Num", 0), "2");
    // Each part is compared with its own field: "Bo" begins Bob and "B" begins B.
    EXPECT_EQ(z.KeyMatches(static_cast<unsigned>(id), "Bo;B"), 1);
    char key[64];
    EXPECT_EQ(z.Get_Key_Value("NameCode", key, sizeof key), 0);
    EXPECT_STREQ(key, "BobB");
    EXPECT_EQ(z.KeyValueMatches("NameCode", "Bo;B"), 1);
    EXPECT_EQ(z.KeyValueMatches("NameCode", "An"), 0);
    // Prefix and list searches by the composite index's name.
    char an[] = "An";
    EXPECT_EQ(z.Search_Rec_Part("NameCode", an), 0);
    EXPECT_EQ(field(z, "Num", 0), "1");
    long recNos[4] = {};
    char key_texts[4][31];
    char* keys[4] = {key_texts[0], key_texts[1], key_texts[2], key_texts[3]};
    EXPECT_EQ(z.ExtSearch_Rec("NameCode", "Bob;B", recNos, 4, keys, 30, 0), 1);
    EXPECT_STREQ(keys[0], "BobB");
    char b[] = "B";
    EXPECT_EQ(z.ExtSearch_Rec_Part("NameCode", b, recNos, 4, keys, 30, 0), 1);
    EXPECT_STREQ(keys[0], "BobB");
    // The search for "B" ended at Bob, so the buffer has to be emptied for the list to begin at
    // Ann and count both records.
    char all[] = "*";
    ASSERT_EQ(z.EmptyBuffer(), 0);  // "*" searches from what the buffer holds
    EXPECT_EQ(z.ExtSearch_Rec_Part("NameCode", all, recNos, 4, keys, 30, 0), 2);
    EXPECT_STREQ(keys[0], "AnnA");
    EXPECT_STREQ(keys[1], "BobB");
    z.Close_File(0);
}

TEST_F(PxTest, CompositeIndexOfATableNamedWithItsFile) {
    // The engine accepts the table's file name ("cust.db", in any case) for
    // the table; the composite index's descriptor is still found beside it.
    int id = 0;
    ASSERT_NO_FATAL_FAILURE(fill_with_name_code_index(id));
    // One name adds the extension to the table's own spelling; the other differs from it in case
    // too.
    for (const std::string& name : {table_ + ".db", dir_.file("CUST.DB")}) {
        SCOPED_TRACE(name);
        TZajem z(KindParadox, nullptr);
        ASSERT_EQ(z.Open_File(name.c_str(), "", 0, 0, nullptr, 0), 0);
        ASSERT_EQ(z.Search_Rec("NameCode", "Bob;B"), 0);
        EXPECT_EQ(z.KeyMatches(static_cast<unsigned>(id), "Bo;B"), 1);
        EXPECT_EQ(z.KeyMatches(static_cast<unsigned>(id), "An"), 0);
        char key[64] = {};
        EXPECT_EQ(z.Key_To_String(static_cast<unsigned>(id), key, sizeof key), 0);
        EXPECT_STREQ(key, "BobB");
        // The composite index's name makes Change_Field split the text into Name and Code even
        // with 0 as the last argument. Only the buffer changes, as no Update_Rec follows, so the
        // second round finds Bob;B again.
        EXPECT_EQ(z.Change_Field("NameCode", "Ann;A", 0), 0);
        z.Close_File(0);
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(PxTest, PasswordsAndOpenFailures) {
    fill({{"1", "A", "Ann"}});
    ASSERT_EQ(engine::submit_password("secret"), 0);
    ASSERT_EQ(engine::protect_table(table_.c_str(), "secret"), 0);
    // Passwords belong to the engine session, not to one TZajem. If this one stayed submitted, the
    // open with "wrong" below would succeed.
    ASSERT_EQ(engine::withdraw_password("secret"), 0);

    TZajem wrong(KindParadox, nullptr);
    EXPECT_EQ(wrong.Open_File(table_.c_str(), "wrong", 0, 0, nullptr, 0), engine::kErrInsufficientRights);
    EXPECT_EQ(wrong.Handle, 0);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Error: Insufficient password rights");

    TZajem right(KindParadox, nullptr);
    ASSERT_EQ(right.Open_File(table_.c_str(), "secret", 0, 0, nullptr, 0), 0);
    EXPECT_STREQ(right.TablePassword, "secret");
    EXPECT_EQ(right.Close_File(0), 0);  // the password stays with the engine
    TZajem again(KindParadox, nullptr);
    ASSERT_EQ(again.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(again.Close_File(0), 0);

    TZajem drop(KindParadox, nullptr);
    ASSERT_EQ(drop.Open_File(table_.c_str(), "secret", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(drop.Close_File(1), 0);  // withdraws the password
    TZajem after(KindParadox, nullptr);
    EXPECT_EQ(after.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), engine::kErrInsufficientRights);

    TZajem missing(KindParadox, nullptr);
    // The refused open just above has added a box of its own; clearing lets the next count see
    // only the missing table.
    boxes_.clear();
    EXPECT_EQ(missing.Open_File(dir_.file("nothing").c_str(), "", 0, 0, nullptr, 0), engine::kErrTableNotFound);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Error: Table was not found");

    // Starts at a value other than 0, so the 0 after the failure shows that the call itself
    // cleared it.
    unsigned handle = 99;
    char wrong_password[20] = "wrong";
    EXPECT_EQ(MYPXTBLOPEN(table_.c_str(), &handle, 0, 0, wrong_password, 0), engine::kErrInsufficientRights);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(engine::withdraw_password("wrong"), engine::kErrInvalidPassword);  // withdrawn after the failure
    char password[20] = "secret";
    EXPECT_EQ(MYPXTBLOPEN(table_.c_str(), &handle, 0, 0, password, 0), 0);
    EXPECT_NE(handle, 0u);
    // This handle was opened without a TZajem, so the test has to close it itself.
    engine::close_table(static_cast<engine::TableHandle>(handle));
}

TEST_F(PxTest, LockedTableGetsOneMoreAttempt) {
    // Another's structural change in progress: the exclusive lock byte of
    // the table's lock file, held here through a lock of its own.
    TZajem first(KindParadox, nullptr);  // makes the lock file
    ASSERT_EQ(first.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    first.Close_File(0);
    int fd = ::open((table_ + ".lck").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // Zeroed as a whole because an open file description lock requires l_pid to be 0.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 1024;
    fl.l_len = 1;
    // An ordinary fcntl lock belongs to the process and would not hold off the engine in this same
    // process. A lock on the open file description conflicts with locks taken through other
    // descriptors, just as another program's would.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);

    TZajem z(KindParadox, nullptr);
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), engine::kErrTableLocked);
    auto waited = std::chrono::steady_clock::now() - begin;
    // Only a lower limit is checked, since a busy machine may take much longer.
    EXPECT_GE(waited, std::chrono::milliseconds(15));  // one busy wait before the retry
    EXPECT_EQ(z.Handle, 0);
    // Two attempts fail but one box appears: the first failure leads to the retry without a
    // message.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "Error: Table is locked");

    // Released during the wait: the retry opens the table.
    std::thread release([fd] {
        // 8 ms is well inside the wait of at least 15 ms checked above, so the lock goes away
        // between the two attempts. Closing the only descriptor of that open file drops the lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        ::close(fd);
    });
    EXPECT_EQ(z.Open_File(table_.c_str(), "", 0, 0, nullptr, 0), 0);
    // A thread still joinable when destroyed ends the program. The open above is therefore checked
    // with EXPECT, so that a failure still reaches this join.
    release.join();
    EXPECT_NE(z.Handle, 0);
    z.Close_File(0);
}

// A Paradox table of an existing installation, where an engine table is
// expected, is named as such with the way to bring it over, in every case
// of its name.
TEST_F(PxTest, ParadoxTableSaysHowToBringItOver) {
    const std::string db = dir_.file("LABELS.DB");
    // The program reads the table's description from its standard input. pclose waits for it to
    // end, so the file is complete before the first open, and returns its exit status.
    FILE* p = popen(WRITE_PARADOX, "w");
    ASSERT_NE(p, nullptr);
    std::fputs(("table " + db + "\nkey 1\nfield Code A6\nrecord A1\n").c_str(), p);
    ASSERT_EQ(pclose(p), 0);
    // The names leave out the extension, change the case or give the full path, yet the message
    // must show the file as it is spelled on disk.
    for (const std::string& name : {dir_.file("LABELS"), dir_.file("labels"), db}) {
        boxes_.clear();
        TZajem z(KindParadox, nullptr);
        EXPECT_EQ(z.Open_File(name.c_str(), "", 0, 0, nullptr, 0), engine::kErrParadoxTable) << name;
        ASSERT_EQ(boxes_.size(), 1u) << name;
        EXPECT_EQ(boxes_[0], "Error: a Paradox table: bring it over with tabletool copy paradox:" + db);
    }
}
