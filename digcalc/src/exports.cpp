// The flat interface of the library that needs no dialog.
#include "algolist.h"
#include "resmodule.h"

#include <tarvello/digcalc/mydialog.h>

#include <cstring>

using namespace digcalc;

namespace {

// Offers the algorithm list and the calculation as plain C functions, addressed by zero-based
// index. They share the list behind the_list(): _InitDigCalcModule creates and loads it,
// _CleanUpDigCalcModule frees it, and without it lookups report failure.
int copy_text(const char* text, char* buf, int size) {
    if (!buf || size <= 0) return 1;
    // strncpy pads the rest with zeros but writes no terminator when text has size or more
    // characters.
    std::strncpy(buf, text ? text : "", static_cast<std::size_t>(size));
    return 1;
}

}  // namespace

extern "C" {

int _InitDigCalcModule(const char* dir, int own_res) {
    set_own_resources(own_res != 0);
    TMyDialog::SetDefaultModuleSource(&resource_module);
    tagAlgoList*& list = the_list();
    // A repeated call keeps the list object and reloads it, which frees the earlier nodes.
    if (!list) list = new tagAlgoList;
    list->path = algo_file_path(dir);
    LoadAlgos(*list);
    return 1;
}

void _CleanUpDigCalcModule(void) {
    tagAlgoList*& list = the_list();
    if (!list) return;
    free_algos(*list);
    delete list;
    list = nullptr;
}

int _GetNumAlgo(void) {
    return the_list() ? the_list()->count : 0;
}

int _GetAlgoName(int index, char* buf, int size) {
    const tagAlgoStr* a = GetAlgo(index);
    return a ? copy_text(a->Name, buf, size) : 0;
}

int _GetAlgoDescription(int index, char* buf, int size) {
    const tagAlgoStr* a = GetAlgo(index);
    return a ? copy_text(a->Description, buf, size) : 0;
}

int _GetAlgoID(const char* name) {
    if (!name || !the_list()) return -1;
    int index = 0;
    // The comparison is case-sensitive, and of equal names the first one wins.
    for (const tagAlgoStr* a = the_list()->first; a; a = a->Next, ++index)
        if (a->Name && std::strcmp(a->Name, name) == 0) return index;
    return -1;
}

int _CalcCD(int index, const char* text, char* out) {
    const tagAlgoStr* a = GetAlgo(index);
    if (!a || !out) return 0;
    return calc_check_digit(*a, text, out);
}

int _DeleteUserAlgo(int index) {
    return RemoveAlgo(index);
}

}  // extern "C"
