// The print log browser, its filter and its variable list, run offscreen
// through the modal hook.
#include "browser_fixture.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>

#include <QtCore/qnamespace.h>

#include <algorithm>
#include <ctime>

using namespace browsertest;

namespace {

// The label column of each list line.
std::vector<std::string> labels(TDialog& d) {
    std::vector<std::string> out;
    for (const std::string& line : owl::lines(d, IdLogList)) {
        const std::vector<std::string> cols = columns_of(line);
        // A line that does not split into five columns yields a marker with its full text, so the
        // comparison in the test fails and shows the line.
        out.push_back(cols.size() == 5 ? cols[3] : "<bad line: " + line + ">");
    }
    return out;
}

}  // namespace

// shown() runs a whole browser and takes the labels as they stand right after it opens, before any
// click. Tests use it to see what the settings in KORVANE.INI alone lead to.
class Browser : public BrowserTest {
protected:
    std::vector<std::string> shown() {
        Script s;
        std::vector<std::string> out;
        s.on("RUNLOGDLG", [&](TDialog& d) { out = labels(d); });
        browse(s);
        return out;
    }
};

TEST_F(Browser, ListLinesCarryTheirRecordNumbers) {
    add(std::vector<Job>{{2026, 3, 1, "09:15:30", "ann", "Shelf", 24, 1},
                         {2026, 3, 2, "10:00:00", "bob", "Price label 20 chars", 1000, 2}});
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        const auto lines = owl::lines(d, IdLogList);
        ASSERT_EQ(lines.size(), 2u);
        // The date follows the sShortDate set in SetUp(), and the time loses its seconds: 09:15:30
        // becomes 09:15.
        EXPECT_EQ(lines[0], "01.03.26\t09:15\tann\tShelf\t24");
        // A label of 20 characters: "..." and its last 13.
        EXPECT_EQ(lines[1], "02.03.26\t10:00\tbob\t...abel 20 chars\t1,000");  // numbers as the settings write them
        TRunLogDialog& b = browser(d);
        for (int i = 0; i < 2; ++i) {
            // The item data of a line is the record number in the log table. Fetching the record
            // by it and reading the user shows that line and record belong together, which loading
            // and deleting rely on.
            ASSERT_EQ(b.LogTable->Get_N_Rec(b.List->GetItemData(i)), 0);
            char user[30];
            b.LogTable->Get_Rec_Field("User", sizeof user, user, 0);
            EXPECT_STREQ(user, i ? "bob" : "ann");
        }
        // The browser opens with the first line selected, so Delete works at once, while Save
        // waits until a record has been loaded into the edits.
        EXPECT_EQ(owl::selected_lines(d, IdLogList), std::vector<int>{0});
        EXPECT_FALSE(owl::is_enabled(d, IdLogSave));
        EXPECT_TRUE(owl::is_enabled(d, IdLogDelete));

        // A single click only selects; a double click loads the record whole.
        ASSERT_TRUE(owl::click_line(d, IdLogList, 1));
        EXPECT_EQ(owl::text(d, IdLogLabel), "");
        ASSERT_TRUE(owl::double_click_line(d, IdLogList, 1));
        EXPECT_EQ(owl::text(d, IdLogLabel), "Price label 20 chars");
        EXPECT_EQ(owl::text(d, IdLogUser), "bob");
        // The edit shows the plain number, without the thousands separator that the list line has.
        EXPECT_EQ(owl::text(d, IdLogQty), "1000");
        EXPECT_TRUE(owl::is_enabled(d, IdLogSave));

        // Save writes the three fields; date, time and Id stay.
        owl::type_text(d, IdLogUser, "carl");
        owl::type_text(d, IdLogQty, "12");
        ASSERT_TRUE(owl::click(d, IdLogSave));
        // Saving disables the button again, and the list line is rewritten at once with the new
        // user and quantity. The label was not typed over and stays as it was.
        EXPECT_FALSE(owl::is_enabled(d, IdLogSave));
        EXPECT_EQ(owl::lines(d, IdLogList)[1], "02.03.26\t10:00\tcarl\t...abel 20 chars\t12");
        owl::click(d, IDCANCEL);
    });
    EXPECT_EQ(browse(s), 0);
    EXPECT_EQ(ids(log_), (std::multiset<long>{1, 2}));
}

