// Opens the input as an MDX file and uses every tag: a walk forwards and
// backwards, seeks with keys taken from the input, positions, skips, and a
// few adds and removes; then the whole-file checker reads the result. Any
// crash, sanitizer report or hang is a finding.
#include "fuzz_input.h"

#include <tarvello/idxkit/mdx.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string scratch_path() {
    static std::string path = [] {
        char name[] = "/tmp/mdx-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) ::close(fd);
        return std::string(name);
    }();
    return path;
}

void use_tag(MdxTag& t, const std::uint8_t* data, std::size_t size) {
    // Walks are bounded: a damaged tree may share subtrees between branches.
    t.top();
    for (int i = 0; i < 2000 && t.skip(1) == 1; ++i)
        if (t.key()) (void)t.recno();
    t.bottom();
    for (int i = 0; i < 2000 && t.skip(-1) == -1; ++i) {}
    t.skip(7);
    t.skip(-3);
    t.position(0.37);
    (void)t.position();
    for (std::size_t at = 0; at + 8 <= size && at < 256; at += 64) {
        char key[9] = {};
        std::memcpy(key, data + at, 8);
        StrSpan k(key, 8);
        t.seek(k);
        (void)t.eof();
        t.go(k, 1 + (data[at] & 15));
    }
    StrText a("AAAA"), z("zzzz");
    t.add(a, 3);
    t.add(z, 4);
    t.remove(a, 3);
    t.top();
    if (!t.eof()) t.remove();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_path();
    if (!write_input(path.c_str(), data, size)) return 0;
    {
        MdxIndex mdx(path.c_str());
        if (mdx.open_ok) {
            for (LinkIterator it(mdx.tags); Link* l = it();)
                use_tag(*static_cast<MdxTag*>(l), data, size);
            mdx.unlock();
            (void)mdx.tag("TEST1");
        }
        mdx.close();
    }
    MdxCheckReport report;
    mdx_check(path.c_str(), report);
    return 0;
}
