// Recognising a Paradox table by the first bytes of its header: record
// size, header size, file type (0 or 2: a table), block size, version and
// field count all plausible. The whole file is checked only by the reader
// that brings it over.
#include <tarvello/platform/engine/paradox_file.h>

#include "paths.h"

#include <strings.h>

#include <fstream>

namespace engine {
namespace {

constexpr std::size_t kHeadBytes = 0x58;

unsigned u16(const unsigned char* p) {
    return p[0] | static_cast<unsigned>(p[1]) << 8;
}

bool has_paradox_header(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[kHeadBytes];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    const unsigned kib = h[5], version = h[0x39], fields = u16(h + 0x21);
    return u16(h) > 0 && u16(h + 2) >= kHeadBytes && (h[4] == 0 || h[4] == 2) &&
           (kib == 1 || kib == 2 || kib == 3 || kib == 4 || kib == 8 || kib == 16 || kib == 32) && version >= 3 &&
           version <= 12 && fields >= 1 && fields <= 255;
}

}  // namespace

std::string paradox_table_file(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const bool has_ext = name.size() >= base + 3 && strcasecmp(name.c_str() + name.size() - 3, ".db") == 0;
    const std::string file = detail::find_ignoring_case(has_ext ? name : name + ".DB");
    return has_paradox_header(file) ? file : std::string();
}

std::string paradox_table_text(const std::string& path) {
    return "a Paradox table: bring it over with tabletool copy paradox:" + path;
}

}  // namespace engine