TEST_F(Browser, DeletesTheSelectedRecordWithItsVariables) {
    add(std::vector<Job>{{2026, 3, 1, "09:00:00", "ann", "A", 1, 1}, {2026, 3, 1, "09:00:01", "ann", "B", 1, 2}});
    // Job 2 has two variables and job 1 has one, so deleting job 2 has to remove more than the
    // first match.
    add(std::vector<Variable>{
        {1, 0, "X", 1, "a", 0, 0, 1}, {2, 0, "X", 1, "b", 0, 0, 1}, {2, 1, "Y", 1, "c", 0, 0, 1}});
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click_line(d, IdLogList, 1);
        ASSERT_TRUE(owl::click(d, IdLogDelete));
        EXPECT_EQ(labels(d), std::vector<std::string>{"A"});
        // After the first deletion "A" is the one line left. Deleting it empties the list, and
        // with nothing to select the Delete button goes off.
        owl::click_line(d, IdLogList, 0);
        ASSERT_TRUE(owl::click(d, IdLogDelete));
        EXPECT_TRUE(owl::lines(d, IdLogList).empty());
        EXPECT_FALSE(owl::is_enabled(d, IdLogDelete));
        owl::click(d, IDOK);
    });
    browse(s);
    EXPECT_TRUE(ids(log_).empty());
    EXPECT_TRUE(ids(vars_).empty());
    EXPECT_TRUE(boxes_.empty());  // no question
}

TEST_F(Browser, DeleteAllAsksFirst) {
    add(std::vector<Job>{{2026, 3, 1, "09:00:00", "ann", "A", 1, 1}});
    add(std::vector<Variable>{{1, 0, "X", 1, "a", 0, 0, 1}});
    // No comes first because Yes empties both tables; the other way round the run with No would
    // have no records left to keep.
    for (int a : {IDNO, IDYES}) {
        answer(a);
        Script s;
        s.on("RUNLOGDLG", [&](TDialog& d) {
            ASSERT_TRUE(owl::click(d, IdLogDeleteAll));
            EXPECT_EQ(owl::lines(d, IdLogList).size(), a == IDNO ? 1u : 0u);
            owl::click(d, IDOK);
        });
        browse(s);
        EXPECT_EQ(boxes_, std::vector<std::string>{"Are you sure ?"});
        // Cleared between the runs so that each one is held to exactly one question.
        boxes_.clear();
        EXPECT_EQ(ids(log_).size(), a == IDNO ? 1u : 0u);
        EXPECT_EQ(ids(vars_).size(), a == IDNO ? 1u : 0u);
    }
}

TEST_F(Browser, SortOrderIsStoredAsTheButtonsSay) {
    add(std::vector<Job>{{2026, 3, 1, "09:00:00", "zed", "A", 3, 1},
                         {2026, 3, 2, "09:00:00", "amy", "C", 1, 2},
                         {2026, 3, 3, "09:00:00", "kim", "B", 2, 3}});
    // One click on a sort button, the button that then ends the browser, the SortOrder expected in
    // KORVANE.INI and the labels expected in the list.
    struct Case {
        int button;
        int end;
        std::string sort_order;
        std::vector<std::string> order;
    };
    // A sort button stores a changed order at once, so choosing the user order and leaving with
    // Cancel still gives "3". Choosing the date order, which is already in force, stores nothing
    // until OK. The orders by user (amy, kim, zed) and by quantity (1, 2, 3) both give C, B, A;
    // the stored numbers 3 and 5 tell them apart.
    for (const Case& c :
         {Case{IdLogSortDate, IDCANCEL, "<none>", {"A", "C", "B"}}, Case{IdLogSortUser, IDCANCEL, "3", {"C", "B", "A"}},
          Case{IdLogSortLabel, IDOK, "4", {"A", "B", "C"}}, Case{IdLogSortQty, IDOK, "5", {"C", "B", "A"}},
          Case{IdLogSortDate, IDOK, "0", {"A", "C", "B"}}}) {
        // A null key removes the whole section, so each case starts from the defaults and not from
        // the order the previous case stored.
        win::WritePrivateProfileString("LogFile", nullptr, nullptr, "KORVANE.INI");
        Script s;
        std::vector<std::string> order;
        s.on("RUNLOGDLG", [&](TDialog& d) {
            owl::click(d, c.button);
            order = labels(d);
            owl::click(d, c.end);
        });
        browse(s);
        EXPECT_EQ(order, c.order) << c.button;
        EXPECT_EQ(ini("SortOrder"), c.sort_order) << c.button;
        // The order of the variable list is written on OK and not on Cancel, even when Cancel
        // follows a stored SortOrder.
        EXPECT_EQ(ini("VarSort"), c.end == IDOK ? "0" : "<none>");
    }
    // The stored order is the order of the next browser.
    set_ini("SortOrder", "5");
    EXPECT_EQ(shown(), (std::vector<std::string>{"C", "B", "A"}));
    // 7 is none of the stored orders, and the browser falls back to the order by date.
    set_ini("SortOrder", "7");
    EXPECT_EQ(shown(), (std::vector<std::string>{"A", "C", "B"}));
}

std::tm now_tm() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r fills the caller's own structure, so no shared static buffer is involved.
    localtime_r(&now, &t);
    return t;
}
int today_year() {
    // tm_year counts from 1900, so 126 stands for 2026.
    return now_tm().tm_year + 1900;
}
int today_month() {
    // tm_mon runs from 0 to 11, while engine::encode_date() and the printed dates need 1 to 12.
    return now_tm().tm_mon + 1;
}
int today_day() {
    return now_tm().tm_mday;
}

