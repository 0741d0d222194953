// Control objects: C++ objects for the controls of a dialog template.
//
// A control object is made in its dialog's constructor with the dialog as
// parent and the control's id in the template ("from resource"); when the
// dialog's window is made it is bound to that control (HWindow), and its
// operations act on it. Before that, after the dialog ended, or when the
// template has no control with that id (a warning on stderr), the object is
// unbound: operations do nothing and answer 0, "" or LB_ERR / CB_ERR.
// The dialog deletes its control objects when it is destroyed; deleting
// one earlier is fine. The module argument is accepted for the classic
// signatures; the template comes from the dialog's module.
//
// Texts are UTF-8. Text buffers are passed with their size in bytes: at
// most size-1 bytes and a terminating zero are written (never a split
// character); the result is the number of bytes written without the zero.
#pragma once

#include <tarvello/platform/owl/platform_owl_export.h>
#include <tarvello/platform/owl/window.h>

class QWidget;

class PLATFORM_OWL_EXPORT TControl : public TWindowsObject {
public:
    TControl(TWindowsObject* parent, int resource_id, TModule* module = nullptr);
    ~TControl() override;

    int GetId() const override { return id_; }

    // Binds to the control widget w of the dialog's window (nullptr
    // unbinds). False when w is not a control of this object's kind.
    bool Bind(QWidget* w);
    // Whether a widget can be bound to this kind of object.
    virtual bool Accepts(QWidget* w) const = 0;

protected:
    bool deleted_with_parent() const override { return true; }
    // Called after HWindow changed (bound or unbound).
    virtual void bound() {}
    // Sends WM_COMMAND (id, code) from this control to the parent.
    void NotifyParent(WORD code);

private:
    int id_;
};

class PLATFORM_OWL_EXPORT TButton : public TControl {
public:
    TButton(TWindowsObject* parent, int resource_id, TModule* module = nullptr);
    bool Accepts(QWidget* w) const override;
};

class TGroupBox;

// A check box; BF_UNCHECKED, BF_CHECKED, BF_GRAYED (three-state boxes).
// Setting the state through the object sends no notification and does not
// change other buttons.
class PLATFORM_OWL_EXPORT TCheckBox : public TButton {
public:
    TCheckBox(TWindowsObject* parent, int resource_id, TModule* module = nullptr);
    TCheckBox(TWindowsObject* parent, int resource_id, TGroupBox* group, TModule* module = nullptr);
    bool Accepts(QWidget* w) const override;

    TGroupBox* Group = nullptr;

    void Check() { SetCheck(BF_CHECKED); }
    void Uncheck() { SetCheck(BF_UNCHECKED); }
    void Toggle();
    WORD GetCheck() const;
    void SetCheck(WORD state);
};

class PLATFORM_OWL_EXPORT TRadioButton : public TCheckBox {
public:
    TRadioButton(TWindowsObject* parent, int resource_id, TModule* module = nullptr);
    TRadioButton(TWindowsObject* parent, int resource_id, TGroupBox* group, TModule* module = nullptr);
    bool Accepts(QWidget* w) const override;
};

// A group box or a "BorShade" frame or line.
class PLATFORM_OWL_EXPORT TGroupBox : public TControl {
public:
    TGroupBox(TWindowsObject* parent, int resource_id, TModule* module = nullptr);
    bool Accepts(QWidget* w) const override;
};

// A static text; text_len (with the terminating zero) is kept for callers
// that size buffers with it.
class PLATFORM_OWL_EXPORT TStatic : public TControl {
public:
    TStatic(TWindowsObject* parent, int resource_id, WORD text_len = 0, TModule* module = nullptr);
    bool Accepts(QWidget* w) const override;

    WORD TextLen;

    int GetText(char* buf, int size) const;
    void SetText(const char* text);  // nullptr counts as ""
    void Clear() { SetText(""); }
    int GetTextLen() const;  // bytes, without the zero
};

// An edit control. text_len > 0 limits typing to text_len-1 bytes (so a
// buffer of text_len bytes holds the text; typing beyond is refused); 0
// sets no limit. With ES_UPPERCASE (ES_LOWERCASE) everything typed or set
// becomes upper (lower) case; with ES_PASSWORD the characters are hidden.
// Multi-line edits (ES_MULTILINE) give and take line breaks as "\r\n";
// the limit and the case styles apply to single-line edits.
class PLATFORM_OWL_EXPORT TEdit : public TStatic {
public:
    TEdit(TWindowsObject* parent, int resource_id, WORD text_len = 0, TModule* module = nullptr);
    bool Accepts(QWidget* w) const override;

