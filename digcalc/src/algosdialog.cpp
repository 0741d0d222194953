// The algorithm list dialog.
#include <tarvello/digcalc/algodialogs.h>

#include "algoedit.h"
#include "algolist.h"
#include "resmodule.h"
#include "resource_ids.h"

#include <tarvello/platform/owl/controls.h>

using namespace digcalc;

// Shows the algorithms in a list box and turns its buttons and double clicks into changes of the
// library's list. The selected row serves directly as the algorithm's index, so FillList runs
// after a change to keep both in step. CanClose hands the last selection to the caller through the
// result reference, which must outlive the dialog.
TAlgosDialog::TAlgosDialog(TWindowsObject* parent, int resource_id, int& result)
    : TMyDialog(parent, resource_id, resource_module()),
      ListBox(new TListBox(this, IDC_ALGO_LIST, module_)),
      Result(&result) {
    AnswerEnterIdle();
    on_command(IDC_ALGO_LIST, &TAlgosDialog::HandleListBox);
    on_command(IDC_ALGO_NEW, &TAlgosDialog::HandleNewButton);
    on_command(IDC_ALGO_EDIT, &TAlgosDialog::HandleEditButton);
    on_command(IDC_ALGO_DELETE, &TAlgosDialog::HandleDeleteButton);
}

// The list box object is deleted with the dialog.
TAlgosDialog::~TAlgosDialog() = default;

void TAlgosDialog::SetupWindow() {
    TMyDialog::SetupWindow();
    FillList();
}

// Refills the list after a change; the selection is lost.
void TAlgosDialog::FillList() {
    ListBox->ClearList();
    for (int i = 0; i < _GetNumAlgo(); ++i) {
        // _GetAlgoName writes no terminator when a name fills the given size; passing one byte
        // less keeps the last zero of the cleared buffer.
        char name[80] = {};
        _GetAlgoName(i, name, sizeof name - 1);
        ListBox->AddString(name);
    }
}

bool TAlgosDialog::CanClose() {
    *Result = ListBox->GetSelIndex();
    return true;
}

void TAlgosDialog::HandleListBox(TMessage& msg) {
    if (msg.LP.Hi != LBN_DBLCLK) return;
    EditUserAlgo(this, ListBox->GetSelIndex());
    FillList();
}

void TAlgosDialog::HandleNewButton(TMessage&) {
    int selected = ListBox->GetSelIndex();
    // Without a selection the row is negative, and position 0 is passed instead.
    NewAlgo(this, selected < 0 ? 0 : selected);
    FillList();
}

void TAlgosDialog::HandleEditButton(TMessage&) {
    EditUserAlgo(this, ListBox->GetSelIndex());
    FillList();
}

void TAlgosDialog::HandleDeleteButton(TMessage&) {
    int selected = ListBox->GetSelIndex();
    if (selected < 0) return;
    // This also rewrites algo.def, so a deletion is stored at once, not when the dialog closes.
    RemoveAlgo(selected);
    FillList();
}
