// The printer's device context, read back with pdftotext: PDF files, and a
// CUPS queue of a private scheduler.
#include <tarvello/platform/win/printer.h>
#include <tarvello/platform/win/profile.h>

#include <tarvello/test_support/temp_dir.h>
#include "private_cups.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string pdf_text(const fs::path& pdf) {
    return test_support::command_output("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null");
}

class TempDir : public test_support::TempDir {
public:
    TempDir() : test_support::TempDir("tarvello-printer") {}
};

// Prints lines of text, one page per entry of pages.
int print_pages(win::HDC dc, const std::vector<std::vector<std::string>>& pages, win::AbortProcFn proc = nullptr) {
    win::SetAbortProc(dc, proc);
    win::DOCINFO info;
    info.lpszDocName = "Printer test";
    if (win::StartDoc(dc, &info) <= 0) return win::SP_ERROR;
    win::TEXTMETRIC tm;
    win::GetTextMetrics(dc, &tm);
    for (const auto& page : pages) {
        if (win::StartPage(dc) <= 0) break;
        int y = 0;
        for (const auto& line : page) {
            win::TextOut(dc, 0, y, line.c_str(), int(line.size()));
            y += tm.tmHeight;
        }
        win::MoveTo(dc, 0, y);
        win::LineTo(dc, win::GetDeviceCaps(dc, win::HORZRES), y);
        if (win::EndPage(dc) <= 0) break;
    }
    return win::EndDoc(dc);
}

int stop_at_once(win::HDC, int) {
    return 0;
}

}  // namespace

TEST(PrinterDevice, ParsesNameDriverAndPort) {
    auto d = win::parse_printer_device("Office Laser, PDF, /srv/out/log.pdf");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->name, "Office Laser");
    EXPECT_EQ(d->driver, "PDF");
    EXPECT_EQ(d->port, "/srv/out/log.pdf");
    for (const char* bad : {"", "Laser", "Laser,PDF", "Laser,,x.pdf", ",PDF,x.pdf", "Laser,PDF, "})
        EXPECT_FALSE(win::parse_printer_device(bad)) << bad;
}

TEST(PrinterDevice, DefaultPrinterComesFromWinIni) {
    TempDir dir;
    setenv("TARVELLO_WINDIR", dir.path().c_str(), 1);
    EXPECT_FALSE(win::default_printer());
    ASSERT_TRUE(win::WriteProfileString("windows", "device", "Files,PDF,/tmp/x.pdf"));
    auto d = win::default_printer();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->driver, "PDF");
    EXPECT_EQ(d->port, "/tmp/x.pdf");
    unsetenv("TARVELLO_WINDIR");
}

TEST(PdfPrinter, DeviceUnitsAreThoseOfTheResolution) {
    TempDir dir;
    win::HDC dc = win::CreateDC("PDF", "Files", (dir.path() / "a.pdf").c_str(), nullptr);
    ASSERT_NE(dc, nullptr);
    const int dpi = win::GetDeviceCaps(dc, win::LOGPIXELSX);
    EXPECT_EQ(dpi, 300);
    // A4 or Letter less 10 mm on each side: about 7.5 to 7.9 inches across.
    const int width = win::GetDeviceCaps(dc, win::HORZRES), height = win::GetDeviceCaps(dc, win::VERTRES);
    EXPECT_GT(width, 7.4 * dpi);
    EXPECT_LT(width, 8.0 * dpi);
    EXPECT_GT(height, 9.5 * dpi);
    // 10 points of a fixed-pitch face: an "M" is 6 points wide, a cell about 10 to 13 points high.
    win::SIZE m, mm;
    ASSERT_TRUE(win::GetTextExtentPoint(dc, "M", 1, &m));
    ASSERT_TRUE(win::GetTextExtentPoint(dc, "MMMMMMMMMM", -1, &mm));
    EXPECT_NEAR(m.cx, 6 * dpi / 72, 3);
    EXPECT_NEAR(mm.cx, 10 * m.cx, 10);
    win::TEXTMETRIC tm;
    ASSERT_TRUE(win::GetTextMetrics(dc, &tm));
    EXPECT_GE(tm.tmHeight, 10 * dpi / 72);
    EXPECT_LE(tm.tmHeight, 14 * dpi / 72);
    EXPECT_TRUE(win::DeleteDC(dc));
    EXPECT_FALSE(fs::exists(dir.path() / "a.pdf"));  // no job, no file
}

TEST(PdfPrinter, WritesPagesThatReadBack) {
    TempDir dir;
    const fs::path pdf = dir.path() / "log.pdf";
    win::HDC dc = win::CreateDC("pdf", "Files", pdf.c_str(), nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_GT(print_pages(dc, {{"First page", "Grüße, 12:00"}, {"Second page"}, {"Third page"}}), 0);
    win::DeleteDC(dc);
    EXPECT_EQ(cupstest::pdf_page_count(pdf), 3);
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("First page"), std::string::npos) << text;
    EXPECT_NE(text.find("Grüße, 12:00"), std::string::npos) << text;
    EXPECT_LT(text.find("Second page"), text.find("Third page"));
}