// Records across the turn of a century and the edges of each range.
class Filtered : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        // The records sit in pairs on both sides of a bound: 07:59:59 and 08:00:00, 12:00:59 and
        // 12:01:00, quantities 999999 and 1000000. The 1980 record is added last but is the
        // earliest, so a list in date order differs from the order of insertion. The first record
        // has an empty user and quantity 0, the lowest values of their ranges.
        add(std::vector<Job>{{1999, 12, 31, "07:59:59", "", "d1999", 0, 1},
                             {2000, 1, 1, "08:00:00", "A", "d2000", 5, 2},
                             {2000, 1, 2, "12:00:59", "B", "Label-B", 10, 3},
                             {2026, 6, 30, "12:01:00", "Z", "Label-Z", 999999, 4},
                             {1980, 1, 1, "23:59:59", "Bz", "d1980", 1000000, 5}});
    }
};

TEST_F(Filtered, EveryRangeHasInclusiveBounds) {
    struct Case {
        // Key and value pairs written to the section LogFile before the browser opens.
        std::vector<std::pair<const char*, const char*>> settings;
        std::vector<std::string> shown;  // in date and time order
    };
    // A bound not given leaves its side open, except for quantity, which ends at 999999 and so
    // drops the 1000000 of d1980. Hours compare by the minute: HiHour 12:00 keeps 12:00:59 and
    // drops 12:01:00. Ranges that are switched on must all hold: in the last case Label-B meets
    // the date bound 02.01.00 but its user B is before C, so Label-Z alone remains.
    const std::vector<Case> cases = {
        {{{"Filter", "Off"}, {"FUser", "1"}, {"LowUser", "B"}}, {"d1980", "d1999", "d2000", "Label-B", "Label-Z"}},
        {{{"FUser", "1"}, {"LowUser", "B"}}, {"d1980", "Label-B", "Label-Z"}},
        {{{"FUser", "1"}, {"LowUser", "A"}, {"HiUser", "B"}}, {"d2000", "Label-B"}},
        {{{"FHour", "1"}, {"LowHour", "08:00"}, {"HiHour", "12:00"}}, {"d2000", "Label-B"}},
        {{{"FLabel", "1"}, {"LowLabel", "Label-B"}, {"HiLabel", "Label-Z"}}, {"Label-B", "Label-Z"}},
        // Names compare ignoring case: "Label-B" is after "d1999", "bz" is "Bz".
        {{{"FLabel", "1"}, {"HiLabel", "d1999"}}, {"d1980", "d1999"}},
        {{{"FUser", "1"}, {"LowUser", "bz"}, {"HiUser", "bz"}}, {"d1980"}},
        {{{"FQty", "1"}, {"LowQty", "5"}, {"HiQty", "999999"}}, {"d2000", "Label-B", "Label-Z"}},
        {{{"FQty", "1"}}, {"d1999", "d2000", "Label-B", "Label-Z"}},  // 0 to 999999 by default
        // Dates compare whole: a range from 1999 into 2000.
        {{{"FDate", "1"}, {"LowDate", "31.12.99"}, {"HiDate", "01.01.00"}}, {"d1999", "d2000"}},
        {{{"FDate", "1"}, {"LowDate", "01.01.00"}}, {"d2000", "Label-B", "Label-Z"}},
        // No bound stored: every date from 1980 to 2099.
        {{{"FDate", "1"}}, {"d1980", "d1999", "d2000", "Label-B", "Label-Z"}},
        // The old defaults, stored: 1980 to 1999.
        {{{"FDate", "1"}, {"LowDate", "01.01.80"}, {"HiDate", "31.12.99"}}, {"d1980", "d1999"}},
        {{{"FDate", "1"}, {"FUser", "1"}, {"LowDate", "02.01.00"}, {"LowUser", "C"}}, {"Label-Z"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        win::WritePrivateProfileString("LogFile", nullptr, nullptr, "KORVANE.INI");
        // Written before the settings of the case, so that the "Off" of the first case replaces
        // it. There the user range is on but all five records are shown.
        set_ini("Filter", "On");
        for (auto [k, v] : cases[i].settings)
            set_ini(k, v);
        EXPECT_EQ(shown(), cases[i].shown) << "case " << i;
    }
}

TEST_F(Filtered, TheCheckBoxSwitchesTheFilterWithoutChangingTheRanges) {
    set_ini("FUser", "1");
    set_ini("LowUser", "Z");
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        // The range for the user is stored as on, but without a stored "Filter" the filter as a
        // whole is off, hence all five records.
        EXPECT_EQ(owl::check_state(d, IdLogFilterOn), BF_UNCHECKED);
        EXPECT_EQ(labels(d).size(), 5u);
        owl::click(d, IdLogFilterOn);
        // Users "", A, B and Bz all come before the lower bound Z, so one record is left.
        EXPECT_EQ(labels(d), std::vector<std::string>{"Label-Z"});
        // The switch is written at the click, while the browser is still open; the Cancel below
        // does not take it back.
        EXPECT_EQ(ini("Filter"), "On");
        owl::click(d, IdLogFilterOn);
        EXPECT_EQ(labels(d).size(), 5u);
        EXPECT_EQ(ini("Filter"), "Off");
        // Switching the filter off leaves its bounds in memory, so the next click brings back the
        // same selection.
        EXPECT_STREQ(browser(d).Filter.LowUser, "Z");
        owl::click(d, IDCANCEL);
    });
    browse(s);
}

