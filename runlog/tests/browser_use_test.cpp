// The browser as a supervisor uses it through a day: a window that grows
// with the list, a selection that stays on its job, Enter that does not
// close the window, the line that counts the jobs, and the export read back
// with Python's csv module.
#include "browser_fixture.h"

#include <tarvello/platform/owl/screenshot.h>
#include <tarvello/platform/owl/winapi.h>

#include <QtCore/qnamespace.h>
#include <QApplication>
#include <QWidget>

#include <unistd.h>

using namespace browsertest;

namespace {

std::vector<std::string> column(TDialog& d, int index) {
    std::vector<std::string> out;
    for (const std::string& line : owl::lines(d, IdLogList)) {
        const std::vector<std::string> cols = columns_of(line);
        out.push_back(cols.size() == 5 ? cols[size_t(index)] : "<bad line>");
    }
    return out;
}

std::string selected_label(TDialog& d) {
    const auto sel = owl::selected_lines(d, IdLogList);
    return sel.size() == 1 ? column(d, 3)[size_t(sel[0])] : "<none>";
}

void settle() {
    for (int i = 0; i < 30; ++i) {
        QApplication::processEvents();
        usleep(10000);
    }
}

}  // namespace

class BrowserUse : public BrowserTest {
protected:
    // Job i on day 1 + i % 28 with quantity i; long_labels: names of 38
    // characters, else "Job i".
    void add_jobs(int n, bool long_labels) {
        std::vector<Job> jobs;
        for (int i = 1; i <= n; ++i) {
            char time[16], label[64];
            std::snprintf(time, sizeof time, "%02d:%02d:00", 8 + i / 60, i % 60);
            std::snprintf(label, sizeof label, long_labels ? "Shelf label %03d with price and barcode" : "Job %d", i);
            jobs.push_back({2026, 4, 1 + i % 28, time, i % 2 ? "ANNA" : "BOSS", label, i, i});
        }
        add(jobs);
    }
};

// The window grows: the list takes the room, the buttons move under it,
// label names are shown whole where they fit.
TEST_F(BrowserUse, TheWindowAndTheListGrowTogether) {
    add_jobs(300, true);
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        QWidget* window = d.HWindow;
        QWidget* list = owl::control(d, IdLogList);
        QWidget* ok = owl::control(d, IDOK);
        const QSize before = list->size();
        const int ok_y = ok->y();
        EXPECT_EQ(column(d, 3)[0], "...e and barcode");  // 16 characters at the template's size
        window->resize(window->width() + 500, window->height() + 400);
        settle();
        EXPECT_EQ(list->width(), before.width() + 500);
        EXPECT_EQ(list->height(), before.height() + 400);
        EXPECT_EQ(ok->y(), ok_y + 400);
        EXPECT_EQ(column(d, 3)[0], "Shelf label 028 with price and barcode");  // the first of day 1
        EXPECT_EQ(owl::lines(d, IdLogList).size(), 300u);
        if (const char* shots = std::getenv("TARVELLO_SCREENSHOT_DIR"); shots && *shots) {
            EXPECT_TRUE(owl::save_screenshot(d, fs::path(shots) / "runlog-browser-wide.png"));
        }
        owl::click(d, IDCANCEL);
    });
    browse(s);
}

