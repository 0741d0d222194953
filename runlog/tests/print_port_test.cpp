// Where a printout goes: the printer's port taken whole, devices and FIFOs
// written into and never replaced, and a job that could not be written whole
// (a full disk at any point of the document) deleting nothing.
#include "browser_fixture.h"

#include <tarvello/platform/win/printer.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

using namespace browsertest;

namespace {

void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

bool has(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

}  // namespace

class PrintPort : public BrowserTest {
protected:
    // 60 jobs with two variables each, printed with their variables.
    void add_jobs() {
        std::vector<Job> jobs;
        std::vector<Variable> vars;
        for (int i = 1; i <= 60; ++i) {
            char time[16];
            std::snprintf(time, sizeof time, "09:%02d:00", i % 60);
            jobs.push_back(
                {2026, 3, 1 + i % 28, time, "USER" + std::to_string(i % 4), "Label " + std::to_string(i), i, i});
            vars.push_back({i, 0, "PRICE", 5, std::to_string(i) + ".99", 0, 0, i});
            vars.push_back({i, 1, "BATCH", 9, "B-" + std::to_string(i), 1, 2, i});
        }
        add(jobs);
        add(vars);
    }
    void set_port(const std::string& port) {
        win::WriteProfileString("windows", "device", ("Files,PDF," + port).c_str());
    }
    // Prints with "Delete printed records" and the variables.
    void print_and_delete() {
        Script s;
        s.on("PRINTDLG", [](TDialog& p) {
            owl::click(p, 106);
            owl::click(p, 109);
            owl::click(p, IDOK);
        });
        s.on("RUNLOGDLG", [](TDialog& d) {
            owl::click(d, IdLogPrint);
            owl::click(d, IDCANCEL);
        });
        boxes_.clear();
        browse(s);
    }
    void expect_nothing_deleted(const std::string& port) {
        EXPECT_EQ(ids(log_).size(), 60u) << port;
        EXPECT_EQ(ids(vars_).size(), 120u) << port;
        ASSERT_EQ(boxes_.size(), 1u) << port;
        EXPECT_TRUE(has(boxes_[0], "could not be printed") && has(boxes_[0], port)) << boxes_[0];
    }
    void expect_all_printed(const std::string& pdf_text) {
        for (const char* what : {"Tarvello print log", "USER1", "Label 1 ", "Label 60", "B-60", "59.99"})
            EXPECT_TRUE(has(pdf_text, what)) << what;
        EXPECT_TRUE(ids(log_).empty());
        EXPECT_TRUE(ids(vars_).empty());
    }
};

// The port is the whole setting, however long; the user is told where the
// PDF went.
TEST_F(PrintPort, APortOf200CharactersIsUsedWhole) {
    add_jobs();
    fs::path dir = this->dir() / std::string(60, 'd') / std::string(60, 'e');
    fs::create_directories(dir);
    std::string port = (dir / "printout.pdf").string();
    port.insert(port.size() - 12, std::string(200 - port.size(), 'p'));
    ASSERT_EQ(port.size(), 200u);
    set_port(port);
    print_and_delete();
    ASSERT_TRUE(fs::is_regular_file(port)) << port;
    std::string text;
    for (const auto& page : pdf_pages(port))
        text += page;
    expect_all_printed(text);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0], "The print log was written to " + port);
}

