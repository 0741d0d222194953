// Printing with the N-th write, sync or rename of the printout failing, for
// every N the job reaches and each kind of failure: a job that met a failure
// deletes nothing and leaves the port as it was; one that met none deletes
// exactly what it printed, and its PDF reads back whole.
#include "browser_fixture.h"

#include <fault_inject.h>

#include <fstream>

using namespace browsertest;

class PrintFaults : public BrowserTest {
protected:
    void add_jobs() {
        std::vector<Job> jobs;
        std::vector<Variable> vars;
        for (int i = 1; i <= 20; ++i) {
            jobs.push_back(
                {2026, 3, i, "09:00:00", "USER" + std::to_string(i % 3), "Label " + std::to_string(i), i, i});
            vars.push_back({i, 0, "PRICE", 5, std::to_string(i) + ".99", 0, 0, i});
        }
        add(jobs);
        add(vars);
    }
    // Prints with "Delete printed records" and the variables, the fault
    // armed at call `at` of the printout's files (0: counting only).
    void print(long at, int mode) {
        Script s;
        s.on("PRINTDLG", [](TDialog& p) {
            owl::click(p, 106);
            owl::click(p, 109);
            owl::click(p, IDOK);
        });
        s.on("RUNLOGDLG", [&](TDialog& d) {
            tarvello_fault_arm(at, mode, "printout.pdf");
            owl::click(d, IdLogPrint);
            calls_ = tarvello_fault_calls();
            fired_ = tarvello_fault_fired() != 0;
            tarvello_fault_disarm();
            owl::click(d, IDCANCEL);
        });
        boxes_.clear();
        browse(s);
    }
    long calls_ = 0;
    bool fired_ = false;
};

TEST_F(PrintFaults, EveryFailedWriteSyncOrRenameDeletesNothing) {
    const fs::path port = dir() / "printout.pdf";
    win::WriteProfileString("windows", "device", ("Files,PDF," + port.string()).c_str());
    add_jobs();
    std::ofstream(port) << "the printout before";
    print(0, TARVELLO_FAULT_EIO);
    const long calls = calls_;
    ASSERT_GE(calls, 3) << "opening, writing, syncing and renaming the printout";
    RecordProperty("calls", int(calls));
    ASSERT_TRUE(ids(log_).empty());
    for (int mode : {TARVELLO_FAULT_EIO, TARVELLO_FAULT_ENOSPC, TARVELLO_FAULT_SHORT}) {
        for (long at = 1; at <= calls; ++at) {
            SCOPED_TRACE("mode " + std::to_string(mode) + ", call " + std::to_string(at) + " of " +
                         std::to_string(calls));
            add_jobs();
            std::ofstream(port, std::ios::trunc) << "the printout before";
            print(at, mode);
            ASSERT_TRUE(fired_);
            EXPECT_EQ(ids(log_).size(), 20u);
            EXPECT_EQ(ids(vars_).size(), 20u);
            EXPECT_EQ(file_contents(port), "the printout before");
            ASSERT_EQ(boxes_.size(), 1u);
            EXPECT_NE(boxes_[0].find("could not be printed: " + port.string()), std::string::npos) << boxes_[0];
            // Nothing of the job is left beside the port.
            int entries = 0;
            for (const auto& e : fs::directory_iterator(dir()))
                entries += e.path().filename().string().find("printout") != std::string::npos;
            EXPECT_EQ(entries, 1);
            // The same job without the fault prints whole and deletes what it printed.
            print(0, mode);
            EXPECT_TRUE(ids(log_).empty());
            std::string text;
            for (const auto& page : pdf_pages(port))
                text += page;
            EXPECT_NE(text.find("Label 20"), std::string::npos);
            EXPECT_NE(text.find("20.99"), std::string::npos);
        }
    }
}
