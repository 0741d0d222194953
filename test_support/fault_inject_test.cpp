// The fault injection library fails exactly the call it is asked to, in
// each of its modes, and lets every other call through.
#include "fault_inject.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Outcome {
    long result;
    int error;
};

// Four 8-byte writes at 0, 8, 16, 24 with the fault armed at the third.
std::vector<Outcome> four_writes(const std::string& name, int mode, const char* part) {
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    tarvello_fault_arm(3, mode, part);
    std::vector<Outcome> out;
    for (int i = 0; i < 4; ++i) {
        errno = 0;
        long r = ::pwrite(fd, "ABCDEFGH", 8, i * 8);
        out.push_back({r, r < 0 ? errno : 0});
    }
    tarvello_fault_disarm();
    ::close(fd);
    return out;
}

long file_size(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

TEST(FaultInject, EachModeFailsFromTheArmedCall) {
    struct Case {
        int mode;
        Outcome third, fourth;
        long size;
    } cases[] = {
        {TARVELLO_FAULT_EIO, {-1, EIO}, {8, 0}, 32},
        {TARVELLO_FAULT_ENOSPC, {-1, ENOSPC}, {-1, ENOSPC}, 16},
        {TARVELLO_FAULT_SHORT, {4, 0}, {-1, ENOSPC}, 20},
    };
    test_support::TempDir dir("fault-inject");
    for (const Case& c : cases) {
        std::string name = dir.file("f" + std::to_string(c.mode));
        std::vector<Outcome> out = four_writes(name, c.mode, nullptr);
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(out[0].result, 8);
        EXPECT_EQ(out[1].result, 8);
        EXPECT_EQ(out[2].result, c.third.result);
        EXPECT_EQ(out[2].error, c.third.error);
        EXPECT_EQ(out[3].result, c.fourth.result);
        EXPECT_EQ(out[3].error, c.fourth.error);
        EXPECT_EQ(file_size(name), c.size);
        EXPECT_EQ(tarvello_fault_calls(), 4);
        EXPECT_EQ(tarvello_fault_fired(), 1);
    }
}

TEST(FaultInject, CountsOnlyWriteSideCallsOnMatchingFiles) {
    test_support::TempDir dir("fault-inject");
    std::string name = dir.file("counted.dat");
    std::string other = dir.file("other.dat");
    tarvello_fault_arm(0, TARVELLO_FAULT_EIO, "counted");
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT, 0644);    // 1
    int fd2 = ::open(other.c_str(), O_RDWR | O_CREAT, 0644);  // not on the path
    ASSERT_GE(fd, 0);
    ASSERT_GE(fd2, 0);
    char buf[4];
    EXPECT_EQ(::pwrite(fd, "abcd", 4, 0), 4);                     // 2
    EXPECT_EQ(::pwrite(fd2, "abcd", 4, 0), 4);                    // not on the path
    EXPECT_EQ(::pread(fd, buf, 4, 0), 4);                         // a read
    EXPECT_EQ(::ftruncate(fd, 2), 0);                             // 3
    EXPECT_EQ(::fsync(fd), 0);                                    // 4
    EXPECT_EQ(::fdatasync(fd), 0);                                // 5
    int ro = ::open(name.c_str(), O_RDONLY);                      // a read
    EXPECT_EQ(::rename(name.c_str(), (name + ".2").c_str()), 0);  // 6
    EXPECT_EQ(tarvello_fault_calls(), 6);
    EXPECT_EQ(tarvello_fault_fired(), 0);
    // A pipe is never counted.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_EQ(::write(p[1], "x", 1), 1);
    EXPECT_EQ(tarvello_fault_calls(), 6);
    tarvello_fault_disarm();
    for (int f : {fd, fd2, ro, p[0], p[1]})
        ::close(f);
}

TEST(FaultInject, FailsOpensForWritingAndRenames) {
    test_support::TempDir dir("fault-inject");
    std::string name = dir.file("a");
    tarvello_fault_arm(1, TARVELLO_FAULT_EIO, nullptr);
    errno = 0;
    EXPECT_EQ(::open(name.c_str(), O_WRONLY | O_CREAT, 0644), -1);
    EXPECT_EQ(errno, EIO);
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(fd, 0);
    ::close(fd);
    tarvello_fault_arm(1, TARVELLO_FAULT_ENOSPC, nullptr);
    EXPECT_EQ(::rename(name.c_str(), dir.file("b").c_str()), -1);
    EXPECT_EQ(errno, ENOSPC);
    tarvello_fault_disarm();
    EXPECT_EQ(file_size(name), 0);
}

}  // namespace
