// The log tables: creation after the question, the layouts, keys, indexes
// and protection, the silent repair of lost index files, tables of the other
// layout, files that are not tables, and the type and flag texts.
#include "fixture.h"

#include "library.h"
#include "tables.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>

using namespace runlog_test;

namespace {

const std::vector<std::string> kVarLayout = {"Id",         "Subid", "Var_name", "Type",
                                             "Curr_value", "Flag",  "Step",     "Quantity"};

// Reads the whole file unconverted, for a byte by byte comparison; a file that cannot be opened
// gives an empty string.
std::string bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TablesTest : public LogTest {};

TEST_F(TablesTest, MissingLogIsCreatedAfterYesWithTheOwnLayoutKeyIndexesAndPassword) {
    // Id 1 comes back from the same call that asked and created the table, so the job is recorded
    // without a second attempt.
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 3, 1), 1);
    ASSERT_EQ(boxes_.size(), 2u);  // the record layer's box, then the question
    EXPECT_EQ(boxes_[1], "Error: Printer log file not found. Create new file ?");
    EXPECT_EQ(fields(log_), kX ? kRunlogxLayout : kRunlogLayout);
    for (const char* ext : {".x03", ".x04", ".x05", ".x06"})
        EXPECT_TRUE(fs::exists(log_ + ext)) << ext;
    // Protected: without the password the engine refuses it.
    engine::TableHandle t = 0;
    // This must come before the password is submitted below, since a submission would let the open
    // succeed.
    EXPECT_EQ(engine::open_table(log_.c_str(), &t, 0, 0), engine::kErrInsufficientRights);
    // Key length: the primary key has the layout's fields.
    engine::submit_password("(k)Wxdicpqb");
    ASSERT_EQ(engine::open_table(log_.c_str(), &t, 0, 0), 0);
    int keys = 0;
    engine::key_field_count(t, &keys);
    // The RUNLOG key is date and time, two fields; the RUNLOGX key has three.
    EXPECT_EQ(keys, kX ? 3 : 2);
    engine::close_table(t);
    // No submission is left behind by the library.
    engine::withdraw_password("(k)Wxdicpqb");
    // The first withdrawal takes back the test's own submission. The second can only succeed if
    // the library left one of its own, so it has to be refused.
    EXPECT_EQ(engine::withdraw_password("(k)Wxdicpqb"), engine::kErrInvalidPassword);
}

TEST_F(TablesTest, MissingLogAnsweredNoRecordsNothingAndLeavesNoTable) {
    answer_ = win::IDNO;
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 3, 1), -1);
    // Starts at 1 so that a call that leaves the variable alone cannot pass for "no table".
    int exists = 1;
    engine::table_exists(log_.c_str(), &exists);
    EXPECT_EQ(exists, 0);
    // The test itself has submitted nothing here, so already the first withdrawal must fail, also
    // after the path where creation was declined.
    EXPECT_EQ(engine::withdraw_password("(k)Wxdicpqb"), engine::kErrInvalidPassword);

    // The variables table alike: the question is text 1014.
    boxes_.clear();
    // Opening answers 0 even when the table was declined. The caller learns of it only from
    // add_variable, which gives a nonzero result below.
    EXPECT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    ASSERT_FALSE(boxes_.empty());
    EXPECT_EQ(boxes_.back(), "Error: Printer log variables file not found. Create new file ?");
    engine::table_exists(vars_.c_str(), &exists);
    EXPECT_EQ(exists, 0);
    EXPECT_NE(add_variable(variable(1, "A"), 0), 0);
}

