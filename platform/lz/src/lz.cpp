// Copy with expansion. Sources are read through zlib's gz reader, which
// expands gzip data and passes any other bytes through unchanged.
#include <tarvello/platform/lz/lz.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace lz {

namespace {

struct Handle {
    gzFile in = nullptr;  // reading handles
    int out = -1;         // writing handles
};

std::mutex handles_mutex;
std::map<int, Handle> handles;
int next_handle = 0;

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Expands in into out; the number of bytes written or a negative error.
long pump(gzFile in, int out) {
    char buf[65536];
    long total = 0;
    for (;;) {
        int n = gzread(in, buf, sizeof buf);
        if (n < 0) return LZERROR_READ;
        if (n == 0) {
            // A truncated gzip stream ends without error from gzread;
            // gzerror tells it apart from a clean end.
            int err = Z_OK;
            gzerror(in, &err);
            if (err != Z_OK && err != Z_STREAM_END) return LZERROR_READ;
            return total;
        }
        if (!write_all(out, buf, std::size_t(n))) return LZERROR_WRITE;
        total += n;
    }
}

gzFile open_source(const char* path) {
    // Opened without waiting: a FIFO or device put in a file's place would
    // otherwise block the open until something writes to it.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    gzFile f = gzdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

}  // namespace

int copy_with_expansion(const char* source, const char* target) {
    if (!source || !target || !*target) return source ? COPY_TARGET_FAILED : COPY_SOURCE_FAILED;
    gzFile in = open_source(source);
    if (!in) return COPY_SOURCE_FAILED;

    // The copy goes to a new file beside the target (mode 0666 less the
    // umask, applied by the kernel) that replaces the target when complete.
    std::string t(target);
    std::string::size_type slash = t.rfind('/');
    std::string prefix = slash == std::string::npos ? "." + t : t.substr(0, slash + 1) + "." + t.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        tmp = prefix + "." + std::to_string(getpid()) + "." + std::to_string(counter++) + ".tmp";
        out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        gzclose(in);
        return COPY_TARGET_FAILED;
    }
    long copied = pump(in, out);
    gzclose(in);
    bool ok = copied >= 0 && fsync(out) == 0;
    ok = ::close(out) == 0 && ok;
    if (ok && rename(tmp.c_str(), target) != 0) {
        unlink(tmp.c_str());
        return COPY_TARGET_FAILED;  // e.g. target is a directory
    }
    if (!ok) {
        unlink(tmp.c_str());
        return COPY_FAILED;
    }
    return COPY_OK;
}

int LZOpenFile(const char* path, int mode) {
    if (!path) return mode == OF_CREATE ? LZERROR_BADOUTHANDLE : LZERROR_BADINHANDLE;
    Handle h;
    if (mode == OF_READ) {
        h.in = open_source(path);
        if (!h.in) return LZERROR_BADINHANDLE;
    } else if (mode == OF_CREATE) {
        h.out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (h.out < 0) return LZERROR_BADOUTHANDLE;
    } else {
        return LZERROR_BADVALUE;
    }
    std::lock_guard<std::mutex> lock(handles_mutex);
    int id = next_handle++;
    handles.emplace(id, h);
    return id;
}

long LZCopy(int source, int target) {
    std::lock_guard<std::mutex> lock(handles_mutex);
    auto s = handles.find(source);
    if (s == handles.end() || !s->second.in) return LZERROR_BADINHANDLE;
    auto t = handles.find(target);
    if (t == handles.end() || t->second.out < 0) return LZERROR_BADOUTHANDLE;
    return pump(s->second.in, t->second.out);
}

void LZClose(int handle) {
    std::lock_guard<std::mutex> lock(handles_mutex);
    auto it = handles.find(handle);
    if (it == handles.end()) return;
    if (it->second.in) gzclose(it->second.in);
    if (it->second.out >= 0) ::close(it->second.out);
    handles.erase(it);
}

}  // namespace lz
