/*
 * Replaces the contents of a file in one step: the text goes into a temporary file in the target's
 * own directory, is synced there, and is then renamed over the target. Until the rename the old
 * contents stay in place, and a failure on the way removes the temporary file. Failures return
 * false and leave the reason in errno.
 */
#include <tarvello/platform/win/filewrite.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace win {

namespace {

// A write may take fewer bytes than asked: if 4 of 10 go out, the next round offers the other 6.
// Empty data succeeds at once.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(std::size_t(n));
    }
    return true;
}

// Creates a new temporary file beside target: mode 0666 less the umask
// (the kernel applies it).
int create_temporary(const fs::path& target, std::string& name) {
    static std::atomic<unsigned> counter{0};
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = (dir / ("." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                       std::to_string(counter++) + ".tmp"))
                   .string();
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken earns another try, with the next counter value.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool replace_file(const fs::path& file, std::string_view text) {
    fs::path target = file;
    std::error_code ec;
    // Follow links (a link to a file that does not exist yet makes that
    // file), as many as the kernel would.
    for (int links = 0; fs::is_symlink(target, ec); ++links) {
        if (links == 40) {
            errno = ELOOP;
            return false;
        }
        fs::path to = fs::read_symlink(target, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        // A relative link counts from the link's own directory: /a/b pointing to c/d gives /a/c/d.
        target = to.is_absolute() ? to : target.parent_path() / to;
    }
    if (target.filename().empty()) {
        errno = EISDIR;
        return false;
    }
    int mode = -1;  // a new file keeps the mode it was created with
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        mode = int(st.st_mode & 07777);
    } else if (errno != ENOENT) {
        return false;
    }
    std::string tmp;
    int fd = create_temporary(target, tmp);
    if (fd < 0) return false;
    // fchmod sets the old mode exactly, since the umask cut the one given to open. The sync must
    // precede the rename, or a crash could leave the new name on incomplete data.
    bool ok = write_all(fd, text) && (mode < 0 || fchmod(fd, mode_t(mode)) == 0) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        // unlink may overwrite errno.
        const int why = errno;
        unlink(tmp.c_str());
        errno = why;
        return false;
    }
    // Syncing the directory makes the rename itself durable. The file is already replaced here, so
    // a failure no longer changes the result.
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

}  // namespace win