TEST_F(TablesTest, LostIndexFilesAreRebuiltWithoutAQuestion) {
    ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 3, 1), 1);
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    ASSERT_EQ(add_variable(variable(1, "A"), 0), 0);
    // Closed before the files go, so that the next open has to deal with the loss instead of
    // working on with an open table.
    _Close_Extended_log_file();
    for (const char* ext : {".x03", ".x04", ".x05", ".x06"})
        fs::remove(log_ + ext);
    // rfind with position 0 tests for a prefix: it matches the files whose names begin with
    // VARLOG.xg, whatever follows.
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("VARLOG.xg", 0) == 0) fs::remove(e.path());
    boxes_.clear();
    // Id 2 shows that the first record survived; a table created afresh would have answered 1.
    EXPECT_EQ(_Add_log_file(log_.c_str(), "bob", "Box", 4, 1), 2);
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    EXPECT_EQ(add_variable(variable(2, "B"), 0), 0);
    // Other boxes are allowed during the repair; only the question about a new file must not
    // appear.
    for (const std::string& b : boxes_)
        EXPECT_EQ(b.find("Create new file"), std::string::npos) << b;
    for (const char* ext : {".x03", ".x04", ".x05", ".x06"})
        EXPECT_TRUE(fs::exists(log_ + ext)) << ext;
    EXPECT_EQ(read(log_).size(), 2u);
    EXPECT_EQ(read(vars_).size(), 2u);
}

TEST_F(TablesTest, EitherLayoutRecordsTheSameJobs) {
    // Both layouts run in either build: the library has to follow the layout it finds in the
    // table, not the one it would create itself.
    for (bool runlogx : {false, true}) {
        SCOPED_TRACE(runlogx ? "RUNLOGX layout" : "RUNLOG layout");
        const std::string name = (dir_ / (runlogx ? "LOGX" : "LOG")).string();
        create_layout(name, runlogx);
        boxes_.clear();
        EXPECT_EQ(_Add_log_file(name.c_str(), "ann", "Shelf", 3, 1), 1);
        EXPECT_EQ(_Add_log_file(name.c_str(), "bob", "Box", 40, 1), 2);
        // With write 0 the call only tells the next Id, so 3 comes back while the table keeps two
        // rows.
        EXPECT_EQ(_Add_log_file(name.c_str(), "cy", "Tag", 5, 0), 3);
        // front() is evaluated only when the expectation fails, and then the list has an element.
        EXPECT_TRUE(boxes_.empty()) << boxes_.front();
        EXPECT_EQ(fields(name), runlogx ? kRunlogxLayout : kRunlogLayout);
        // The RUNLOG layout is keyed by date and time, so Id order needs its index 6; in the
        // RUNLOGX layout index 3 gives it.
        auto rows = read(name, runlogx ? 3 : 6);  // in Id order
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["Id"], "1");
        EXPECT_EQ(rows[0]["User"], "ann");
        EXPECT_EQ(rows[0]["Label name"], "Shelf");
        EXPECT_EQ(rows[0]["Quantity"], "3");
        EXPECT_EQ(rows[1]["Id"], "2");
        EXPECT_EQ(rows[1]["User"], "bob");
        EXPECT_EQ(rows[1]["Quantity"], "40");
#ifdef RUNLOGX
        // The last argument is the Id: job 1 is replaced and job 2 deleted, which leaves one row
        // with Id 1 and the new user.
        _Update_log_file(name.c_str(), "dee", "Crate", 9, 1);
        _Delete_log_file(name.c_str(), 2);
        rows = read(name, runlogx ? 3 : 6);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["Id"], "1");
        EXPECT_EQ(rows[0]["User"], "dee");
#endif
    }
}

TEST_F(TablesTest, AFileThatIsNoTableIsLeftAsItIs) {
    if (on_server_) GTEST_SKIP() << "a file in place of a table: the server keeps no table files";
    const std::string junk = "this is not a table of the engine\n";
    {
        // The inner block closes the stream, so the text is on disk before the library looks at
        // the file.
        std::ofstream out(log_ + ".db", std::ios::binary);
        out << junk;
    }
    // The call must fail without offering to create a table, since a yes would put the user's file
    // at risk.
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 3, 1), -1);
    EXPECT_EQ(bytes(log_ + ".db"), junk);
    for (const std::string& b : boxes_)
        EXPECT_EQ(b.find("Create new file"), std::string::npos) << b;
}

TEST_F(TablesTest, ALogWhereNothingCanBeWrittenGivesMinusOne) {
    // The parent directory is missing, so even a yes to the question cannot produce a table.
    const std::string missing_dir = (dir_ / "no-such-dir" / "RUNLOG").string();
    EXPECT_EQ(_Add_log_file(missing_dir.c_str(), "ann", "Shelf", 3, 1), -1);
    if (::geteuid() == 0) return;  // root writes everywhere
    fs::create_directories(dir_ / "ro");
    ::chmod((dir_ / "ro").c_str(), 0555);
    const std::string ro = (dir_ / "ro" / "RUNLOG").string();
    // An EXPECT, not an ASSERT: after a failure the test still goes on to give the directory its
    // write permission back.
    EXPECT_EQ(_Add_log_file(ro.c_str(), "ann", "Shelf", 3, 1), -1);
    ::chmod((dir_ / "ro").c_str(), 0755);
}