TEST_F(Filtered, FilterDialogStoresWhatIsTyped) {
    set_ini("Filter", "On");
    Script s;
    std::string stored;
    s.on("FILTERDLG", [&](TDialog& f) {
        EXPECT_EQ(owl::text(f, 200), "01.01.1980");  // no bound stored: 1980 to 2099, in four digits
        EXPECT_EQ(owl::text(f, 201), "31.12.2099");
        EXPECT_EQ(owl::text(f, 202), "00:00");
        EXPECT_EQ(owl::text(f, 209), "999999");
        // Two-digit years are typed here: 95 is read as 1995 and the 00 below as 2000.
        owl::type_text(f, 200, "24.12.95");
        owl::type_text(f, 201, "1.1.00");
        owl::click(f, 210);
        // The lower user bound is typed without ticking its range, to show that the text is stored
        // while the range stays off.
        owl::type_text(f, 204, "B");
        // The thousands separator is accepted on input, and the value is held and stored as 1000.
        owl::type_text(f, 208, "1,000");
        owl::click(f, IDOK);
    });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogFilter);
        // Copied into a string of the test, because the browser is gone by the time it is checked.
        // In memory a date has the form YYYY.MM.DD, whose text order is also the date order.
        stored = browser(d).Filter.LowDate;
        EXPECT_STREQ(browser(d).Filter.HiDate, "2000.01.01");
        EXPECT_EQ(browser(d).Filter.LowQty, 1000);
        // The dates 24.12.1995 to 01.01.2000 leave out d1980 and both later records. The lower
        // quantity 1000 removes nothing, as the quantity range is not ticked: d1999 has quantity 0
        // and stays.
        EXPECT_EQ(labels(d), (std::vector<std::string>{"d1999", "d2000"}));  // the new ranges apply at once
        owl::click(d, IDCANCEL);
    });
    browse(s);
    EXPECT_EQ(stored, "1995.12.24");
    // The file gets four-digit years, although the short date format of the settings has two.
    EXPECT_EQ(ini("LowDate"), "24.12.1995");
    EXPECT_EQ(ini("HiDate"), "01.01.2000");
    EXPECT_EQ(ini("FDate"), "1");
    EXPECT_EQ(ini("FUser"), "0");  // not ticked: the bound is kept, the range is off
    EXPECT_EQ(ini("LowUser"), "B");
    EXPECT_EQ(ini("LowQty"), "1000");

    // Cancel leaves the file as it is.
    const std::string before = test_support::command_output("cat '" + (dir() / "KORVANE.INI").string() + "'");
    Script c;
    c.on("FILTERDLG", [&](TDialog& f) {
        owl::type_text(f, 200, "01.01.10");
        owl::click(f, IDCANCEL);
    });
    c.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogFilter);
        // The browser still holds the bound stored by the first run, not the date typed before
        // Cancel.
        EXPECT_STREQ(browser(d).Filter.LowDate, "1995.12.24");
        owl::click(d, IDCANCEL);
    });
    browse(c);
    EXPECT_EQ(test_support::command_output("cat '" + (dir() / "KORVANE.INI").string() + "'"), before);
}

