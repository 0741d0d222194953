// Opens any input as an NTX index and walks, seeks, skips, positions and
// changes it; then runs the independent check. Nothing may crash, read
// outside a buffer or hang: every call answers a result code.

#include "fuzz_input.h"

#include <tarvello/idxkit/ntx.h>
#include <tarvello/idxkit/ntx_check.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string scratch_name() {
    return "/tmp/fuzz_ntx_" + std::to_string(getpid()) + ".ntx";
}

// Steps in key order until the end or the bound.
void walk(NtxIndex& ntx, long bound, long dir) {
    long steps = 0;
    if ((dir > 0 ? ntx.top() : ntx.bottom()) != 0) return;
    while (steps < bound && ntx.skip(dir) == dir) {
        ntx.recno();
        ntx.eof();
        ++steps;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = scratch_name();
    if (!write_input(name.c_str(), data, size)) return 0;
    {
        NtxIndex ntx(name.c_str());
        if (ntx.open_ok) {
            // A sound index holds no more entries than its pages can carry;
            // the walks stop there so that a tree with shared subtrees ends.
            const long bound = static_cast<long>(size / 1024 + 1) * (ntx.keys_max + 1);
            walk(ntx, bound, 1);
            walk(ntx, bound, -1);
            ntx.position();
            const char* probes[] = {"", "0", "A", "M", "19850101", "\xff\xff"};
            for (const char* p : probes) {
                ntx.seek(StrText(p));
                ntx.recno();
                ntx.key();
                ntx.skip(2);
                ntx.skip(-3);
                ntx.position();
            }
            ntx.position(0.0);
            ntx.position(0.6);
            ntx.position(1.0);
            // Changes on whatever the file holds, then the walks again.
            for (int i = 0; i < 12; ++i) {
                char k[3] = {static_cast<char>('A' + (i * 7) % 26), static_cast<char>('0' + i % 10), 0};
                ntx.add(StrText(k), i + 1);
            }
            ntx.remove(StrText("A0"), 1);
            ntx.remove(StrText("H1"), 2);
            for (int i = 0; i < 6; ++i) {
                if (ntx.top() != 0 || ntx.eof()) break;
                ntx.remove();
            }
            walk(ntx, bound + 20, 1);
            ntx.close();
        }
    }
    std::string fault;
    ntx_check(name.c_str(), fault);
    std::remove(name.c_str());
    return 0;
}
