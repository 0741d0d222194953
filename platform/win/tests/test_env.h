// Shared set-up of the platform tests: a fresh Windows directory per test,
// removed afterwards; gzip; a guard for FIFO readers.
#pragma once

#include <gtest/gtest.h>
#include <tarvello/test_support/temp_dir.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace wintest {

// data as one gzip member.
inline std::string gzip(const std::string& data) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&zs, data.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// Opens a FIFO for writing when its reader still waits after some
// seconds, so that a reader that blocks shows as a failure, not a hang.
class FifoGuard {
public:
    explicit FifoGuard(std::filesystem::path fifo) : fifo_(std::move(fifo)), thread_([this] { watch(); }) {}
    ~FifoGuard() {
        done_ = true;
        thread_.join();
    }
    bool had_to_unblock() const { return unblocked_; }

private:
    void watch() {
        for (int i = 0; i < 50 && !done_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        while (!done_) {
            unblocked_ = true;
            int fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::filesystem::path fifo_;
    std::atomic<bool> done_{false}, unblocked_{false};
    std::thread thread_;
};

class TempWinDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("tarvello-win");
        ASSERT_FALSE(dir_.empty());
        setenv("TARVELLO_WINDIR", dir_.c_str(), 1);
        unsetenv("TARVELLO_SYSDIR");
    }
    void TearDown() override { test_support::remove_temp_dir(dir_); }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

}  // namespace wintest