// After Save the selection stays on the saved job, after Delete it moves
// to the job that took its place, so that a second Delete removes that one;
// Enter in the list loads the job and leaves the window open.
TEST_F(BrowserUse, TheSelectionStaysOnItsJob) {
    add_jobs(5, false);
    Script s;
    std::vector<std::string> after;
    std::string summary;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        summary = owl::text(d, 122);
        owl::double_click_line(d, IdLogList, 2);
        owl::type_text(d, IdLogQty, "77");
        owl::click(d, IdLogSave);
        after.push_back(selected_label(d));
        owl::click(d, IdLogSortQty);  // the saved job moves in this order
        owl::double_click_line(d, IdLogList, 0);
        owl::type_text(d, IdLogQty, "99");
        owl::click(d, IdLogSave);
        after.push_back(selected_label(d));
        owl::click(d, IdLogSortDate);
        owl::click_line(d, IdLogList, 1);
        owl::click(d, IdLogDelete);
        after.push_back(selected_label(d));
        owl::click(d, IdLogDelete);
        after.push_back(selected_label(d));
        owl::focus(d, IdLogList);
        EXPECT_TRUE(owl::press_key(d, Qt::Key_Return));
        EXPECT_TRUE(IsWindowVisible(d.HWindow)) << "Enter in the list closes nothing";
        after.push_back(owl::text(d, IdLogLabel));
        after.push_back(owl::text(d, 122));
        owl::click(d, IDCANCEL);
    });
    browse(s);
    EXPECT_EQ(summary, "5 jobs listed, total quantity 15");
    // Saved: job 3, then job 1 (first in quantity order); deleted job 2, then
    // job 3 that took its line; job 4 stands there now.
    EXPECT_EQ(after, (std::vector<std::string>{"Job 3", "Job 1", "Job 3", "Job 4", "Job 4",
                                               "3 jobs listed, total quantity 108"}));
    EXPECT_EQ(ids(log_), (std::multiset<long>{1, 4, 5}));
}

// The export holds the jobs that pass the filter with their variables, read
// back with Python's csv module.
TEST_F(BrowserUse, ExportOfAFilteredLog) {
    add(std::vector<Job>{{2026, 5, 1, "08:00:00", "ANNA", "Shelf, \"large\"", 12, 1},
                         {2026, 5, 2, "09:30:15", "BOSS", "Crate", 3, 2},
                         {2026, 5, 3, "10:45:10", "anna", "Grüße-Etikett", 7, 3}});
    add(std::vector<Variable>{
        {1, 0, "PRICE", 5, "2.49", 0, 0, 12}, {1, 1, "BATCH", 9, "A-17", 1, 2, 12}, {2, 0, "SECRET", 1, "x", 0, 0, 3}});
    set_ini("Filter", "On");
    set_ini("FUser", "1");
    set_ini("LowUser", "anna");
    set_ini("HiUser", "anna");
    const fs::path csv = dir() / "log.csv";
    auto previous = runlog::set_export_file_chooser([&](HWND, const char*) { return csv.string(); });
    Script s;
    s.on("RUNLOGDLG", [&](TDialog& d) {
        owl::click(d, 123);
        owl::click(d, IDCANCEL);
    });
    browse(s);
    runlog::set_export_file_chooser(previous);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "2 jobs exported to " + csv.string());
    const std::string rows = test_support::command_output(
        "python3 -c 'import csv,sys\n"
        "for r in csv.reader(open(sys.argv[1], encoding=\"utf-8\", newline=\"\")): print(\"|\".join(r))' '" +
        csv.string() + "'");
    EXPECT_EQ(rows,
              "Date|Time|User|Label name|Quantity|Id|Variable|Type|Value|Flag|Step|Count\n"
              "01.05.2026|08:00:00|ANNA|Shelf, \"large\"|12|1|PRICE|Global|2.49|Fixed|0|12\n"
              "01.05.2026|08:00:00|ANNA|Shelf, \"large\"|12|1|BATCH|Generated|A-17|Inc|2|12\n"
              "03.05.2026|10:45:10|anna|Grüße-Etikett|7|3||||||\n");

    // A file that cannot be written: said so, nothing left behind.
    const fs::path missing = dir() / "no" / "log.csv";
    boxes_.clear();
    previous = runlog::set_export_file_chooser([&](HWND, const char*) { return missing.string(); });
    browse(s);
    runlog::set_export_file_chooser(previous);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The export could not be written: " + missing.string() + ": No such file or directory");
}
