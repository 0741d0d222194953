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
#include <tarvello/platform/win/windir.h>
#include <tarvello/runlog/browser.h>
#include <tarvello/runlog/runlog.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace runlog {

namespace {

// Shows one job's variables as tab-separated rows in a modal dialog and lets the user switch their
// order. Setting up the window opens the caller's table in the current order and fills the list;
// an order button reopens the table and fills it again. Filling searches for the job's Id, then
// walks forward until the Id changes, with build_variable_line making each row. The table object
// and the order code belong to the caller, so the order last chosen outlives the dialog.
constexpr int kPieceLimit = 190;  // characters of each piece of a line
constexpr unsigned long kVarListHelp = 441;
constexpr unsigned kIdsListTooLong = 1015;

enum : int {
    kIdVarList = 101,
    kIdOrderRecorded = 102,  // 102 to 104: the order codes 0 to 2
};

std::string field(TZajem& z, const char* name, int decimals) {
    char buf[100] = "";
    if (z.Get_Rec_Field(name, sizeof buf, buf, decimals) != 0) buf[0] = 0;
    return buf;
}

// Cuts a text to at most limit characters, never inside a UTF-8 sequence.
void append_piece(std::string& line, const std::string& piece) {
    line.append(piece, 0, win::utf8_cut_chars(piece, kPieceLimit));
}

class TVarListDialog : public TDialog {
public:
    TVarListDialog(TWindowsObject* parent, const char* name, TVarTable* vars, int* order, long id)
        : TDialog(parent, "VARDLG", language_module()),
          vars_(vars),
          order_(order),
          id_(id),
          list_(new TListBox(this, kIdVarList)) {
        std::snprintf(name_, sizeof name_, "%s", name ? name : "");
        for (int i = 0; i < 3; ++i)
            buttons_[i] = new TRadioButton(this, kIdOrderRecorded + i);
        for (int i = 0; i < 3; ++i)
            on_command(kIdOrderRecorded + i, &TVarListDialog::order_button);
        on_notify(kIdVarList, LBN_ERRSPACE, &TVarListDialog::list_err_space);
        on_command(IDHELP, &TVarListDialog::help);
    }

    void SetupWindow() override {
        TDialog::SetupWindow();
        static constexpr int kStops[5] = {60, 100, 227, 254, 276};
        list_->SetTabStops(5, kStops);
        OpenVarTable(vars_, name_, *order_);
        const int order = *order_ == kVarOrderName ? 1 : *order_ == kVarOrderType ? 2 : 0;
        buttons_[order]->Check();
        fill();
    }

private:
    void fill() {
        list_->ClearList();
        // Only 101 stops here. A nearest match (89) goes on and is settled by the Id test below:
        // for Id 7 without variables the search may land on Id 8, and the list stays empty.
        if (FindFirstVariable(vars_, id_, *order_) == 101) return;
        ShowWaitCursor();
        char line[kPrintLineSize];
        for (;;) {
            char id_text[100] = "";
            // The text itself is not used. The read only proves that the field is readable, since
            // the -1 that read_number falls back to would pass for a match if id_ were -1.
            if (vars_->Get_Rec_Field(kId, sizeof id_text, id_text, 0) != 0) break;
            // Id leads the key and both composite indexes, so a job's variables are adjacent and
            // the first other Id ends them.
            if (read_number(*vars_, kId, -1) != id_) break;
            build_variable_line(*vars_, line, sizeof line);
            // A negative index means the row was not added. The rows so far stay in the list, and
            // list_err_space tells the user when space ran out.
            if (list_->AddString(line) < 0) {
                ShowArrowCursor();
                return;
            }
            if (vars_->Get_Next_Rec() != 0) break;
        }
        if (list_->GetCount() > 0) list_->SetSelIndex(0);
        ShowArrowCursor();
    }

    void order_button(TMessage& msg) {
        // The button ids follow the order codes: 103 - 102 = 1, by name.
        const int order = int(msg.WParam) - kIdOrderRecorded;
        OpenVarTable(vars_, name_, order);
        *order_ = order;
        // fill searches by *order_, so the new code has to be stored before this call.
        fill();
    }
    void list_err_space(TMessage&) {
        char text[kTextSize], caption[kTextSize];
        win::MessageBox(HWindow, load_text(kIdsListTooLong, text), load_text(kTextError, caption), win::MB_ICONSTOP);
    }
    void help(TMessage&) { win::WinHelp(HWindow, "KORVANE.HLP", win::HELP_CONTEXT, kVarListHelp); }

    char name_[81];
    TVarTable* vars_;
    int* order_;
    long id_;
    TListBox* list_;
    TRadioButton* buttons_[3];
};

}  // namespace

void build_variable_line(TVarTable& vars, char* out, int size) {
    char text[kTextSize];
    std::string line;
    // Six pieces joined by five tabs, to match the five tab stops set in SetupWindow.
    append_piece(line, field(vars, kVarName, -1));
    line += '\t';
    append_piece(line, TypeText(int(read_number(vars, kType, 0)), text));
    line += '\t';
    append_piece(line, field(vars, kCurrValue, -1));
    line += '\t';
    append_piece(line, FlagText(int(read_number(vars, kFlag, 0)), text));
    line += '\t';
    append_piece(line, field(vars, kStep, 0));
    line += '\t';
    append_piece(line, field(vars, kQuantity, 0));
    std::snprintf(out, size_t(size), "%s", line.c_str());
}

int run_var_list_dialog(TWindowsObject* parent, const char* name, TVarTable* vars, int* order, long id) {
    return own_module()->ExecDialog(new TVarListDialog(parent, name, vars, order, id));
}

}  // namespace runlog
