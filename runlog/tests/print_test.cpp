// Printing the print log to a PDF printer, read back with pdftotext.
#include "browser_fixture.h"

#include "../../platform/win/tests/private_cups.h"

#include <tarvello/platform/owl/winapi.h>

#include <ctime>
#include <regex>

using namespace browsertest;

namespace {

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buf[16];
    std::strftime(buf, sizeof buf, "%d.%m.%y", &t);
    return buf;
}

std::vector<std::string> lines_of(const std::string& page) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = page.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(page.substr(start, nl - start));
    if (start < page.size()) out.push_back(page.substr(start));
    return out;
}

bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

}  // namespace

class Printing : public BrowserTest {
protected:
    // Runs the browser, presses "&Print" with the options given and leaves.
    void print(bool delete_printed, bool print_variables, std::function<void(TDialog&)> after = {}) {
        Script s;
        s.on("PRINTDLG", [&](TDialog& p) {
            EXPECT_EQ(owl::check_state(p, 106), BF_UNCHECKED);
            EXPECT_EQ(owl::check_state(p, 109), BF_UNCHECKED);
            if (delete_printed) owl::click(p, 106);
            if (print_variables) owl::click(p, 109);
            owl::click(p, IDOK);
        });
        s.on("RUNLOGDLG", [&](TDialog& d) {
            ASSERT_TRUE(owl::click(d, IdLogPrint));
            if (after) after(d);
            owl::click(d, IDCANCEL);
        });
        browse(s);
    }
};

TEST_F(Printing, PagesWithHeaderRecordsAndVariables) {
    add(std::vector<Job>{{2026, 1, 1, "08:00:00", "ann", "Shelf", 12, 1},
                         {2026, 1, 2, "09:30:00", "bob", "Hidden", 3, 2},
                         {2026, 1, 3, "10:45:10", "cid", "Crate", 7, 3},
                         {2026, 1, 4, "11:00:00", "dan", "Box", 9, 4}});
    add(std::vector<Variable>{{1, 0, "PRICE", 5, "2.49", 0, 0, 12},
                              {1, 1, "BATCH", 9, "A-17", 1, 2, 12},
                              {2, 0, "SECRET", 1, "x", 0, 0, 3},
                              {4, 0, "SIZE", 1, "XL", 0, 0, 9}});
    // "bob" printed 3: below the quantity range.
    set_ini("Filter", "On");
    set_ini("FQty", "1");
    set_ini("LowQty", "5");

    print(false, true);
    const auto pages = pdf_pages(pdf());
    ASSERT_EQ(pages.size(), 1u);
    const std::string& p = pages[0];

    EXPECT_TRUE(has(p, "Tarvello print log")) << p;
    EXPECT_TRUE(has(p, "Printed : " + today())) << p;
    EXPECT_TRUE(has(p, "Page : 1")) << p;
    for (const char* head : {"Date", "Time", "User", "Label name", "Quantity", "Name", "Type", "Value", "Flag", "Step"})
        EXPECT_TRUE(has(p, head)) << head;
    EXPECT_TRUE(has(p, "ann")) << p;
    EXPECT_TRUE(has(p, "cid")) << p;
    EXPECT_FALSE(has(p, "bob")) << p;
    EXPECT_FALSE(has(p, "SECRET")) << p;  // the variables of a record that does not pass

    // The variables stand under their record, in order; a record without
    // variables is followed by an empty line.
    const auto lines = lines_of(p);
    auto find = [&](const std::string& what) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (has(lines[i], what)) return int(i);
        return -1;
    };
    const int ann = find("ann"), price = find("PRICE"), batch = find("BATCH"), cid = find("cid");
    ASSERT_GE(ann, 0);
    EXPECT_LT(ann, price);
    EXPECT_LT(price, batch);
    EXPECT_LT(batch, cid);
    // The variable columns after the value do not fit either and go on
    // the next line, from the gap.
    ASSERT_LT(size_t(batch + 1), lines.size());
    EXPECT_TRUE(std::regex_search(lines[size_t(price)], std::regex("^ +PRICE +Global +2\\.49$")))
        << lines[size_t(price)];
    EXPECT_TRUE(std::regex_search(lines[size_t(price) + 1], std::regex("^ +Fixed +12$"))) << lines[size_t(price) + 1];
    EXPECT_TRUE(std::regex_search(lines[size_t(batch)], std::regex("^ +BATCH +Generated +A-17$")));
    EXPECT_TRUE(std::regex_search(lines[size_t(batch) + 1], std::regex("^ +Inc +2 +12$")));
    // A4 or Letter at 300 dpi: the label name column (80 "M") does not fit
    // after date, time and user, and starts a new line at the left edge.
    EXPECT_TRUE(std::regex_search(lines[size_t(ann)], std::regex("^01\\.01\\.26 +08:00 +ann$"))) << lines[size_t(ann)];
    EXPECT_TRUE(std::regex_search(lines[size_t(ann) + 1], std::regex("^Shelf +12$"))) << lines[size_t(ann) + 1];
    // Between a record's last line and the next record: its empty line
    // (a record without variables has just that one), the rule's line.
    auto blanks_between = [&](int from, int to) {
        int n = 0;
        for (int i = from + 1; i < to; ++i)
            n += lines[size_t(i)].find_first_not_of(' ') == std::string::npos;
        return n;
    };
    const int dan = find("dan");
    EXPECT_EQ(blanks_between(batch + 1, cid), 2);
    EXPECT_EQ(blanks_between(cid + 1, dan), 2);
    EXPECT_TRUE(has(lines[size_t(cid) + 1], "Crate"));
    EXPECT_LT(dan, find("SIZE"));
    EXPECT_EQ(ids(log_).size(), 4u);  // nothing deleted without the option

    // Without the variables: no variable heads, no variables, one line of
    // space between records.
    print(false, false);
    const auto plain = pdf_pages(pdf());
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(has(plain[0], "PRICE"));
    EXPECT_FALSE(has(plain[0], "Flag"));
}