TEST_F(TablesTest, VariablesTableHasItsFieldsAndBothCompositeIndexes) {
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    EXPECT_EQ(fields(vars_), kVarLayout);
    // A second object on the table that the call above created; its index numbers are looked up by
    // the object itself.
    runlog::TVarTable v(nullptr, vars_.c_str());
    EXPECT_EQ(v.map_result, 0);
    // Composite indexes are numbered above kCompositeBase. The second comparison shows that the
    // two have numbers of their own, the one by type being the higher.
    EXPECT_GT(v.so_variables, engine::kCompositeBase);
    EXPECT_GT(v.so_type, v.so_variables);
    // The same object is opened again for each order without a close in between. Orders 0 to 2 are
    // known; 3 is answered with kDeclined.
    for (int order : {0, 1, 2})
        EXPECT_EQ(runlog::OpenVarTable(&v, vars_.c_str(), order), 0) << order;
    EXPECT_EQ(runlog::OpenVarTable(&v, vars_.c_str(), 3), runlog::kDeclined);
    v.Close_File(1);
}

TEST_F(TablesTest, TheLibrarysTextsAndModule) {
    TModule* module = _GetRunLogModule();
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->GetName(), "RunLog");
    EXPECT_EQ(module->Status, 0);
    EXPECT_NE(module->Dialog("DLG_LOGSETUP"), nullptr);
    // The texts are looked up by number, so a changed number would put the wrong words into a box
    // or a printout. The last entry covers a number without a text, which gives an empty string.
    const std::pair<unsigned, const char*> texts[] = {
        {1000, "Database too large. Please specify filter."},
        {1002, "Tarvello print log"},
        {1003, "Printed : "},
        {1004, "Page : "},
        {1005, "Date"},
        {1006, "Time"},
        {1007, "User"},
        {1008, "Label name"},
        {1009, "Quantity"},
        {1010, "Tarvello"},
        {1011, "Printer log file not found. Create new file ?"},
        {1012, "Delete records"},
        {1013, "Are you sure ?"},
        {1014, "Printer log variables file not found. Create new file ?"},
        {1015, "Variable list too long!"},
        {1029, "Name"},
        {1030, "Type"},
        {1031, "Value"},
        {1032, "Flag"},
        {1033, "Step"},
        {1034, "Quantity"},
        {1500, "Error"},
        {1001, ""},  // no such text
    };
    // One buffer serves all the calls, so each text is compared before the next one is loaded.
    char buf[runlog::kTextSize];
    for (auto [id, text] : texts)
        EXPECT_STREQ(runlog::load_text(id, buf), text) << id;
}

TEST_F(TablesTest, TypeAndFlagTexts) {
    // Codes 0 to 9 have their own texts; 12 and -1 lie outside and fall back to the text of code
    // 0, "Quantity".
    const std::pair<int, const char*> types[] = {
        {0, "Quantity"}, {1, "Prompt"},     {2, "Seq. file"}, {3, "Database"},  {4, "Other"},     {5, "Global"},
        {6, "Overload"}, {7, "Sys. clock"}, {8, "Prn clock"}, {9, "Generated"}, {12, "Quantity"}, {-1, "Quantity"}};
    char buf[runlog::kTextSize];
    for (auto [code, text] : types)
        EXPECT_STREQ(runlog::TypeText(code, buf), text) << code;
    // Only 1 and 2 differ from "Fixed", so unknown codes such as 5 and -3 read as a variable that
    // does not count.
    const std::pair<int, const char*> flags[] = {{0, "Fixed"}, {1, "Inc"}, {2, "Dec"}, {5, "Fixed"}, {-3, "Fixed"}};
    for (auto [code, text] : flags)
        EXPECT_STREQ(runlog::FlagText(code, buf), text) << code;
}

}  // namespace
