// A CUPS scheduler of a test's own, for printing through a real queue
// without touching the machine's scheduler.
#pragma once

#include <tarvello/test_support/command_output.h>
#include <tarvello/test_support/temp_dir.h>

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
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace cupstest {

namespace fs = std::filesystem;

inline int pdf_page_count(const fs::path& pdf) {
    const std::string info = test_support::command_output("pdfinfo '" + pdf.string() + "' 2>/dev/null");
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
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
        for (const char* p : {"/usr/sbin/cupsd", "/usr/sbin/lpadmin", "/usr/sbin/cupsreject", kPpd})
            if (!fs::exists(p)) return p;
        return {};
    }

    PrivateCups() {
        const fs::path t = dir_.path();
        fs::permissions(t, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
        for (const char* d : {"root", "spool", "tmp", "cache", "state", "log", "out"})
            fs::create_directories(t / d);
        for (const char* d : {"tmp", "out"})
            fs::permissions(t / d, fs::perms::all | fs::perms::sticky_bit);
        socket_ = t / "cups.sock";
        std::ofstream(t / "root" / "cupsd.conf") << "Listen " << socket_.string() << "\n"
                                                 << "LogLevel info\nWebInterface No\nBrowsing No\n"
                                                 << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                                 << "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                                 << "  </Limit>\n</Policy>\n";
        std::ofstream(t / "root" / "cups-files.conf")
            << "ServerRoot " << (t / "root").string() << "\nRequestRoot " << (t / "spool").string() << "\nTempDir "
            << (t / "tmp").string() << "\nCacheDir " << (t / "cache").string() << "\nStateDir "
            << (t / "state").string() << "\nErrorLog " << (t / "log" / "error_log").string() << "\nAccessLog "
            << (t / "log" / "access_log").string() << "\nPageLog " << (t / "log" / "page_log").string() << "\n"
            << run_as() << "FileDevice Yes\n";
        const std::string conf = (t / "root" / "cupsd.conf").string(),
                          files = (t / "root" / "cups-files.conf").string();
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
        for (int i = 0; i < 100 && !fs::exists(socket_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string cmd =
            "/usr/sbin/lpadmin -p TarvelloTest -E -v 'file://" + output.string() + "' -P " + kPpd + " 2>&1";
        for (int i = 0; i < 20; ++i) {
            why = test_support::command_output(cmd);
            if (test_support::command_output("lpstat -p TarvelloTest 2>&1").find("enabled") != std::string::npos)
                return true;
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
    std::string log() const {
        return test_support::command_output("tail -20 '" + (dir_.path() / "log" / "error_log").string() + "'");
    }
    fs::path out() const { return dir_.path() / "out"; }

private:
    test_support::TempDir dir_{"tarvello-cups"};
    fs::path socket_;
    pid_t pid_ = 0;
};

// Waits until the queue's file holds pages pages (the scheduler writes it
// when the job's filters are done); the page count it reached.
inline int wait_for_pages(const fs::path& pdf, int pages) {
    for (int i = 0; i < 200; ++i) {
        if (fs::exists(pdf) && pdf_page_count(pdf) == pages) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return pdf_page_count(pdf);
}

}  // namespace cupstest