TEST_F(Printing, NewPagesWithNewHeadersAlsoAmidAJobsVariables) {
    std::vector<Job> jobs;
    for (int i = 1; i <= 40; ++i) {
        char user[16];
        std::snprintf(user, sizeof user, "user%02d", i);
        jobs.push_back(
            {2026, 2, 1, "10:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i % 60), user, "L", i, i});
    }
    add(jobs);
    std::vector<Variable> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({2, i, "V" + std::to_string(i), 0, "v", 0, 0, 1});
    add(many);

    print(false, true);
    const auto pages = pdf_pages(pdf());
    ASSERT_GE(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(has(pages[i], "Tarvello print log")) << i;
        EXPECT_TRUE(has(pages[i], "Page : " + std::to_string(i + 1))) << pages[i];
    }
    // Record 2's variables run over to page 2, under that page's header.
    EXPECT_TRUE(has(pages[0], "user02"));
    EXPECT_FALSE(has(pages[1], "user02"));
    EXPECT_TRUE(has(pages[1], "V39")) << pages[1];
    EXPECT_FALSE(has(pages[0], "V39"));
    EXPECT_TRUE(has(pages[0], "V0")) << pages[0];
    // Every record is printed once.
    std::string all;
    for (const auto& p : pages)
        all += p;
    for (int i = 1; i <= 40; ++i) {
        char user[16];
        std::snprintf(user, sizeof user, "user%02d", i);
        const size_t at = all.find(user);
        EXPECT_NE(at, std::string::npos) << user;
        EXPECT_EQ(all.find(user, at + 1), std::string::npos) << user;
    }
}

TEST_F(Printing, DeletesExactlyThePrintedRecords) {
    add(std::vector<Job>{{2026, 1, 1, "08:00:00", "ann", "A", 1, 1},
                         {2026, 1, 2, "08:00:00", "bob", "B", 2, 2},
                         {2026, 1, 3, "08:00:00", "ann", "C", 3, 3}});
    add(std::vector<Variable>{{1, 0, "X", 0, "1", 0, 0, 1},
                              {2, 0, "Y", 0, "2", 0, 0, 1},
                              {3, 0, "Z", 0, "3", 0, 0, 1},
                              {3, 1, "Z2", 0, "3", 0, 0, 1}});
    set_ini("Filter", "On");
    set_ini("FUser", "1");
    set_ini("HiUser", "ann");
    print(true, false, [&](TDialog& d) { EXPECT_TRUE(owl::lines(d, IdLogList).empty()); });
    EXPECT_EQ(ids(log_), (std::multiset<long>{2}));
    EXPECT_EQ(ids(vars_), (std::multiset<long>{2}));
    const auto pages = pdf_pages(pdf());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_FALSE(has(pages[0], "bob"));
}

TEST_F(Printing, AStoppedOrFailedJobDeletesNothing) {
    std::vector<Job> jobs;
    for (int i = 1; i <= 200; ++i) {
        char time[16];
        std::snprintf(time, sizeof time, "08:%02d:%02d", i / 60, i % 60);
        jobs.push_back({2026, 1, 1, time, "u", "L", 1, i});
    }
    add(jobs);
    add(std::vector<Variable>{{1, 0, "X", 0, "1", 0, 0, 1}});

    // Cancel in the abort dialog, as soon as the job lets the program handle
    // its messages.
    int aborts = 0;
    owl::set_modeless_hook([&](TDialog& a) {
        EXPECT_EQ(a.Resource().to_string(), "PRINTDLGBOX");
        char title[50];
        GetWindowText(a.HWindow, title, sizeof title);
        EXPECT_STREQ(title, "Tarvello");
        ++aborts;
        owl::post_action([&a] { owl::click(a, IDCANCEL); });
    });
    print(true, true, [&](TDialog& d) {
        EXPECT_TRUE(IsWindowEnabled(d.HWindow));
        EXPECT_EQ(owl::lines(d, IdLogList).size(), 200u);
    });
    owl::set_modeless_hook({});
    EXPECT_EQ(aborts, 1);
    EXPECT_FALSE(fs::exists(pdf()));
    EXPECT_EQ(ids(log_).size(), 200u);
    EXPECT_EQ(ids(vars_).size(), 1u);

    EXPECT_TRUE(boxes_.empty());  // the user stopped it: nothing to say

    // A PDF in a directory that does not exist: nothing printed, the reason shown.
    const std::string missing = (dir() / "no" / "log.pdf").string();
    win::WriteProfileString("windows", "device", ("Files,PDF," + missing).c_str());
    print(true, true);
    EXPECT_EQ(ids(log_).size(), 200u);
    EXPECT_EQ(ids(vars_).size(), 1u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The print log could not be printed: " + missing + ": No such file or directory");
    // A setting that is no printer: refused with the reason; none at all: nothing shown.
    boxes_.clear();
    win::WriteProfileString("windows", "device", "Files,PDF");
    print(true, false);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("is not name,driver,port"), std::string::npos) << boxes_[0];
    boxes_.clear();
    win::WriteProfileString("windows", "device", nullptr);
    print(true, false);
    EXPECT_EQ(ids(log_).size(), 200u);
    EXPECT_TRUE(boxes_.empty());
}

// The default printer a CUPS queue of a private scheduler: the log comes out
// of the queue as the PDF its filters made.
TEST_F(Printing, ThroughACupsQueue) {
    if (std::string m = cupstest::PrivateCups::missing(); !m.empty())
        GTEST_SKIP() << "CUPS test skipped: " << m << " is not installed";
    cupstest::PrivateCups cups;
    const fs::path out = cups.out() / "log.pdf";
    std::string why;
    ASSERT_TRUE(cups.add_queue(out, why)) << why;
    win::WriteProfileString("windows", "device", "TarvelloTest,CUPS,ipp");
    add(std::vector<Job>{{2026, 1, 1, "08:00:00", "ann", "Shelf", 12, 1},
                         {2026, 1, 2, "09:00:00", "bob", "Crate", 3, 2}});
    add(std::vector<Variable>{{1, 0, "PRICE", 5, "2.49", 0, 0, 12}});
    print(true, true);
    ASSERT_EQ(cupstest::wait_for_pages(out, 1), 1) << cups.log();
    const std::string text = test_support::command_output("pdftotext -layout '" + out.string() + "' - 2>/dev/null");
    for (const char* what : {"Tarvello print log", "Page : 1", "ann", "Shelf", "PRICE", "bob", "Crate"})
        EXPECT_TRUE(has(text, what)) << what << "\n" << text;
    EXPECT_TRUE(ids(log_).empty());  // the queue took the job: the printed records are gone
    EXPECT_TRUE(ids(vars_).empty());

    // A queue that refuses jobs: the job fails and nothing is deleted.
    add(std::vector<Job>{{2026, 1, 3, "08:00:00", "cid", "Tag", 1, 3}});
    test_support::command_output("/usr/sbin/cupsreject TarvelloTest 2>&1");
    fs::remove(out);
    boxes_.clear();
    print(true, false);
    EXPECT_EQ(ids(log_), (std::multiset<long>{3}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find("could not be printed: TarvelloTest"), std::string::npos) << boxes_[0];
}

// The order chosen in the variable list is the order of the next printout.
TEST_F(Printing, VariablesInTheOrderOfTheVariableList) {
    add(std::vector<Job>{{2026, 1, 1, "08:00:00", "ann", "Shelf", 12, 1}});
    add(std::vector<Variable>{{1, 0, "PRICE", 5, "2.49", 0, 0, 12},
                              {1, 1, "BATCH", 9, "A-17", 1, 2, 12},
                              {1, 2, "COUNTER", 0, "100", 2, 1, 12}});
    Script s;
    s.on("VARDLG", [](TDialog& v) {
        owl::click(v, 104);  // by type
        owl::click(v, IDOK);
    });
    s.on("PRINTDLG", [](TDialog& p) {
        owl::click(p, 109);
        owl::click(p, IDOK);
    });
    s.on("RUNLOGDLG", [](TDialog& d) {
        owl::click(d, IdLogVars);
        owl::click(d, IdLogPrint);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    const auto pages = pdf_pages(pdf());
    ASSERT_EQ(pages.size(), 1u);
    const size_t counter = pages[0].find("COUNTER"), price = pages[0].find("PRICE"), batch = pages[0].find("BATCH");
    ASSERT_NE(batch, std::string::npos) << pages[0];
    EXPECT_LT(counter, price);  // types 0, 5, 9
    EXPECT_LT(price, batch);
}
