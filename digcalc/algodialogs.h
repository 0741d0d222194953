// The dialogs of the check-digit library: the algorithm list (resource 446)
// and the algorithm editor (resource 445). Both run modally through the
// library's resource module (its own, or RESPACK's when _InitDigCalcModule
// was given a zero own-resources flag); _ManipulateUserAlgos and
// _DefineUserAlgo are the usual way to open them.
#pragma once

#ifndef __cplusplus
#error "algodialogs.h is C++ only"
#endif

#include <tarvello/digcalc/digcalc.h>
#include <tarvello/digcalc/mydialog.h>

class TListBox;
class TEdit;
class TRadioButton;
class TCheckBox;

// The algorithm list: the names in list order; New inserts before the
// selected algorithm, Edit and a double click edit it, Delete removes it at
// once; every change rewrites algo.def. OK stores the selected index (-1
// when none) in the caller's int; Cancel leaves it unchanged.
class DIGCALC_EXPORT TAlgosDialog : public TMyDialog {
public:
    TAlgosDialog(TWindowsObject* parent, int resource_id, int& result);
    ~TAlgosDialog() override;

    void SetupWindow() override;
    bool CanClose() override;
    virtual void HandleListBox(TMessage& msg);
    virtual void HandleNewButton(TMessage& msg);
    virtual void HandleEditButton(TMessage& msg);
    virtual void HandleDeleteButton(TMessage& msg);

protected:
    TListBox* ListBox;
    int* Result;

private:
    void FillList();
};

// The algorithm editor on one algorithm, which it changes in place only
// when it ends with OK (an empty name is refused with a beep).
class DIGCALC_EXPORT TEditDialog : public TMyDialog {
public:
    TEditDialog(TWindowsObject* parent, int resource_id, tagAlgoStr* algo);
    ~TEditDialog() override;

    void SetupWindow() override;
    void Ok(TMessage& msg) override;
    // Replaces the heap text text with a copy of the text of control id.
    void dup(char*& text, int id);

protected:
    tagAlgoStr* Algo;
    TEdit* NameEdit;
    TEdit* DescriptionEdit;
    TEdit* ModulusEdit;
    TEdit* WeightsEdit;
    TRadioButton* ProductsRadio;
    TRadioButton* DigitsRadio;
    TCheckBox* ComplementCheck;
};
