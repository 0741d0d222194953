// Opens any input as an NDX index and walks, seeks, positions and changes
// it; then runs the independent check. Nothing may crash, read outside a
// buffer or hang: every call answers a result code.

#include "fuzz_input.h"

#include <tarvello/idxkit/ndx.h>

#include <unistd.h>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string scratch_name() {
    return "/tmp/fuzz_ndx_" + std::to_string(getpid()) + ".ndx";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name = scratch_name();
    if (!write_input(name.c_str(), data, size)) return 0;
    // A file that the independent check finds sound stays sound through the
    // changes below: what maintenance writes is judged by the checker.
    // Only a file that holds every block below its next_free can be judged
    // so: where next_free lies past the file's end, blocks that nobody wrote
    // (the rest of a cut-off block, say) come into the checker's view once
    // adds grow the file.
    std::string fault;
    const long next_free = size >= 8 ? static_cast<long>(static_cast<std::uint32_t>(data[4]) | data[5] << 8 |
                                                         data[6] << 16 | static_cast<std::uint32_t>(data[7]) << 24)
                                     : 0;
    const bool sound_before = ndx_check(name.c_str(), fault) == 0 && next_free <= static_cast<long>(size / 512);
    {
        NdxIndex ndx(name.c_str());
        if (ndx.open_ok) {
            // A sound index holds fewer entries than its blocks can carry;
            // the walk stops there so that a tree with shared subtrees ends.
            const long bound = static_cast<long>(size / 512 + 1) * 50;
            long steps = 0;
            if (ndx.top() == 0)
                while (steps < bound && ndx.skip(1) == 1)
                    ++steps;
            ndx.recno();
            ndx.position();
            if (ndx.bottom() == 0) ndx.skip(-7);
            const char* probes[] = {"", "A", "M", "ZZZZ", "0000", "\xff"};
            unsigned sum = 0;
            for (const char* p : probes) {
                ndx.seek(StrText(p));
                ndx.recno();
                ndx.eof();
                // The key bytes at the cursor, also at the end position.
                if (const char* k = ndx.key())
                    for (int i = 0; i < ndx.header.key_len + 8; ++i)
                        sum += static_cast<unsigned char>(k[i]);
            }
            volatile unsigned keep = sum;
            (void)keep;
            ndx.position(0.3);
            ndx.position(1.0);
            ndx.skip(-3);
            ndx.position();
            // Changes on whatever the file holds (keys from the last bytes of
            // the input, of the index's kind: text, or the 8 bytes of a
            // number), then a walk again.
            const int adds = static_cast<int>(size / 64 < 60 ? size / 64 : 60);
            for (int i = 0; i < adds; ++i) {
                char k[8] = {};
                int digits = 0;
                for (int j = 0; j < 4; ++j) {
                    const int d = data[size - 1 - static_cast<size_t>(i * 4 + j)] % 8;
                    k[j] = static_cast<char>('A' + d);
                    digits = digits * 10 + d;
                }
                const bool numeric = ndx.header.numeric();
                if (numeric) NdxIndex::number_key(digits, ndx.header.key_kind, k);
                const StrSpan key(k, numeric ? 8 : 4);
                int r = ndx.add(key, 1000 + i % 7);
                // -1 is the answer of a file whose block numbers have run
                // out (a split takes up to two new blocks).
                const bool full = ndx.header.next_free >= INT32_MAX / 512 - 2;
                if (sound_before && r != 0 && r != -340 && r != 20 && !(r == -1 && full)) __builtin_trap();
                if (i % 3 == 2) {
                    r = ndx.remove(key, 1000 + i % 7);
                    if (sound_before && r != 0 && r != 5) __builtin_trap();
                }
            }
            steps = 0;
            if (ndx.top() == 0)
                while (steps < bound + 10 && ndx.skip(1) == 1)
                    ++steps;
            if (ndx.close() && sound_before) __builtin_trap();
        }
    }
    if (ndx_check(name.c_str(), fault) != 0 && sound_before) {
        std::fprintf(stderr, "sound file became faulty: %s\n", fault.c_str());
        __builtin_trap();
    }
    std::remove(name.c_str());
    return 0;
}
