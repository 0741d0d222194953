// The variable list of one logged job (VARDLG), in the order of recording,
// by name or by type.
#include "varlist.h"

#include "library.h"
#include "tables.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/help.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace runlog {

namespace {

constexpr int kPieceLimit = 190;  // characters of each piece of a line
constexpr unsigned long kVarListHelp = 441;
constexpr unsigned IdsListTooLong = 1015;
constexpr unsigned IdsError = 1500;

enum : int {
    IdVarList = 101,
    IdOrderRecorded = 102,  // 102 to 104: the order codes 0 to 2
};

std::string Field(TZajem& z, const char* name, int decimals) {
    char buf[100] = "";
    if (z.Get_Rec_Field(name, sizeof buf, buf, decimals) != 0) buf[0] = 0;
    return buf;
}

// Cuts a text to at most limit characters, never inside a UTF-8 sequence.
void AppendPiece(std::string& line, const std::string& piece) {
    size_t chars = 0, end = 0;
    while (end < piece.size() && chars < kPieceLimit) {
        ++end;
        while (end < piece.size() && (static_cast<unsigned char>(piece[end]) & 0xC0) == 0x80) ++end;
        ++chars;
    }
    line.append(piece, 0, end);
}

class TVarListDialog : public TDialog {
public:
    TVarListDialog(TWindowsObject* parent, const char* name, TVarTable* vars, int* order, long id)
        : TDialog(parent, "VARDLG", OwnModule()), vars_(vars), order_(order), id_(id),
          list_(new TListBox(this, IdVarList)) {
        std::snprintf(name_, sizeof name_, "%s", name ? name : "");
        for (int i = 0; i < 3; ++i) buttons_[i] = new TRadioButton(this, IdOrderRecorded + i);
        for (int i = 0; i < 3; ++i) on_command(IdOrderRecorded + i, &TVarListDialog::OrderButton);
        on_notify(IdVarList, LBN_ERRSPACE, &TVarListDialog::ListErrSpace);
        on_command(IDHELP, &TVarListDialog::Help);
    }

    void SetupWindow() override {
        TDialog::SetupWindow();
        static constexpr int stops[5] = {60, 100, 227, 254, 276};
        list_->SetTabStops(5, stops);
        OpenVarTable(vars_, name_, *order_);
        const int order = *order_ == kVarOrderName ? 1 : *order_ == kVarOrderType ? 2 : 0;
        buttons_[order]->Check();
        Fill();
    }

private:
    void Fill() {
        list_->ClearList();
        if (FindFirstVariable(vars_, id_, *order_) == 101) return;
        ShowWaitCursor();
        char line[kPrintLineSize];
        for (;;) {
            char idText[100] = "";
            if (vars_->Get_Rec_Field(kId, sizeof idText, idText, 0) != 0) break;
            if (ReadNumber(*vars_, kId, -1) != id_) break;
            BuildVariableLine(*vars_, line, sizeof line);
            if (list_->AddString(line) < 0) {
                ShowArrowCursor();
                return;
            }
            if (vars_->Get_Next_Rec() != 0) break;
        }
        if (list_->GetCount() > 0) list_->SetSelIndex(0);
        ShowArrowCursor();
    }

    void OrderButton(TMessage& msg) {
        const int order = int(msg.WParam) - IdOrderRecorded;
        OpenVarTable(vars_, name_, order);
        *order_ = order;
        Fill();
    }
    void ListErrSpace(TMessage&) {
        char text[kTextSize], caption[kTextSize];
        win::MessageBox(HWindow, LoadText(IdsListTooLong, text), LoadText(IdsError, caption), win::MB_ICONSTOP);
    }
    void Help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kVarListHelp); }

    char name_[81];
    TVarTable* vars_;
    int* order_;
    long id_;
    TListBox* list_;
    TRadioButton* buttons_[3];
};

}  // namespace

void BuildVariableLine(TVarTable& vars, char* out, int size) {
    char text[kTextSize];
    std::string line;
    AppendPiece(line, Field(vars, kVarName, -1));
    line += '\t';
    AppendPiece(line, TypeText(int(ReadNumber(vars, kType, 0)), text));
    line += '\t';
    AppendPiece(line, Field(vars, kCurrValue, -1));
    line += '\t';
    AppendPiece(line, FlagText(int(ReadNumber(vars, kFlag, 0)), text));
    line += '\t';
    AppendPiece(line, Field(vars, kStep, 0));
    line += '\t';
    AppendPiece(line, Field(vars, kQuantity, 0));
    std::snprintf(out, size_t(size), "%s", line.c_str());
}

int RunVarListDialog(TWindowsObject* parent, const char* name, TVarTable* vars, int* order, long id) {
    return OwnModule()->ExecDialog(new TVarListDialog(parent, name, vars, order, id));
}

}  // namespace runlog