// OK checks every date, hour and quantity: a bad one is named, the dialog
// stays open and nothing is stored; two- and four-digit years and
// YYYY-MM-DD are read as dates.
TEST_F(Filtered, FilterDialogRefusesBadInputAndStoresNothing) {
    struct Case {
        int edit;
        const char* typed;
        const char* refusal;  // the message; nullptr: accepted
        const char* stored;   // the stored low or high date when accepted
    };
    // Two-digit years turn at 80: 79 becomes 2079 and 80 becomes 1980. 29.02.2028 passes because
    // 2028 is a leap year. 3000000000 is made of digits but is above 2147483647, the largest
    // 32-bit signed number, and is refused as no whole number. The two "is after" cases type just
    // a low bound, which then passes the default high one: 1000000 against 999999, and 01.01.2100
    // against 31.12.2099.
    const Case cases[] = {
        {200, "31.02.27", "Low date: not a date; type it as", nullptr},
        {201, "32.01.2027", "High date: not a date; type it as", nullptr},
        {200, "1.1.", "Low date: not a date", nullptr},
        {200, "01.01.1", "Low date: not a date", nullptr},
        {200, "12/25/26x", "Low date: not a date", nullptr},
        {202, "24:00", "Low hour: not a time of day", nullptr},
        {203, "8.30", "High hour: not a time of day", nullptr},
        {202, "7:60", "Low hour: not a time of day", nullptr},
        {208, "12.5", "Low quantity: not a whole number", nullptr},
        {209, "3000000000", "High quantity: not a whole number", nullptr},
        {209, "ten", "High quantity: not a whole number", nullptr},
        {208, "1000000", "Low quantity is after High quantity", nullptr},
        {200, "01.01.2100", "Low date is after High date", nullptr},
        {200, "2027-01-01", nullptr, "2027.01.01"},
        {200, "29.02.2028", nullptr, "2028.02.29"},
        {200, "31.12.79", nullptr, "2079.12.31"},
        {200, "1.1.80", nullptr, "1980.01.01"},
        {201, "31.12.99", nullptr, "1999.12.31"},
        {201, "", nullptr, "2099.12.31"},  // an empty bound: the whole range on its side
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.edit) + " \"" + c.typed + "\"");
        // Without this, a date accepted in one case would be the starting bound of the next.
        win::WritePrivateProfileString("LogFile", nullptr, nullptr, "KORVANE.INI");
        boxes_.clear();
        bool ended = false;
        Script s;
        s.on("FILTERDLG", [&](TDialog& f) {
            owl::type_text(f, c.edit, c.typed);
            owl::click(f, IDOK);
            // A window no longer visible after OK means the input was accepted. After a refusal
            // the dialog is still up and has to be cancelled below.
            ended = !IsWindowVisible(f.HWindow);
            if (!ended) {
                // A refusal puts the focus on the edit to correct; "24:00" typed into 202 leaves
                // it there. When the bounds are in the wrong order, the low edit gets it.
                EXPECT_EQ(owl::focused_id(f), c.edit == 209 && c.refusal[0] == 'L' ? 208 : c.edit);
                owl::click(f, IDCANCEL);
            }
        });
        std::string low, high;
        s.on("RUNLOGDLG", [&](TDialog& d) {
            owl::click(d, IdLogFilter);
            low = browser(d).Filter.LowDate;
            high = browser(d).Filter.HiDate;
            owl::click(d, IDCANCEL);
        });
        browse(s);
        if (c.refusal) {
            EXPECT_FALSE(ended);
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_EQ(boxes_[0].rfind(c.refusal, 0), 0u) << boxes_[0];
            EXPECT_EQ(ini("FDate"), "<none>");  // nothing stored
            // The refused text has not reached the browser's filter either: its low date is still
            // the default.
            EXPECT_EQ(low, "1980.01.01");
        } else {
            EXPECT_TRUE(ended);
            EXPECT_TRUE(boxes_.empty()) << boxes_[0];
            // Edit 200 is the low date; the other accepted cases type into 201, the high date.
            EXPECT_EQ(c.edit == 200 ? low : high, c.stored);
        }
    }
}

// The dialog's own defaults mean every date; the quick ranges set the dates
// and switch the date range on.
TEST_F(Filtered, DefaultsShowEverythingAndQuickRangesSetTheDates) {
    set_ini("Filter", "On");
    // A sixth record, dated today, gives the range for today something to find among the fixed
    // dates.
    add(std::vector<Job>{{today_year(), today_month(), today_day(), "09:00:00", "ANNA", "Today", 1, 6}});
    Script s;
    std::vector<std::string> with_defaults, today;
    std::string low, high;
    // Selects what the filter action does: 0 on the first opening, 1 on the second. The browser's
    // action raises it between its two clicks on the filter button.
    int step = 0;
    s.on("FILTERDLG", [&](TDialog& f) {
        if (step == 0) {
            // With the bounds untouched, switching the range on must hide nothing: all six dates
            // lie between 1980 and 2099.
            owl::click(f, 210);  // the date range on, with the bounds as they stand
        } else {
            // Button 219 sets the whole range, 218 the last 30 days and 216 today alone. The edits
            // are read before 216 is clicked, since it replaces the dates that 218 set.
            owl::click(f, 219);
            EXPECT_EQ(owl::text(f, 200), "01.01.1980");
            EXPECT_EQ(owl::text(f, 201), "31.12.2099");
            owl::click(f, 218);
            low = owl::text(f, 200);
            high = owl::text(f, 201);
            owl::click(f, 216);
            EXPECT_EQ(owl::check_state(f, 210), BF_CHECKED);
        }
        owl::click(f, IDOK);
    });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogFilter);
        with_defaults = labels(d);
        ++step;
        owl::click(d, IdLogFilter);
        today = labels(d);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    EXPECT_EQ(with_defaults.size(), 6u);
    EXPECT_EQ(today, std::vector<std::string>{"Today"});
    char expected_high[40], expected_low[40];
    std::snprintf(expected_high, sizeof expected_high, "%02d.%02d.%04d", today_day(), today_month(), today_year());
    std::tm t{};
    t.tm_year = today_year() - 1900;
    t.tm_mon = today_month() - 1;
    // Thirty days with today included start 29 days back. The day may become zero or negative, and
    // mktime() turns it into a date of an earlier month: 10 March 2026 gives day -19, which is 9
    // February.
    t.tm_mday = today_day() - 29;
    // Noon leaves room for an hour's shift by daylight saving time, which at midnight could move
    // the date to the day before.
    t.tm_hour = 12;
    std::mktime(&t);
    std::strftime(expected_low, sizeof expected_low, "%d.%m.%Y", &t);
    EXPECT_EQ(high, expected_high);
    EXPECT_EQ(low, expected_low);
}

