// Opens any input as an NTX and as an NDX group file. The indexes a group
// names are opened by name, so the target works in the folder it is
// started in, which becomes its root when the process may change it (so
// that no name of an input reaches another file): start it in an empty
// folder, with the corpus inside it. It writes the indexes "a", "b.ntx"
// and "c.ndx" there. Nothing may crash, read outside a buffer or hang.

#include <tarvello/idxkit/group.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void walk_some(NtxIndex* ntx)
{
    if (ntx && ntx->open_ok && ntx->top() == 0)
        for (int i = 0; i < 50 && ntx->skip(1) == 1; ++i)
            ntx->recno();
}

void walk_some(NdxIndex* ndx)
{
    if (ndx && ndx->open_ok && ndx->top() == 0)
        for (int i = 0; i < 50 && ndx->skip(1) == 1; ++i)
            ndx->recno();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    NtxIndex::create("a", 8, 0);
    NtxIndex::create("b.ntx", 20, 1);
    NdxIndex::create("c.ndx", 10, 0);
    {
        NtxIndex a("a");
        for (int i = 0; i < 200; ++i)
            a.add(StrText(std::to_string(i * 37 % 1000).c_str()), i + 1);
    }
    if (chroot(".") == 0 && chdir("/") != 0)
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* name = "input.CGP";
    if (FILE* f = std::fopen(name, "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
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
