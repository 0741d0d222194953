// Index and data files that may be read but not written open for reading.
// Permission bits do not bind root, so the cases run in a child process that
// has given up root (they are skipped when that is impossible).
#include "samples_dir.h"
#include "test_dir.h"

#include <tarvello/idxkit/idxkit.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>

namespace {

class ReadOnlyFiles : public TestDir {
protected:
    // Runs body in a child without root rights (as "nobody" when root) and
    // returns its exit status; 77 when the rights could not be dropped.
    template <typename Body>
    int as_unprivileged(Body body) {
        pid_t pid = fork();
        if (pid == 0) {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
            _exit(body());
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
    }

    void make_read_only(const std::string& name) {
        chmod(dir.c_str(), 0755);
        chmod(at(name).c_str(), 0444);
    }
};

TEST_F(ReadOnlyFiles, FileOpensForReadingAndRefusesWrites) {
    write_file("data.bin", "0123456789");
    make_read_only("data.bin");
    const std::string path = at("data.bin");
    int status = as_unprivileged([&] {
        File f;
        if (f.assign(path.c_str()) != 0 || f.open() != 0) return 1;
        if (!f.read_only()) return 2;
        char buf[4] = {};
        if (f.read_at(2, buf, 3) != 3 || std::string(buf, 3) != "234") return 3;
        if (f.write_at(0, "x", 1) != -1) return 4;
        return f.close() == 0 ? 0 : 5;
    });
    if (status == 77) GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file("data.bin"), "0123456789");
}

TEST_F(ReadOnlyFiles, NtxIndexWalksWithoutWriteRights) {
    SKIP_WITHOUT_SAMPLES();
    std::filesystem::copy_file(sample_file("ntx", "Custnum.ntx"), at("Custnum.ntx"));
    make_read_only("Custnum.ntx");
    const std::string path = at("Custnum.ntx");
    int status = as_unprivileged([&] {
        NtxIndex index(path.c_str());
        if (!index.open_ok) return 1;
        int entries = 0;
        if (index.top() < 0) return 2;
        while (!index.eof() && entries < 100) {
            if (index.recno() <= 0) return 3;
            ++entries;
            if (index.skip(1) != 1) break;
        }
        index.close();
        return entries == 20 ? 0 : 4;
    });
    if (status == 77) GTEST_SKIP() << "cannot drop root rights here";
    EXPECT_EQ(status, 0);
}

}  // namespace