// A FIFO that a program reads gets the document; one that nobody reads and
// a device that refuses the bytes fail the job; neither is replaced.
TEST_F(PrintPort, DevicesAndFifosAreWrittenIntoNeverReplaced) {
    add_jobs();
    const fs::path fifo = dir() / "spooler";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    set_port(fifo.string());
    print_and_delete();
    expect_nothing_deleted(fifo.string());
    EXPECT_TRUE(fs::is_fifo(fifo));

    // A device that answers every write with "disk full": a node of its own
    // where the test may make one (as root, who could also replace
    // /dev/full), else /dev/full itself, which others cannot replace.
    fs::path full = dir() / "full";
    if (geteuid() != 0 || mknod(full.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) full = "/dev/full";
    if (access(full.c_str(), W_OK) == 0) {
        set_port(full.string());
        print_and_delete();
        expect_nothing_deleted(full.string());
        EXPECT_TRUE(has(boxes_[0], "No space left on device")) << boxes_[0];
        EXPECT_TRUE(fs::is_character_file(full));
    }

    // A reader on the FIFO, holding it open before the job starts: the whole
    // document comes through it, up to the job's close.
    std::string received;
    std::atomic<bool> reading{false};
    std::thread reader([&] {
        const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        reading = true;
        char buf[65536];
        for (int idle = 0; fd >= 0 && idle < 30000;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                received.append(buf, size_t(n));
                idle = 0;
            } else if (n == 0 && !received.empty()) {
                break;  // the writer closed its end
            } else {
                usleep(1000);
                ++idle;
            }
        }
        if (fd >= 0) close(fd);
    });
    while (!reading)
        usleep(1000);
    set_port(fifo.string());
    print_and_delete();
    reader.join();
    EXPECT_TRUE(fs::is_fifo(fifo));
    const fs::path copy = dir() / "received.pdf";
    write(copy, received);
    std::string text;
    for (const auto& page : pdf_pages(copy))
        text += page;
    expect_all_printed(text);
}

// A disk that fills at the start of the document, in its middle or in its
// last 4 KiB: the job fails, the port keeps what it held and no record is
// deleted. Needs a small file system of its own: the test program runs in
// a user and mount namespace with a tmpfs at TARVELLO_SMALL_DISK
// (tests/with_small_disk.sh).
TEST_F(PrintPort, AFullDiskAnywhereInTheDocumentDeletesNothing) {
    const char* small = std::getenv("TARVELLO_SMALL_DISK");
    if (!small || !*small) GTEST_SKIP() << "no small disk of its own (TARVELLO_SMALL_DISK)";
    const fs::path disk(small);
    add_jobs();

    // The document's size, printed where there is room (and not deleted).
    set_port((dir() / "sized.pdf").string());
    {
        Script s;
        s.on("PRINTDLG", [](TDialog& p) {
            owl::click(p, 109);
            owl::click(p, IDOK);
        });
        s.on("RUNLOGDLG", [](TDialog& d) {
            owl::click(d, IdLogPrint);
            owl::click(d, IDCANCEL);
        });
        browse(s);
    }
    const auto size = fs::file_size(dir() / "sized.pdf");
    const unsigned long page = 4096;
    const unsigned long pages_needed = (size + page - 1) / page;
    ASSERT_GE(pages_needed, 3u) << "the document is too small to fill a disk in its middle";

    const fs::path port = disk / "printout.pdf";
    for (unsigned long room : {0ul, pages_needed / 2, pages_needed - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(pages_needed) + " pages");
        for (const auto& e : fs::directory_iterator(disk))
            fs::remove_all(e.path());
        write(port, "the printout before");
        // Fill the disk up to the room left for the document.
        struct statvfs vfs;
        ASSERT_EQ(statvfs(disk.c_str(), &vfs), 0);
        const unsigned long long free_bytes = (unsigned long long)vfs.f_bavail * vfs.f_frsize;
        ASSERT_GE(free_bytes, room * page);
        {
            std::ofstream filler(disk / "filler", std::ios::binary);
            const std::string block(page, 'x');
            for (unsigned long long n = 0; n + room * page < free_bytes; n += page)
                filler << block;
        }
        ASSERT_EQ(statvfs(disk.c_str(), &vfs), 0);
        ASSERT_LE((unsigned long long)vfs.f_bavail * vfs.f_frsize, room * page);

        set_port(port.string());
        print_and_delete();
        expect_nothing_deleted(port.string());
        EXPECT_TRUE(has(boxes_[0], "No space left on device")) << boxes_[0];
        EXPECT_EQ(file_contents(port), "the printout before");
        // Nothing of the job is left beside the port.
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(disk))
            ++entries;
        EXPECT_EQ(entries, 2);
    }

    // With room again the same job prints whole and deletes what it printed.
    fs::remove(disk / "filler");
    print_and_delete();
    std::string text;
    for (const auto& p : pdf_pages(port))
        text += p;
    expect_all_printed(text);
}
