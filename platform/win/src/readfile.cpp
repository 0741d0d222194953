/*
 * Loads a whole regular file into a string, bounded by a byte limit, and expands gzip data on
 * request. The expanding reader gets its raw bytes from the plain one, looks at the first two, and
 * either hands them back untouched or runs them through zlib. Open, read and decode failures come
 * back as nullopt, with no partial data.
 */
#include "readfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>

namespace win::detail {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

}  // namespace

std::string lower_ascii(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

std::optional<std::string> read_plain_file(const std::filesystem::path& path, std::size_t limit) {
    // Opened without waiting: a FIFO or device put in a file's place would
    // otherwise block the open until something writes to it.
    Fd f{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (f.fd < 0) return std::nullopt;
    struct stat st;
    // Tests the open descriptor, not the path, so the file checked is the one read even if the
    // path is replaced meanwhile.
    if (fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    if (fcntl(f.fd, F_SETFL, fcntl(f.fd, F_GETFL) & ~O_NONBLOCK) != 0) return std::nullopt;
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = read(f.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        // Tested before appending, so data never outgrows limit; a file of exactly limit bytes
        // still passes.
        if (data.size() + std::size_t(n) > limit) return std::nullopt;
        data.append(buf, std::size_t(n));
    }
    return data;
}

std::optional<std::string> read_expanded_file(const std::filesystem::path& path, std::size_t limit) {
    std::optional<std::string> raw = read_plain_file(path, limit);
    if (!raw) return std::nullopt;
    if (raw->size() < 2 || (unsigned char)(*raw)[0] != 0x1f || (unsigned char)(*raw)[1] != 0x8b) return raw;

    z_stream zs{};
    // 15 is the largest window; adding 16 makes zlib expect a gzip wrapper.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
    // Set up only after a successful init, so every return below frees the zlib state.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&zs, inflateEnd);
    std::string out;
    char buf[65536];
    zs.next_in = reinterpret_cast<Bytef*>(raw->data());
    zs.avail_in = uInt(raw->size());
    for (;;) {
        zs.next_out = reinterpret_cast<Bytef*>(buf);
        zs.avail_out = sizeof buf;
        int r = inflate(&zs, Z_NO_FLUSH);
        std::size_t got = sizeof buf - zs.avail_out;
        // The limit covers all members together: with limit 100000, a first round of 65536 bytes
        // passes and a second of 40000 fails.
        if (out.size() + got > limit) return std::nullopt;
        out.append(buf, got);
        if (r == Z_STREAM_END) {
            // Another gzip member may follow (concatenated files).
            if (zs.avail_in == 0) return out;
            // The reset keeps next_in and avail_in, so decoding goes on right behind the finished
            // member. Trailing bytes that are no gzip header fail in the next inflate, and the
            // whole file is refused.
            if (inflateReset(&zs) != Z_OK) return std::nullopt;
            continue;
        }
        if (r != Z_OK) return std::nullopt;  // damaged or truncated data
        if (zs.avail_in == 0 && got == 0) return std::nullopt;
    }
}

}  // namespace win::detail
