// The printer's device context, read back with pdftotext: PDF files, and a
// CUPS queue of a private scheduler.
#include <tarvello/platform/win/printer.h>
#include <tarvello/platform/win/profile.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string pdf_text(const fs::path& pdf) { return run("pdftotext -layout '" + pdf.string() + "' - 2>/dev/null"); }

int pdf_pages(const fs::path& pdf) {
    const std::string info = run("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

class TempDir {
public:
    TempDir() {
        std::string t = (fs::temp_directory_path() / "tarvello-printer-XXXXXX").string();
        path_ = mkdtemp(t.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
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

int stop_at_once(win::HDC, int) { return 0; }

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
    EXPECT_EQ(pdf_pages(pdf), 3);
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
        if (!by_delete) EXPECT_GT(win::AbortDoc(dc), 0);
        win::DeleteDC(dc);
        EXPECT_FALSE(fs::exists(other)) << other;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no temporary files left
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

// A CUPS scheduler of the test's own: configuration, spool, logs and a
// local socket in a temporary directory; a queue "TarvelloTest" whose file
// device receives the PDF that the queue's filters produce. It never talks
// to the machine's own scheduler.
class PrivateCups {
public:
    static constexpr const char* kPpd = "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd";

    // Empty when everything needed is installed, else what is missing.
    static std::string missing() {
        for (const char* p : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", kPpd})
            if (!fs::exists(p)) return p;
        return {};
    }

    PrivateCups() {
        const fs::path t = dir_.path();
        fs::permissions(t, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
        for (const char* d : {"root", "spool", "tmp", "cache", "state", "log", "out"}) fs::create_directories(t / d);
        for (const char* d : {"tmp", "out"}) fs::permissions(t / d, fs::perms::all | fs::perms::sticky_bit);
        socket_ = t / "cups.sock";
        std::ofstream(t / "root" / "cupsd.conf") << "Listen " << socket_.string() << "\n"
                                                 << "LogLevel info\nWebInterface No\nBrowsing No\n"
                                                 << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                 << "  </Limit>\n</Policy>\n";
        std::ofstream(t / "root" / "cups-files.conf")
            << "ServerRoot " << (t / "root").string() << "\nRequestRoot " << (t / "spool").string()
            << "\nTempDir " << (t / "tmp").string() << "\nCacheDir " << (t / "cache").string()
            << "\nStateDir " << (t / "state").string() << "\nErrorLog " << (t / "log" / "error_log").string()
            << "\nAccessLog " << (t / "log" / "access_log").string() << "\nPageLog "
            << (t / "log" / "page_log").string() << "\n"
            << run_as() << "FileDevice Yes\n";
        const std::string conf = (t / "root" / "cupsd.conf").string(), files = (t / "root" / "cups-files.conf").string();
        std::vector<const char*> argv{"/usr/sbin/cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr};
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, const_cast<char**>(argv.data()), environ) != 0) pid_ = 0;
        setenv("CUPS_SERVER", socket_.c_str(), 1);
    }
    ~PrivateCups() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        unsetenv("CUPS_SERVER");
    }

    // Waits for the scheduler and adds the queue; false (with the log) on failure.
    bool add_queue(const fs::path& output, std::string& why) {
        for (int i = 0; i < 100 && !fs::exists(socket_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string cmd = "/usr/sbin/lpadmin -p TarvelloTest -E -v 'file://" + output.string() + "' -P " + kPpd +
                                " 2>&1";
        for (int i = 0; i < 20; ++i) {
            why = run(cmd);
            if (run("lpstat -p TarvelloTest 2>&1").find("enabled") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        why += log();
        return false;
    }
    // The scheduler refuses to run its filters as root; anyone else runs them as themselves.
    static std::string run_as() {
        if (getuid() == 0) return "User lp\nGroup lp\nSystemGroup root\n";
        const passwd* pw = getpwuid(getuid());
        const group* gr = getgrgid(getgid());
        if (!pw || !gr) return {};
        return std::string("User ") + pw->pw_name + "\nGroup " + gr->gr_name + "\nSystemGroup " + gr->gr_name + "\n";
    }
    std::string log() const { return run("tail -20 '" + (dir_.path() / "log" / "error_log").string() + "'"); }
    fs::path out() const { return dir_.path() / "out"; }

private:
    TempDir dir_;
    fs::path socket_;
    pid_t pid_ = 0;
};

TEST(CupsPrinter, PrintsThroughAPrivateScheduler) {
    if (std::string m = PrivateCups::missing(); !m.empty()) GTEST_SKIP() << "CUPS test skipped: " << m << " is not installed";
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
    std::string text;
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(pdf) && pdf_pages(pdf) == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(pdf_pages(pdf), 2) << cups.log();
    text = pdf_text(pdf);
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
