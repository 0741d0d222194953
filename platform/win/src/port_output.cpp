#include "port_output.h"

#include <tarvello/platform/win/filewrite.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace win {

namespace {

std::string failure(const std::string& port, int error) {
    return port + ": " + std::strerror(error);
}

// Writes into a device or a FIFO that exists and is not a regular file.
std::string write_into(const std::string& port, std::string_view document) {
    // O_NONBLOCK only for the open: a FIFO without a reader answers ENXIO
    // instead of blocking the program; the writes themselves block.
    const int fd = open(port.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return failure(port, errno == ENXIO ? EPIPE : errno);
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        const int why = errno;
        close(fd);
        return failure(port, why);
    }
    while (!document.empty()) {
        const ssize_t n = write(fd, document.data(), document.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int why = n < 0 ? errno : EIO;
            close(fd);
            return failure(port, why);
        }
        document.remove_prefix(size_t(n));
    }
    // Devices and pipes that keep nothing to sync answer EINVAL; any other
    // answer is a failure of the device.
    if (fsync(fd) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP) {
        const int why = errno;
        close(fd);
        return failure(port, why);
    }
    if (close(fd) != 0 && errno != EINTR) return failure(port, errno);
    return {};
}

}  // namespace

std::string port_problem(const std::string& port) {
    if (port.empty()) return "(no port): " + std::string(std::strerror(ENOENT));
    struct stat st;
    if (stat(port.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return failure(port, EISDIR);
        if (!S_ISREG(st.st_mode)) return access(port.c_str(), W_OK) == 0 ? std::string() : failure(port, errno);
    }
    std::filesystem::path dir = std::filesystem::path(port).parent_path();
    if (dir.empty()) dir = ".";
    if (stat(dir.c_str(), &st) != 0) return failure(port, errno);
    if (!S_ISDIR(st.st_mode)) return failure(port, ENOTDIR);
    if (access(dir.c_str(), W_OK | X_OK) != 0) return failure(port, errno);
    return {};
}

std::string deliver_to_port(const std::string& port, std::string_view document) {
    if (port.empty()) return "(no port): " + std::string(std::strerror(ENOENT));
    struct stat st;
    if (stat(port.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return failure(port, EISDIR);
        return write_into(port, document);
    }
    if (!replace_file(port, document)) return failure(port, errno);
    return {};
}

}  // namespace win