TEST_F(Filtered, AFullListSaysSo) {
    // Three lines for five records: the list keeps the first three and the message appears once.
    // TearDown() restores the capacity.
    owl::set_list_capacity(3);
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        EXPECT_EQ(owl::lines(d, IdLogList).size(), 3u);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Database too large. Please specify filter."});
}

// Job 1 has three variables and job 2 has none. The variable with Id 3 belongs to no job here, so
// it would show up in a list that did not go by the Id of the selected record.
class Variables : public Browser {
protected:
    void SetUp() override {
        Browser::SetUp();
        add(std::vector<Job>{{2026, 1, 1, "08:00:00", "ann", "With", 1, 1},
                             {2026, 1, 1, "08:00:01", "ann", "Without", 1, 2}});
        add(std::vector<Variable>{{1, 0, "PRICE", 5, "2.49", 0, 0, 10},
                                  {1, 1, "BATCH", 9, "A-17", 1, 2, 10},
                                  {1, 2, "COUNTER", 0, "100", 2, 1, 10},
                                  {3, 0, "OTHER", 1, "x", 0, 0, 1}});
    }
    // The variable names shown for the record on line, after clicking order.
    std::vector<std::string> names(TDialog& v) {
        std::vector<std::string> out;
        // The name is the first column, so the line is cut at its first tab.
        for (const std::string& l : owl::lines(v, 101))
            out.push_back(l.substr(0, l.find('\t')));
        return out;
    }
};

TEST_F(Variables, ListInThreeOrders) {
    Script s;
    std::vector<std::vector<std::string>> seen;
    s.on("VARDLG", [&](TDialog& v) {
        // No VarSort is stored yet, so the list opens in order 0, whose radio button is 102; 103
        // and 104 stand for orders 1 and 2.
        EXPECT_EQ(owl::check_state(v, 102), BF_CHECKED);
        // Type 9 is shown as "Generated" and flag 1 as "Inc"; step 2 and count 10 follow as
        // numbers.
        EXPECT_EQ(owl::lines(v, 101)[1], "BATCH\tGenerated\tA-17\tInc\t2\t10");
        EXPECT_EQ(owl::selected_lines(v, 101), std::vector<int>{0});
        seen.push_back(names(v));
        owl::click(v, 103);
        seen.push_back(names(v));
        owl::click(v, 104);
        seen.push_back(names(v));
        owl::click(v, IDOK);
    });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogVars);
        // The dialog writes the chosen order back to the browser, which stores it as VarSort when
        // OK ends it.
        EXPECT_EQ(browser(d).VarOrder, 2);
        owl::click(d, IDOK);
    });
    browse(s);
    ASSERT_EQ(seen.size(), 3u);
    // Order 0 follows Subid and order 1 the name. In order 2 both the Type numbers (0, 5, 9) and
    // the value texts ("100", "2.49", "A-17") rise.
    EXPECT_EQ(seen[0], (std::vector<std::string>{"PRICE", "BATCH", "COUNTER"}));
    EXPECT_EQ(seen[1], (std::vector<std::string>{"BATCH", "COUNTER", "PRICE"}));
    EXPECT_EQ(seen[2], (std::vector<std::string>{"COUNTER", "PRICE", "BATCH"}));
    EXPECT_EQ(ini("VarSort"), "2");

    // The next browser opens the list in that order; a record without
    // variables has an empty list without a selection.
    Script again;
    again.on("VARDLG", [&](TDialog& v) {
        EXPECT_EQ(owl::check_state(v, 104), BF_CHECKED);
        seen.push_back(names(v));
        // There is a selection exactly when there are lines. This action runs twice, for a filled
        // and for an empty list, so the check has to hold for both.
        EXPECT_TRUE(owl::selected_lines(v, 101).empty() == seen.back().empty());
        owl::click(v, IDCANCEL);
    });
    again.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogVars);
        // Moves from "With" to "Without", the job that has no variables.
        owl::click_line(d, IdLogList, 1);
        owl::click(d, IdLogVars);
        owl::click(d, IDCANCEL);
    });
    browse(again);
    // Three lists from the first browser and two from this one.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[3], (std::vector<std::string>{"COUNTER", "PRICE", "BATCH"}));
    EXPECT_TRUE(seen[4].empty());
}

