// Recording jobs and their variables: Ids, the fields written, jobs in the
// same second, running numbers, deleting variables, the RUNLOGX update and
// delete, and bad input.
#include "fixture.h"

#include <tarvello/platform/engine/engine.h>

#include <sys/wait.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <regex>
#include <set>

using namespace runlog_test;

namespace {

class RecordingTest : public LogTest {
protected:
    std::vector<Row> read_jobs() { return read(log_, kX ? 3 : 6); }  // in Id order
    // The variables as "Id/Subid/Name" in key order.
    std::vector<std::string> var_keys() {
        std::vector<std::string> keys;
        for (Row& r : read(vars_))
            keys.push_back(r["Id"] + "/" + r["Subid"] + "/" + r["Var_name"]);
        return keys;
    }
};

TEST_F(RecordingTest, IdsCountFromOneAndWriteZeroOnlyTells) {
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 1);
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 2);
    // A table whose highest Id is 41: write 0 answers 42 and adds nothing.
    ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 0), 3);
    engine::submit_password("(k)Wxdicpqb");
    {
        engine::TableHandle t = 0;
        ASSERT_EQ(engine::open_table(log_.c_str(), &t, 0, 0), 0);
        engine::RecordHandle r = 0;
        engine::new_record(t, &r);
        engine::last_record(t);
        engine::read_record(t, r);
        engine::FieldHandle id = 0;
        engine::field_handle(t, "Id", &id);
        engine::put_double(r, id, 41);
        engine::put_text(r, 2, "23:59:59");
        ASSERT_EQ(engine::insert_record(t, r), 0);
        engine::close_table(t);
    }
    engine::withdraw_password("(k)Wxdicpqb");
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 0), 42);
    EXPECT_EQ(read_jobs().size(), 3u);
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 42);
}

TEST_F(RecordingTest, AJobRecordsDateTimeUserLabelAndQuantity) {
    const std::time_t before = std::time(nullptr);
    ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf label 40x20", 250, 1), 1);
    auto rows = read_jobs();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["User"], "ann");
    EXPECT_EQ(rows[0]["Label name"], "Shelf label 40x20");
    EXPECT_EQ(rows[0]["Quantity"], "250");
    EXPECT_TRUE(std::regex_match(rows[0]["Ura"], std::regex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"))) << rows[0]["Ura"];
    std::tm tm{};
    localtime_r(&before, &tm);
    char today[16];
    std::strftime(today, sizeof today, "%Y-%m-%d", &tm);
    EXPECT_EQ(rows[0]["Datum"], today);  // (fails only across midnight)
}

TEST_F(RecordingTest, JobsInOneSecondAreAllRecordedWithoutABox) {
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", i, 1), i + 1);
    EXPECT_TRUE(boxes_.size() == 2u) << boxes_.size();  // only the creation
    auto rows = read_jobs();
    ASSERT_EQ(rows.size(), 3u);
    if (!kX) {
        // RUNLOG layout: the key is the date and the time, so each job has a
        // second of its own.
        std::set<std::string> times;
        for (Row& r : rows)
            times.insert(r["Datum"] + r["Ura"]);
        EXPECT_EQ(times.size(), 3u);
    }
}

TEST_F(RecordingTest, AnAppendThatKeepsFailingGivesMinusOneAndOneBox) {
    // A log whose key is the date alone: every job of the day meets a key
    // violation, also in the seconds after.
    engine::submit_password("(k)Wxdicpqb");
    create_layout(log_, kX);
    engine::drop_index(log_.c_str(), 0);
    engine::FieldHandle day = 1;
    ASSERT_EQ(engine::add_index(log_.c_str(), 1, &day, engine::kIndexPrimary), 0);
    engine::withdraw_password("(k)Wxdicpqb");
    ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 1);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(_Add_log_file(log_.c_str(), "bob", "Box", 2, 1), -1);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Error: Key violation"});
    EXPECT_EQ(read_jobs().size(), 1u);
}

