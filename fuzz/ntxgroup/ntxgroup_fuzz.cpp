// Opens any input as an NTX and as an NDX group file. The indexes a group
// names are opened by name (for reading and writing), so the target works
// in a folder of its own that holds the indexes "a", "b.ntx" and "c.ndx",
// and leaves out inputs that name anything outside it (a name with a "/").
// Nothing may crash, read outside a buffer or hang.

#include "fuzz_input.h"

#include <tarvello/idxkit/group.h>
#include <tarvello/idxkit/little_endian.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void walk_some(NtxIndex* ntx) {
    if (ntx && ntx->open_ok && ntx->top() == 0)
        for (int i = 0; i < 50 && ntx->skip(1) == 1; ++i)
            ntx->recno();
}

void walk_some(NdxIndex* ndx) {
    if (ndx && ndx->open_ok && ndx->top() == 0)
        for (int i = 0; i < 50 && ndx->skip(1) == 1; ++i)
            ndx->recno();
}

// True when every name the group file lists stays inside the folder.
bool names_stay_here(const uint8_t* data, size_t size) {
    if (size < 2) return true;
    const int count = idxkit::le::i16(data);
    size_t at = 2;
    for (int i = 0; i < count && at + 2 <= size; ++i) {
        const int length = idxkit::le::i16(data + at);
        at += 2;
        if (length < 0) return true;
        for (size_t k = at; k < at + static_cast<size_t>(length) && k < size; ++k)
            if (data[k] == '/') return false;
        at += static_cast<size_t>(length);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/fuzz_ntxgroup_XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    NtxIndex::create("a", 8, 0);
    NtxIndex::create("b.ntx", 20, 1);
    NdxIndex::create("c.ndx", 10, 0);
    NtxIndex a("a");
    for (int i = 0; i < 200; ++i)
        a.add(StrText(std::to_string(i * 37 % 1000).c_str()), i + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!names_stay_here(data, size)) return 0;
    const char* name = "input.CGP";
    if (!write_input(name, data, size)) return 0;
    {
        NtxIndexGroupFile ntx_group;
        ntx_group.open("input");
        for (int i = 0; i < ntx_group.count() && i < 20; ++i) {
            ntx_group.name(i);
            walk_some(ntx_group.index(i));
        }
        NdxIndexGroupFile ndx_group;
        ndx_group.open("input.txt");
        for (int i = 0; i < ndx_group.count() && i < 20; ++i)
            walk_some(ndx_group.index(i));
    }
    std::remove(name);
    return 0;
}
