// The algorithm editor dialog.
#include <tarvello/digcalc/algodialogs.h>

#include "algolist.h"
#include "resmodule.h"
#include "resource_ids.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/msgbox.h>

#include <string>

using namespace digcalc;

// The edits hold at most what a value of algo.def keeps (79 bytes); the
// weights edit holds what the weights value keeps (31 weights of any
// value), so that long weights are not cut when the dialog ends with OK.
TEditDialog::TEditDialog(TWindowsObject* parent, int resource_id, tagAlgoStr* algo)
    : TMyDialog(parent, resource_id, resource_module()),
      Algo(algo),
      NameEdit(new TEdit(this, IDC_ALGO_NAME, kValueSize, module_)),
      DescriptionEdit(new TEdit(this, IDC_ALGO_DESCRIPTION, kValueSize, module_)),
      ModulusEdit(new TEdit(this, IDC_ALGO_MODULUS, kValueSize, module_)),
      WeightsEdit(new TEdit(this, IDC_ALGO_WEIGHTS, kWeightsTextSize, module_)),
      ProductsRadio(new TRadioButton(this, IDC_ALGO_PRODUCTS, module_)),
      DigitsRadio(new TRadioButton(this, IDC_ALGO_DIGITS, module_)),
      ComplementCheck(new TCheckBox(this, IDC_ALGO_COMPLEMENT, module_)) {
    AnswerEnterIdle();
}

// The control objects are deleted with the dialog.
TEditDialog::~TEditDialog() = default;

void TEditDialog::SetupWindow() {
    TMyDialog::SetupWindow();
    NameEdit->SetText(Algo->Name ? Algo->Name : "");
    DescriptionEdit->SetText(Algo->Description ? Algo->Description : "");
    DescriptionEdit->SetSelection(0, 0);  // show a long description from its start
    ModulusEdit->SetText(Algo->Modulus != 0 ? std::to_string(Algo->Modulus).c_str() : "");
    WeightsEdit->SetText(format_weights(Algo->Weights, 32).c_str());
    ProductsRadio->SetCheck(Algo->SumOfProducts == 1 ? BF_CHECKED : BF_UNCHECKED);
    DigitsRadio->SetCheck(Algo->SumOfProducts == 1 ? BF_UNCHECKED : BF_CHECKED);
    ComplementCheck->SetCheck(Algo->Complemented == 1 ? BF_CHECKED : BF_UNCHECKED);
}

void TEditDialog::Ok(TMessage& msg) {
    char text[kValueSize] = {};
    NameEdit->GetText(text, sizeof text);
    if (text[0] == '\0') {
        SetFocus(GetItemHandle(IDC_ALGO_NAME));
        win::MessageBeep(win::MB_OK);
        return;
    }
    dup(Algo->Name, IDC_ALGO_NAME);
    dup(Algo->Description, IDC_ALGO_DESCRIPTION);
    ModulusEdit->GetText(text, sizeof text);
    Algo->Modulus = text_to_short(text);
    char weights[kWeightsTextSize] = {};
    WeightsEdit->GetText(weights, sizeof weights);
    parse_weights(weights, Algo->Weights);
    Algo->SumOfProducts = ProductsRadio->GetCheck() == BF_CHECKED ? 1 : 0;
    Algo->Complemented = ComplementCheck->GetCheck() == BF_CHECKED ? 1 : 0;
    TMyDialog::Ok(msg);
}

void TEditDialog::dup(char*& text, int id) {
    int length = GetWindowTextLength(GetItemHandle(id));
    if (length < 0) length = 0;
    char* copy = new char[static_cast<std::size_t>(length) + 1];
    int got = GetDlgItemText(HWindow, id, copy, length + 1);
    copy[got < 0 ? 0 : got] = '\0';
    delete[] text;
    text = copy;
}