TEST(PdfPrinter, FailedAndStoppedJobsLeaveNoFile) {
    TempDir dir;
    // A port in a directory that does not exist: the job cannot start.
    win::HDC dc = win::CreateDC("PDF", "Files", (dir.path() / "missing" / "log.pdf").c_str(), nullptr);
    ASSERT_NE(dc, nullptr);
    win::DOCINFO info;
    EXPECT_EQ(win::StartDoc(dc, &info), win::SP_ERROR);
    win::DeleteDC(dc);

    // An abort procedure that answers 0 stops the job at the end of its first
    // page; an existing file at the port stays as it was.
    const fs::path pdf = dir.path() / "log.pdf";
    std::ofstream(pdf) << "old";
    dc = win::CreateDC("PDF", "Files", pdf.c_str(), nullptr);
    win::SetAbortProc(dc, stop_at_once);
    ASSERT_GT(win::StartDoc(dc, &info), 0);
    ASSERT_GT(win::StartPage(dc), 0);
    EXPECT_TRUE(win::TextOut(dc, 0, 0, "x", 1));
    EXPECT_EQ(win::EndPage(dc), win::SP_APPABORT);
    EXPECT_FALSE(win::TextOut(dc, 0, 0, "x", 1));
    EXPECT_EQ(win::StartPage(dc), win::SP_APPABORT);
    EXPECT_EQ(win::EndDoc(dc), win::SP_APPABORT);
    win::DeleteDC(dc);
    std::ifstream in(pdf);
    std::string kept((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(kept, "old");

    // AbortDoc, and a context deleted in the middle of a job: nothing written.
    for (bool by_delete : {false, true}) {
        const fs::path other = dir.path() / (by_delete ? "deleted.pdf" : "aborted.pdf");
        dc = win::CreateDC("PDF", "Files", other.c_str(), nullptr);
        ASSERT_GT(win::StartDoc(dc, &info), 0);
        win::StartPage(dc);
        win::TextOut(dc, 0, 0, "x", 1);
        if (!by_delete) {
            EXPECT_GT(win::AbortDoc(dc), 0);
        }
        win::DeleteDC(dc);
        EXPECT_FALSE(fs::exists(other)) << other;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              1);  // no temporary files left
}

TEST(PdfPrinter, CallsOutsideAJobFail) {
    TempDir dir;
    win::HDC dc = win::CreateDC("PDF", "Files", (dir.path() / "x.pdf").c_str(), nullptr);
    EXPECT_FALSE(win::TextOut(dc, 0, 0, "x", 1));
    EXPECT_EQ(win::StartPage(dc), win::SP_ERROR);
    EXPECT_EQ(win::EndDoc(dc), win::SP_ERROR);
    win::DOCINFO info;
    ASSERT_GT(win::StartDoc(dc, &info), 0);
    EXPECT_EQ(win::StartDoc(dc, &info), win::SP_ERROR);  // one job at a time
    EXPECT_FALSE(win::TextOut(dc, 0, 0, "x", 1));        // not on a page
    EXPECT_EQ(win::EndDoc(dc), win::SP_ERROR);           // a job without a page prints nothing
    EXPECT_FALSE(fs::exists(dir.path() / "x.pdf"));
    win::DeleteDC(dc);
    EXPECT_EQ(win::CreateDC("PDF", "Files", "", nullptr), nullptr);
    EXPECT_EQ(win::CreateDC(nullptr, "Files", "x", nullptr), nullptr);
    EXPECT_FALSE(win::DeleteDC(nullptr));
    EXPECT_EQ(win::GetDeviceCaps(nullptr, win::HORZRES), 0);
}

using cupstest::PrivateCups;

TEST(CupsPrinter, PrintsThroughAPrivateScheduler) {
    if (std::string m = PrivateCups::missing(); !m.empty())
        GTEST_SKIP() << "CUPS test skipped: " << m << " is not installed";
    PrivateCups cups;
    const fs::path pdf = cups.out() / "job.pdf";
    std::string why;
    ASSERT_TRUE(cups.add_queue(pdf, why)) << why;

    EXPECT_EQ(win::CreateDC("Generic", "NoSuchQueue", "ipp", nullptr), nullptr);
    win::HDC dc = win::CreateDC("Generic", "TarvelloTest", "ipp", nullptr);
    ASSERT_NE(dc, nullptr) << cups.log();
    EXPECT_GE(win::GetDeviceCaps(dc, win::LOGPIXELSY), 72);
    EXPECT_GT(print_pages(dc, {{"Printed through CUPS", "line two"}, {"Page two"}}), 0);
    win::DeleteDC(dc);

    // The scheduler runs the job's filters and writes the file when done.
    ASSERT_EQ(cupstest::wait_for_pages(pdf, 2), 2) << cups.log();
    const std::string text = pdf_text(pdf);
    EXPECT_NE(text.find("Printed through CUPS"), std::string::npos) << text;
    EXPECT_NE(text.find("Page two"), std::string::npos) << text;

    // A job stopped by its abort procedure submits nothing.
    fs::remove(pdf);
    dc = win::CreateDC("Generic", "TarvelloTest", "ipp", nullptr);
    EXPECT_EQ(print_pages(dc, {{"Never printed"}}, stop_at_once), win::SP_APPABORT);
    win::DeleteDC(dc);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(pdf));
}
