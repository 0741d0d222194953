// The selection dialogs of the record source library. Their templates and
// strings come from _GetResModule(); TZajem::Select_Field, Select_Index
// and Select_Records run the first three, MYPXTBLOPEN the password prompt.
// Each dialog hands its result back through the caller's variables given
// to its constructor, which must outlive the dialog's run.
#pragma once

#include <string>
#include <vector>

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/owl/dialog.h>
#include <tarvello/recsrc/recsrc_export.h>

class TZajem;
namespace recsrc {
struct FieldItem;
struct IndexItem;
}  // namespace recsrc

// Field selection ("FIELDSDLG"): the displayable fields of table tableName
// of the given kind, "NAME<tab>TYPE"; OK gives the chosen name in result.
class RECSRC_EXPORT TFieldsDialog : public TDialog {
public:
    TFieldsDialog(TWindowsObject* parent, int kind, const char* tableName, std::string& result);
    ~TFieldsDialog() override;
    void SetupWindow() override;
    void Ok(TMessage& msg) override;

protected:
    void HandleList(TMessage& msg);
    // The name of the chosen field, "" when none is chosen.
    std::string ChosenName() const;

    int kind_;
    std::string table_;
    std::string* result_;
    std::vector<recsrc::FieldItem> fields_;  // what each line shows
    TListBox* list_;
};

// Index selection ("INDEXDLG"): the indexes of the table as lines
// "NAME<tab>DESCRIPTION<tab>NUMBER"; the line whose name is text on entry is
// preselected. OK gives the chosen name (NDX/NTX kinds: the table's
// directory and the file name), its index number and its no-index flag.
class RECSRC_EXPORT TIndexDialog : public TDialog {
public:
    TIndexDialog(TWindowsObject* parent, int kind, const char* tableName, int perField, std::string& text, int& indexId,
                 int& noIndexFile);
    ~TIndexDialog() override;
    void SetupWindow() override;
    void Ok(TMessage& msg) override;

protected:
    void HandleList(TMessage& msg);
    // Adds a line per item; the first whose name is the entry text is
    // preselected.
    void Show(std::vector<recsrc::IndexItem> items);

    int kind_;
    std::string table_;
    int perField_;
    std::string* text_;
    int* indexId_;
    int* noIndexFile_;
    std::vector<recsrc::IndexItem> items_;  // what each line shows
    int preselect_ = -1;
    TListBox* list_;
};

// Record selection (459): the records that the search finds (at most 100)
// with their key texts; the first two lines are headings that cannot be
// selected. OK with a selection gives the chosen record numbers (at most
// count on entry) in recNos and their number in count.
class RECSRC_EXPORT TRecordDialog : public TDialog {
public:
    TRecordDialog(TWindowsObject* parent, TZajem& z, const char* field, const char* value, int partial, long* recNos,
                  int& count);
    void SetupWindow() override;
    void Ok(TMessage& msg) override;

protected:
    void HandleList(TMessage& msg);
    void HandleAll(TMessage& msg);
    void HandleNone(TMessage& msg);

    TZajem* z_;
    std::string field_, value_;
    int partial_;
    long* recNos_;
    int* count_;
    std::vector<long> found_;
    TListBox* list_;
    TEdit* table_;
    TEdit* searched_;
};

// The table password prompt ("PASSDLG"): on OK the typed text (at most 14
// characters) is copied to buffer (20 bytes).
class RECSRC_EXPORT TPassDlg : public TDialog {
public:
    TPassDlg(TWindowsObject* parent, char* buffer, TModule* module);
    void Ok(TMessage& msg) override;

protected:
    char* buffer_;
    TEdit* edit_;
};