    // A new limit in bytes (0: none).
    void LimitText(int max_bytes);
    void Insert(const char* text);          // replaces the selection
    void SetSelection(int start, int end);  // character positions; end -1: to the end
    void GetSelection(int& start, int& end) const;
    bool IsModified() const;  // typed into since SetText / ClearModify
    void ClearModify();
    void SetReadOnly(bool read_only);

protected:
    void bound() override;
};

class ListAccess;

// A list box: lines of text, each with a data value. With LBS_SORT,
// AddString inserts in order ignoring case; InsertString never sorts.
// With LBS_MULTIPLESEL each click toggles a line; with LBS_EXTENDEDSEL
// shift and control clicks extend; otherwise one line at most is selected.
// A list holds at most list_capacity() lines (testing.h); a line beyond
// that is refused with LB_ERRSPACE and the parent gets LBN_ERRSPACE.
// Indexes start at 0; index -1 in SetSelIndex clears the selection.
class PLATFORM_OWL_EXPORT TListBox : public TControl {
public:
    TListBox(TWindowsObject* parent, int resource_id, TModule* module = nullptr);
    ~TListBox() override;
    bool Accepts(QWidget* w) const override;

    int AddString(const char* text);                // its index, LB_ERR, LB_ERRSPACE
    int InsertString(const char* text, int index);  // index -1 appends
    int DeleteString(int index);                    // lines left, or LB_ERR
    void ClearList();
    int GetCount() const;  // 0 when unbound
    // The first line after start_index (-1: from the top), wrapping around,
    // that begins with prefix / equals text, ignoring case; LB_ERR if none.
    int FindString(const char* prefix, int start_index) const;
    int FindExactString(const char* text, int start_index) const;
    int GetString(char* buf, int index, int size) const;  // LB_ERR for a bad index
    int GetStringLen(int index) const;                    // bytes, or LB_ERR

    // Single selection: the selected line or -1. Multiple selection: the
    // line with the caret or -1.
    int GetSelIndex() const;
    // Selects index (scrolled into view), or clears with -1; LB_ERR (and
    // nothing selected) for an index out of range.
    int SetSelIndex(int index);
    int GetSelString(char* buf, int size) const;  // LB_ERR without a selection
    // Selects the first line after start_index that begins with prefix.
    int SetSelString(const char* prefix, int start_index);
    int GetSelCount() const;  // 0 or 1 for single selection
    // Up to max_count selected indexes in list order; the number given.
    int GetSelIndexes(int* indexes, int max_count) const;
    // Multiple selection: selects (should_set) or clears the given lines;
    // count -1 means every line. The number changed, LB_ERR for a single
    // selection list.
    int SetSelIndexes(const int* indexes, int count, bool should_set);
    bool GetSel(int index) const;

    // Tab stops for tab-separated columns, in dialog units (count 0: every
    // 32 units). False when unbound.
    bool SetTabStops(int count, const int* stops);
    // The width in pixels the lines may scroll to horizontally.
    void SetHorizontalExtent(int pixels);
    int SetItemData(int index, LPARAM data);  // LB_ERR for a bad index
    LPARAM GetItemData(int index) const;      // LB_ERR for a bad index

protected:
    ListAccess* list() const { return access_.get(); }
    void bound() override;
    WORD errspace_code() const;

private:
    int insert_at(const char* text, int index);
    std::unique_ptr<ListAccess> access_;
};

// A combo box: the list operations of TListBox on its list, and the text
// of its edit part (CBS_DROPDOWN, CBS_SIMPLE) or of its selected line
// (CBS_DROPDOWNLIST). SetText on a drop-down list selects the first line
// that begins with the text, ignoring case, and shows nothing when none
// does. text_len limits the edit part as in TEdit.
class PLATFORM_OWL_EXPORT TComboBox : public TListBox {
public:
    TComboBox(TWindowsObject* parent, int resource_id, WORD text_len = 0, TModule* module = nullptr);
    ~TComboBox() override;
    bool Accepts(QWidget* w) const override;

    WORD TextLen;

    int GetText(char* buf, int size) const;
    void SetText(const char* text);
    int GetTextLen() const;
    void Clear() { SetText(""); }
    void ShowList();
    void HideList();

protected:
    void bound() override;
};