TEST_F(RecordingTest, ExtendedLogCallsBeforeOpenAnswerMinusOne) {
    EXPECT_EQ(add_variable(variable(1, "A"), 0), -1);
    EXPECT_EQ(_Delete_Extended_log_file(1), -1);
    EXPECT_EQ(_Close_Extended_log_file(), 0);
}

TEST_F(RecordingTest, VariablesAreWrittenWithEveryMember) {
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    ASSERT_EQ(add_variable(variable(5, "PRICE", 3, "2.49", 1, 5, 120), 0), 0);
    auto rows = read(vars_);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["Id"], "5");
    EXPECT_EQ(rows[0]["Subid"], "0");
    EXPECT_EQ(rows[0]["Var_name"], "PRICE");
    EXPECT_EQ(rows[0]["Type"], "3");
    EXPECT_EQ(rows[0]["Curr_value"], "2.49");
    EXPECT_EQ(rows[0]["Flag"], "1");
    EXPECT_EQ(rows[0]["Step"], "5");
    EXPECT_EQ(rows[0]["Quantity"], "120");
}

TEST_F(RecordingTest, RunningNumbers) {
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    // Another recorder's job 6 has its variables in already when job 5 adds
    // its own: the search for (6, 0) lands exactly on one of them.
    ASSERT_EQ(add_variable(variable(6, "N6A"), 0), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(add_variable(variable(5, "N5"), i), 0) << i;
    ASSERT_EQ(add_variable(variable(6, "N6B"), 1), 0);
    ASSERT_EQ(add_variable(variable(7, "N7"), 0), 0);
    EXPECT_EQ(var_keys(), (std::vector<std::string>{"5/0/N5", "5/1/N5", "5/2/N5", "6/0/N6A", "6/1/N6B", "7/0/N7"}));
    // Opening again (closing the first object) keeps numbering.
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    ASSERT_EQ(add_variable(variable(5, "N5"), 3), 0);
    EXPECT_EQ(var_keys().size(), 7u);
    EXPECT_EQ(var_keys()[3], "5/3/N5");
}

TEST_F(RecordingTest, DeletingVariablesOfOneJobLeavesTheOthers) {
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    // Names out of the order of their running numbers.
    const char* names[] = {"ZED", "ABC", "MID"};
    for (long id : {4, 5, 6})
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(add_variable(variable(id, names[i]), i), 0);
    EXPECT_EQ(_Delete_Extended_log_file(5), 1);
    EXPECT_EQ(var_keys(), (std::vector<std::string>{"4/0/ZED", "4/1/ABC", "4/2/MID", "6/0/ZED", "6/1/ABC", "6/2/MID"}));
    EXPECT_EQ(_Delete_Extended_log_file(5), 1);  // none left: still 1
    EXPECT_EQ(_Delete_Extended_log_file(6), 1);  // the last ones of the table
    EXPECT_EQ(var_keys().size(), 3u);
    EXPECT_EQ(_Delete_Extended_log_file(9), 101);  // above every record
    EXPECT_EQ(_Delete_Extended_log_file(4), 1);
    EXPECT_EQ(_Delete_Extended_log_file(4), 101);  // empty table
}

TEST_F(RecordingTest, UnterminatedTextsQuotesAndSemicolons) {
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    LogVariable v = variable(1, "");
    std::memset(v.Name, 'N', sizeof v.Name);
    std::memset(v.Value, 'v', sizeof v.Value);
    ASSERT_EQ(add_variable(v, 0), 0);
    ASSERT_EQ(add_variable(variable(1, "a'b\";c", 1, "x'); DROP TABLE tv_data; --"), 1), 0);
    auto rows = read(vars_);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Var_name"], std::string(13, 'N'));
    EXPECT_EQ(rows[0]["Curr_value"], std::string(30, 'v'));
    EXPECT_EQ(rows[1]["Var_name"], "a'b\";c");
    EXPECT_EQ(rows[1]["Curr_value"], "x'); DROP TABLE tv_data; --");

    EXPECT_EQ(_Add_log_file(log_.c_str(), "o'hara\"; --", "a;b;c'", 1, 1), 1);
    auto jobs = read_jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["User"], "o'hara\"; --");
    EXPECT_EQ(jobs[0]["Label name"], "a;b;c'");
}