TEST_F(Variables, AFullVariableListSaysSo) {
    // The capacity holds for the browser's own list as well. That has exactly two jobs and still
    // fits, so the single message comes from the three variables.
    owl::set_list_capacity(2);
    Script s;
    s.on("VARDLG", [&](TDialog& v) {
        EXPECT_EQ(names(v), (std::vector<std::string>{"PRICE", "BATCH"}));
        owl::click(v, IDOK);
    });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogVars);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    EXPECT_EQ(boxes_, std::vector<std::string>{"Variable list too long!"});
}

TEST_F(Variables, HelpContexts) {
    std::vector<unsigned long> contexts;
    // The hook refers to the local contexts, so it must be replaced by the previous one before the
    // test returns.
    auto previous = win::set_help_hook([&](const win::HelpCall& c) {
        contexts.push_back(c.data);
        return true;
    });
    Script s;
    for (const char* dlg : {"VARDLG", "FILTERDLG", "PRINTDLG"})
        s.on(dlg, [](TDialog& x) {
            owl::click(x, IDHELP);
            owl::click(x, IDCANCEL);
        });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IDHELP);
        owl::click(d, IdLogFilter);
        owl::click(d, IdLogVars);
        owl::click(d, IdLogPrint);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    // The numbers follow the clicks: the browser 436, the filter 439, the variable list 441, the
    // print options 440.
    EXPECT_EQ(contexts, (std::vector<unsigned long>{436, 439, 441, 440}));

    // F1 in each dialog the browser opens acts as its Help button, once.
    contexts.clear();
    Script f1;
    for (const char* dlg : {"VARDLG", "FILTERDLG", "PRINTDLG"})
        f1.on(dlg, [](TDialog& x) {
            EXPECT_TRUE(owl::press_key(x, Qt::Key_F1));
            owl::click(x, IDCANCEL);
        });
    f1.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, IdLogFilter);
        owl::click(d, IdLogVars);
        owl::click(d, IdLogPrint);
        owl::click(d, IDCANCEL);
    });
    browse(f1);
    win::set_help_hook(previous);
    // Exactly three entries: a key press that reached the browser as well as the open dialog would
    // add a 436 or a repeated number.
    EXPECT_EQ(contexts, (std::vector<unsigned long>{439, 441, 440}));
}

