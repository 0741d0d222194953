// The display test against a real X server (Xvfb) that resets itself each
// time its last client leaves, as a bare Xvfb or xvfb-run does, while
// another client comes and goes (as a script polling for windows does):
// programs started one after another must each open their window on it,
// never abort and never fall back to drawing offscreen.
#include <gtest/gtest.h>
#include <tarvello/platform/win/qtapp.h>
#include <tarvello/test_support/temp_dir.h>

#include <QApplication>
#include <QGuiApplication>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// An Xvfb on a display it chooses itself, stopped at the end.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::string& dir) {
        const std::string fifo = dir + "/display";
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0) _exit(127);
            const std::string fd_text = std::to_string(fd);
            execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int i = 0; i < 200 && display_.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            std::ifstream in(fifo);
            std::string n;
            if (std::getline(in, n) && !n.empty()) display_ = ":" + n;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
        }
    }
    ~PrivateXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// In a child process: the application object, and what it runs on.
// Exit 0 when it opened the X display, 1 when it fell back to another
// platform (Qt aborting gives a signal).
int start_application_in_child() {
    const pid_t pid = fork();
    if (pid == 0) {
        QApplication* app = win::ensure_application();
        _exit(app && QGuiApplication::platformName() == "xcb" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// A process that connects to the X server and leaves again, every few
// milliseconds, until it is stopped.
class ComingAndGoingClient {
public:
    ComingAndGoingClient() {
        pid_ = fork();
        if (pid_ != 0) return;
        void* xcb = dlopen("libxcb.so.1", RTLD_NOW);
        if (!xcb) _exit(127);
        auto connect = reinterpret_cast<void* (*)(const char*, int*)>(dlsym(xcb, "xcb_connect"));
        auto disconnect = reinterpret_cast<void (*)(void*)>(dlsym(xcb, "xcb_disconnect"));
        for (;;) {
            disconnect(connect(nullptr, nullptr));
            usleep(10 * 1000);
        }
    }
    ~ComingAndGoingClient() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

private:
    pid_t pid_ = -1;
};

bool have_xvfb() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

}  // namespace

TEST(Display, ProgramsStartedOneAfterAnotherEachOpenAServerThatResets) {
    if (!have_xvfb()) GTEST_SKIP() << "Xvfb is not installed";
    test_support::TempDir dir("tarvello-display");
    PrivateXServer server(dir.path().string());
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    setenv("DISPLAY", server.display().c_str(), 1);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    // Each start meets moments in which the other client has just left
    // the server alone and it resets.
    ComingAndGoingClient other;
    int failures = 0;
    std::string codes;
    for (int i = 0; i < 40; ++i) {
        const int code = start_application_in_child();
        if (code != 0) {
            ++failures;
            codes += std::to_string(code) + " ";
        }
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_EQ(failures, 0) << "exit codes: " << codes;
}