TEST_F(RecordingTest, QuantitiesOutsideThirtyTwoBitsAreRefused) {
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", -5, 1), 1);
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", INT32_MAX, 1), 2);
    if (sizeof(long) > 4) {
        EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", static_cast<long>(INT32_MAX) + 1, 1), -1);
        EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", LONG_MIN, 1), -1);
    }
    auto jobs = read_jobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0]["Quantity"], "-5");
    EXPECT_EQ(jobs[1]["Quantity"], std::to_string(INT32_MAX));
    EXPECT_EQ(_Add_log_file(nullptr, "ann", "Shelf", 1, 1), -1);
}

TEST_F(RecordingTest, ALockHeldByAnotherForTooLongGivesMinusOne) {
    ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 1);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
        engine::start("holder", 2);
        engine::lock_by_name((log_ + ".DB").c_str(), engine::kLockByName);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        ::sleep(30);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), -1);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_GT(waited, 5.0);  // 101 attempts, each waiting for the holder
    EXPECT_EQ(read_jobs().size(), 1u);
    // The holder is gone: recording goes on.
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 2);
}

#ifdef RUNLOGX
TEST_F(RecordingTest, UpdateReplacesTheJobAndKeepsItsVariables) {
    for (int i = 1; i <= 8; ++i)
        ASSERT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", i, 1), i);
    ASSERT_EQ(_Open_Extended_log_file(vars_.c_str()), 0);
    ASSERT_EQ(add_variable(variable(7, "PRICE"), 0), 0);
    EXPECT_EQ(_Update_log_file(log_.c_str(), "bob", "Crate", 99, 7), 1);
    auto jobs = read_jobs();
    ASSERT_EQ(jobs.size(), 8u);
    EXPECT_EQ(jobs[6]["Id"], "7");
    EXPECT_EQ(jobs[6]["User"], "bob");
    EXPECT_EQ(jobs[6]["Label name"], "Crate");
    EXPECT_EQ(jobs[6]["Quantity"], "99");
    EXPECT_EQ(var_keys(), std::vector<std::string>{"7/0/PRICE"});
    // An Id without a record gets one; the next job still gets a new Id.
    EXPECT_EQ(_Update_log_file(log_.c_str(), "cy", "Tag", 1, 20), 1);
    EXPECT_EQ(_Add_log_file(log_.c_str(), "ann", "Shelf", 1, 1), 21);
    // Id -1: nothing happens.
    EXPECT_EQ(_Update_log_file(log_.c_str(), "x", "y", 1, -1), 1);
    EXPECT_EQ(_Delete_log_file(log_.c_str(), -1), 0);
    EXPECT_EQ(read_jobs().size(), 10u);
    EXPECT_EQ(_Delete_log_file(log_.c_str(), 7), 0);
    EXPECT_EQ(_Delete_log_file(log_.c_str(), 7), 0);
    jobs = read_jobs();
    ASSERT_EQ(jobs.size(), 9u);
    for (Row& r : jobs)
        EXPECT_NE(r["Id"], "7");
    EXPECT_EQ(var_keys(), std::vector<std::string>{"7/0/PRICE"});  // variables are not touched
    // A variable of no job (-1) is not recorded.
    EXPECT_EQ(add_variable(variable(-1, "NONE"), 0), 0);
    EXPECT_EQ(_Delete_Extended_log_file(-1), 0);
    EXPECT_EQ(var_keys().size(), 1u);
}
#endif

}  // namespace