// Pictures of the browser with records, the filter and the variable list,
// for a person to check the layouts: in $TARVELLO_SCREENSHOT_DIR when set
// (the README's pictures in docs/ are made so), else in the test's own
// directory.
TEST_F(Variables, Screenshots) {
    add(std::vector<Job>{{2026, 1, 2, "09:12:44", "ann", "Shelf label A4 with price and barcode", 240, 3},
                         {2026, 1, 2, "10:05:03", "bob", "Crate", 12, 4},
                         {2026, 1, 3, "14:30:00", "carla", "Pallet SSCC-18", 4, 5}});
    const char* env = std::getenv("TARVELLO_SCREENSHOT_DIR");
    // A variable that is set but empty counts as not set; otherwise the pictures would go to the
    // current directory.
    const fs::path out = env && *env ? fs::path(env) : dir();
    Script s;
    s.on("FILTERDLG", [&](TDialog& f) {
        owl::click(f, 210);
        owl::type_text(f, 204, "ann");
        owl::click(f, 212);
        EXPECT_TRUE(owl::save_screenshot(f, out / "runlog-filter.png"));
        // Cancelled, so the ranges ticked for the picture do not thin out the list in the browser.
        owl::click(f, IDCANCEL);
    });
    s.on("VARDLG", [&](TDialog& v) {
        EXPECT_TRUE(owl::save_screenshot(v, out / "runlog-variables.png"));
        owl::click(v, IDCANCEL);
    });
    s.on("PRINTDLG", [&](TDialog& p) {
        owl::click(p, 109);
        EXPECT_TRUE(owl::save_screenshot(p, out / "runlog-print-options.png"));
        owl::click(p, IDCANCEL);
    });
    s.on("RUNLOGDLG", [&](TDialog& d) {
        // The first line by date is Id 1, the job with three variables, so both the edits and the
        // variable list have something to show.
        owl::double_click_line(d, IdLogList, 0);
        EXPECT_TRUE(owl::save_screenshot(d, out / "runlog-browser.png"));
        owl::click(d, IdLogFilter);
        owl::click(d, IdLogVars);
        owl::click(d, IdLogPrint);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    // A missing picture counts as size 0, so it fails the same check as one of 1000 bytes or less.
    for (const char* png :
         {"runlog-browser.png", "runlog-filter.png", "runlog-variables.png", "runlog-print-options.png"})
        EXPECT_GT(fs::exists(out / png) ? fs::file_size(out / png) : 0, 1000u) << png;
}

// A print log made by the other deliverable, in its layout: the browser
// lists, sorts and deletes by field name all the same.
TEST_F(Browser, WorksOnTheOtherLayout) {
#ifdef RUNLOGX
    const char* names[] = {"Datum", "Ura", "User", "Label name", "Quantity", "Id"};  // RUNLOG's layout
    const char* types[] = {"D", "A8", "A20", "A80", "N", "N"};
    const int key_fields = 2;
    // Field handles are positions counted from 1, so here the single-field indexes are for User,
    // Label name, Quantity and Id. The list must follow the order of names above.
    const engine::FieldHandle secondary[] = {3, 4, 5, 6};
#else
    const char* names[] = {"Datum", "Ura", "Id", "User", "Label name", "Quantity"};  // RUNLOGX's layout
    const char* types[] = {"D", "A8", "N", "A20", "A80", "N"};
    // Date, time and Id form the key of this layout, so two jobs logged in the same second still
    // have different keys.
    const int key_fields = 3;
    // The same four fields as in the other layout, at their places here: Id is the third field and
    // is indexed last.
    const engine::FieldHandle secondary[] = {4, 5, 6, 3};
#endif
    // add(), browse() and ids() all take the table name from log_, so changing it turns the whole
    // fixture to the new table.
    log_ = (dir() / "OTHER").string();
    ASSERT_EQ(engine::create_table(log_.c_str(), 6, names, types), 0);
    // Holds the longer of the two keys; key_fields says how many of the handles are used.
    const engine::FieldHandle key[] = {1, 2, 3};
    ASSERT_EQ(engine::add_index(log_.c_str(), key_fields, key, engine::kIndexPrimary), 0);
    for (engine::FieldHandle f : secondary)
        ASSERT_EQ(engine::add_index(log_.c_str(), 1, &f, engine::kIndexSecondaryMaintained), 0);
    // The password is the one with_table() submits. It is set after the indexes are made and
    // before add() first opens the table.
    ASSERT_EQ(engine::protect_table(log_.c_str(), win::system_table_password().c_str()), 0);
    add(std::vector<Job>{{2026, 3, 1, "09:00:00", "zed", "A", 3, 1},
                         {2026, 3, 2, "09:00:00", "amy", "C", 1, 2},
                         {2026, 3, 3, "09:00:00", "kim", "B", 2, 3}});
    add(std::vector<Variable>{{2, 0, "X", 1, "x", 0, 0, 1}, {3, 0, "Y", 1, "y", 0, 0, 1}});
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        EXPECT_EQ(labels(d), (std::vector<std::string>{"A", "C", "B"}));
        owl::click(d, IdLogSortUser);
        EXPECT_EQ(labels(d), (std::vector<std::string>{"C", "B", "A"}));
        owl::click(d, IdLogSortQty);
        EXPECT_EQ(labels(d), (std::vector<std::string>{"C", "B", "A"}));
        owl::click(d, IdLogSortLabel);
        EXPECT_EQ(labels(d), (std::vector<std::string>{"A", "B", "C"}));
        owl::click_line(d, IdLogList, 2);  // "C", Id 2
        owl::click(d, IdLogDelete);
        EXPECT_EQ(labels(d), (std::vector<std::string>{"A", "B"}));
        owl::click(d, IDOK);
    });
    browse(s);
    // Job 2 is gone from the log, and its variable with it; the variable of job 3 stays.
    EXPECT_EQ(ids(log_), (std::multiset<long>{1, 3}));
    EXPECT_EQ(ids(vars_), (std::multiset<long>{3}));
    EXPECT_TRUE(boxes_.empty());
}

// Missing tables, not created: the browser opens with an empty list and
// every button leaves it so.
TEST_F(Browser, MissingTablesDeclinedLeaveAnEmptyList) {
    // Names for which SetUp() made no tables, so the browser has to ask about creating them.
    log_ = (dir() / "NOLOG").string();
    vars_ = (dir() / "NOVARS").string();
    answer(IDNO);
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        EXPECT_TRUE(owl::lines(d, IdLogList).empty());
        EXPECT_FALSE(owl::is_enabled(d, IdLogDelete));
        // Sorting, filtering, listing variables and saving are tried without a table behind them;
        // none may add a line or keep the browser from ending with 0.
        for (int id : {IdLogSortUser, IdLogFilterOn, IdLogVars, IdLogSave})
            owl::click(d, id);
        EXPECT_TRUE(owl::lines(d, IdLogList).empty());
        owl::click(d, IDOK);
    });
    EXPECT_EQ(browse(s), 0);
    EXPECT_FALSE(fs::exists(dir() / "NOLOG.db"));
    // Asked at every open of the missing table: construction, set-up, the sort.
    EXPECT_EQ(std::count(boxes_.begin(), boxes_.end(), "Printer log file not found. Create new file ?"), 3);
}
