// Editing algorithms through the dialogs, and the exports that open them.
#include "algoedit.h"

#include "algolist.h"
#include "resmodule.h"
#include "resource_ids.h"

#include <tarvello/digcalc/algodialogs.h>
#include <tarvello/platform/owl/module.h>

namespace digcalc {

bool EditAlgo(TWindowsObject* parent, tagAlgoStr* algo) {
    TModule* module = resource_module();
    return module->ExecDialog(new TEditDialog(parent, IDD_ALGO_EDIT, algo)) == IDOK;
}

// The new node stays outside the list while the editor is open. Ownership passes to the list only
// when insert_algo succeeds; both other paths must free it here.
int NewAlgo(TWindowsObject* parent, int position) {
    tagAlgoList* list = the_list();
    if (!list) return -1;
    // make_algo zeroes the remaining fields, so the editor starts with digit sums and no
    // complement, and Weights[1] = 0 closes the one-weight cycle.
    tagAlgoStr* algo = make_algo("Name", "Description");
    algo->Modulus = 10;
    algo->Weights[0] = 1;
    int result;
    if (!EditAlgo(parent, algo)) {
        free_algo(algo);
        result = -2;
    } else if (insert_algo(*list, algo, position)) {
        result = position;
    } else {
        free_algo(algo);
        result = -1;
    }
    SaveAlgos(*list);
    return result;
}

int EditUserAlgo(TWindowsObject* parent, int index) {
    tagAlgoStr* algo = GetAlgo(index < 0 ? 0 : index);
    // GetAlgo also returns null without a list, so the_list() can be dereferenced below.
    if (!algo || !EditAlgo(parent, algo)) return 0;
    SaveAlgos(*the_list());
    return 1;
}

}  // namespace digcalc

using namespace digcalc;

extern "C" {

int _DefineUserAlgo(TWindowsObject* parent) {
    if (!the_list()) return -1;
    // The count as position appends: insert_algo then stops at the last node, or takes its head
    // branch when the count is 0.
    return NewAlgo(parent, the_list()->count);
}

int _ManipulateUserAlgos(TWindowsObject* parent) {
    int result = -1;
    if (resource_module()->ExecDialog(new TAlgosDialog(parent, IDD_ALGO_LIST, result)) != IDOK) return -1;
    return result;
}

}  // extern "C"
