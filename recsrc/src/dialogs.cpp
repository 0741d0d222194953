// The selection dialogs and the Select_ operations of TZajem that run them.
#include <tarvello/recsrc/dialogs.h>

#include "dialogs.h"
#include "library.h"
#include "resource_ids.h"
#include "selection_lists.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/recsrc/zajem.h>

#include <algorithm>
#include <cstring>

using namespace recsrc;

namespace {

constexpr int kMaxRecords = 100;
constexpr int kKeyLength = 30;             // characters of a key text
constexpr int kKeyBytes = 3 * kKeyLength;  // their UTF-8 (at most 3 bytes each)

// The number of characters of a UTF-8 text.
std::size_t characters(std::string_view text) {
    std::size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes C3 A9
    // add one.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Cuts a UTF-8 text after its first count characters.
void cut_to_characters(std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a byte that starts a character reaches seen++, so the cut falls in front of a whole
        // character. With count 2 the third starting byte finds seen at 2 and the text ends just
        // before it; a text of count characters or fewer is left alone.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            text.resize(i);
            return;
        }
    }
}

TWindowsObject* main_window() {
    return GetApplicationObject()->MainWindow;
}

std::string loaded_text(unsigned id) {
    char text[256];
    load_text(id, text, sizeof text);
    return text;
}

// Opens the private table of a dialog as the field and index selections do.
bool open_private(TZajem& z, const std::string& table) {
    char none[1] = {};
    return z.Open_File(table.c_str(), none, 1, 0, nullptr, 1) == 0;
}

}  // namespace

// ---- field selection -------------------------------------------------------

TFieldsDialog::TFieldsDialog(TWindowsObject* parent, int kind, const char* tableName, std::string& result)
    : TDialog(parent, "FIELDSDLG", resource_module()),
      kind_(kind),
      table_(tableName ? tableName : ""),
      result_(&result),
      list_(new TListBox(this, IDC_LIST)) {
    on_command(IDC_LIST, [this](TMessage& msg) { HandleList(msg); });
}

TFieldsDialog::~TFieldsDialog() = default;

void TFieldsDialog::SetupWindow() {
    TDialog::SetupWindow();
    const int stop = 120;
    list_->SetTabStops(1, &stop);
    TZajem z(kind_, main_window());
    if (open_private(z, table_)) {
        for (FieldItem& field : displayable_fields(z)) {
            // A field is kept only after its line was accepted, so the line number in the list is
            // also the index into fields_. ChosenName depends on that match.
            if (list_->AddString((field.name + "\t" + field.type).c_str()) < 0) break;
            fields_.push_back(std::move(field));
        }
        if (list_->GetCount() > 0) list_->SetSelIndex(0);
    }
    // The close runs whether or not the open succeeded, and the dialog goes on with the names held
    // in fields_.
    z.Close_File(0);
    // OK is enabled only while a line is selected; HandleList repeats this test when the selection
    // changes.
    EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
}

// Without a selection, or with one beyond fields_, the name is empty.
std::string TFieldsDialog::ChosenName() const {
    int chosen = list_->GetSelIndex();
    return chosen < 0 || chosen >= static_cast<int>(fields_.size()) ? std::string()
                                                                    : fields_[static_cast<std::size_t>(chosen)].name;
}

void TFieldsDialog::HandleList(TMessage& msg) {
    if (msg.LP.Hi == LBN_SELCHANGE || msg.LP.Hi == LBN_SELCANCEL)
        EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
    // A double click counts as OK, but only on a selected line, because calling Ok directly
    // bypasses the disabled button.
    if (msg.LP.Hi == LBN_DBLCLK && list_->GetSelIndex() >= 0) Ok(msg);
}

void TFieldsDialog::Ok(TMessage& msg) {
    *result_ = ChosenName();
    TDialog::Ok(msg);
}

int TZajem::Select_Field(const char* tableName, int size, char* out) {
    if (Kind != KindParadox && !is_dbf(Kind)) return ErrKindUnsupported;
    std::string chosen;
    // The dialog writes through a reference to chosen, which therefore has to outlive it.
    // Cancelling leaves chosen empty, and the caller then gets an empty string with result 0 if
    // its buffer has room.
    resource_module()->ExecDialog(new TFieldsDialog(Parent, Kind, tableName, chosen));
    // One byte is needed for the terminator: a name of 10 bytes requires size 11.
    if (!out || static_cast<int>(chosen.size()) >= size) return engine::kErrBufferTooSmall;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return 0;
}

// ---- index selection -------------------------------------------------------

TIndexDialog::TIndexDialog(TWindowsObject* parent, int kind, const char* tableName, int perField, std::string& text,
                           int& indexId, int& noIndexFile)
    : TDialog(parent, "INDEXDLG", resource_module()),
      kind_(kind),
      table_(tableName ? tableName : ""),
      perField_(perField),
      text_(&text),
      indexId_(&indexId),
      noIndexFile_(&noIndexFile),
      list_(new TListBox(this, IDC_LIST)) {
    on_command(IDC_LIST, [this](TMessage& msg) { HandleList(msg); });
}

TIndexDialog::~TIndexDialog() = default;

// Fills the list and notes which line matches the index text passed in by the caller. SetupWindow
// applies that choice afterwards, and may only clear text_ once this has run.
void TIndexDialog::Show(std::vector<IndexItem> items) {
    const bool files = kind_ == KindDbfNdx || kind_ == KindDbfNtx;
    for (IndexItem& item : items) {
        // Engine tables show the description and the number in columns.
        std::string line =
            kind_ == KindParadox ? item.name + "\t" + item.description + "\t" + std::to_string(item.id) : item.name;
        if (list_->AddString(line.c_str()) < 0) break;
        if (preselect_ < 0 && !text_->empty()) {
            // For NDX and NTX files the incoming text may be a whole path, so it is enough that it
            // contains the item's name: "DATA/CUST.NDX" matches an item "CUST.NDX". Other kinds
            // need the exact name.
            bool match = files ? text_->find(item.name) != std::string::npos : item.name == *text_;
            // The line just added is the last one, hence the count less one. The test of
            // preselect_ above lets the first match win.
            if (match) preselect_ = list_->GetCount() - 1;
        }
        // The move comes last because the line and the match both read item. Lines and items_ keep
        // the same numbering, as Ok expects.
        items_.push_back(std::move(item));
    }
}

void TIndexDialog::SetupWindow() {
    TDialog::SetupWindow();
    const int stops[] = {120, 300};
    list_->SetTabStops(2, stops);
    TZajem z(kind_, main_window());
    if (open_private(z, table_))
        Show(list_indexes(
            z, table_, perField_ != 0,
            {loaded_text(IDS_PRIMARY_INDEX), loaded_text(IDS_CASE_INSENSITIVE), loaded_text(IDS_INDEXED)}));
    z.Close_File(0);
    // Without a match the third line is the default, if there is one. With two lines or fewer
    // nothing is selected and OK starts disabled.
    if (preselect_ < 0 && list_->GetCount() > 2) preselect_ = 2;
    if (preselect_ >= 0) list_->SetSelIndex(preselect_);
    // From here text_ carries the result instead of the request, so it stays empty unless Ok fills
    // it.
    text_->clear();
    EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
}

void TIndexDialog::HandleList(TMessage& msg) {
    if (msg.LP.Hi == LBN_SELCHANGE || msg.LP.Hi == LBN_SELCANCEL)
        EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
    if (msg.LP.Hi == LBN_DBLCLK && list_->GetSelIndex() >= 0) Ok(msg);
}

void TIndexDialog::Ok(TMessage& msg) {
    int chosen = list_->GetSelIndex();
    if (chosen >= 0 && chosen < static_cast<int>(items_.size())) {
        const IndexItem& item = items_[static_cast<std::size_t>(chosen)];
        // Index files are identified by path and leave indexId_ as it was; other kinds return the
        // name together with the number.
        if (kind_ == KindDbfNdx || kind_ == KindDbfNtx) {
            *text_ = item.path;
        } else {
            *text_ = item.name;
            *indexId_ = item.id;
        }
        *noIndexFile_ = item.noIndexFile;
    }
    TDialog::Ok(msg);
}

// text is both input and output: on entry it names the index to preselect, on return it holds the
// chosen one. It must therefore be null or terminated when the call is made.
int TZajem::Select_Index(const char* tableName, int size, char* text, int& indexId, int perField, int* noIndexFile) {
    if (Kind != KindParadox && !is_dbf(Kind)) return ErrKindUnsupported;
    std::string chosen = text ? std::string(text).substr(0, 80) : std::string();
    int flag = 0;
    int id = indexId;
    // The dialog works on the local copies chosen, id and flag. Any result but IDOK resets them,
    // so the caller gets its own indexId back with an empty text.
    if (resource_module()->ExecDialog(new TIndexDialog(Parent, Kind, tableName, perField, chosen, id, flag)) != IDOK) {
        chosen.clear();
        flag = 0;
        id = indexId;
    }
    // The flag and the number are stored before the size check, so they are set even when the text
    // does not fit and the call returns an error.
    if (noIndexFile) *noIndexFile = flag;
    indexId = id;
    if (!text || static_cast<int>(chosen.size()) >= size) return engine::kErrBufferTooSmall;
    std::memcpy(text, chosen.c_str(), chosen.size() + 1);
    return 0;
}

// ---- record selection ------------------------------------------------------

TRecordDialog::TRecordDialog(TWindowsObject* parent, TZajem& z, const char* field, const char* value, int partial,
                             long* recNos, int& count)
    : TDialog(parent, IDD_RECORDS, resource_module()),
      z_(&z),
      field_(field ? field : ""),
      value_(value ? value : ""),
      partial_(partial),
      recNos_(recNos),
      count_(&count),
      list_(new TListBox(this, IDC_LIST)),
      table_(new TEdit(this, IDC_TABLE_NAME)),
      searched_(new TEdit(this, IDC_SEARCHED_VALUE)) {
    on_command(IDC_LIST, [this](TMessage& msg) { HandleList(msg); });
    on_command(IDC_ALL, [this](TMessage& msg) { HandleAll(msg); });
    on_command(IDC_NONE, [this](TMessage& msg) { HandleNone(msg); });
}

void TRecordDialog::SetupWindow() {
    TDialog::SetupWindow();
    std::vector<long> numbers(kMaxRecords);
    // Each key buffer has 91 bytes: the 90 offered to the search and one more that stays zero as
    // terminator.
    std::vector<std::string> key_texts(kMaxRecords, std::string(kKeyBytes + 1, '\0'));
    std::vector<char*> keys;
    // The pointers lead into the strings of key_texts, so neither the vector nor its strings may
    // be resized before the search has returned.
    for (std::string& k : key_texts)
        keys.push_back(k.data());
    // The search gets a writable, terminated copy of the value, leaving value_ intact for the edit
    // field below.
    std::vector<char> value(value_.begin(), value_.end());
    value.push_back(0);
    // The search runs on the caller's own z_, not on a private table as in the field and index
    // dialogs.
    int n = partial_ ? z_->ExtSearch_Rec_Part(field_.c_str(), value.data(), numbers.data(), kMaxRecords, keys.data(),
                                              kKeyBytes, 0)
                     : z_->ExtSearch_Rec(field_.c_str(), value.data(), numbers.data(), kMaxRecords, keys.data(),
                                         kKeyBytes, 0);
    // A result of 101 stands for more hits than the arrays hold. After the warning the list goes
    // on with the 100 that were stored.
    if (n == kMaxRecords + 1) {
        win::MessageBox(HWindow, loaded_text(IDS_TOO_MANY_RECORDS).c_str(), loaded_text(IDS_WARNING).c_str(),
                        win::MB_OK | win::MB_ICONEXCLAMATION, GetModule() ? GetModule()->Resources() : nullptr);
        n = kMaxRecords;
    }
    // A negative result, or one above the limit, is treated as no hits, so the loops below stay
    // inside numbers and key_texts.
    if (n < 0 || n > kMaxRecords) n = 0;
    for (std::string& k : key_texts) {
        // The buffers still have their full 91 bytes; cutting at the first zero gives the real
        // text, which is then limited to 30 characters instead of bytes.
        k.resize(std::strlen(k.c_str()));
        cut_to_characters(k, kKeyLength);
    }

    // Column widths: the key column, then each displayable field; 5 dialog
    // units per character.
    const std::string heading = loaded_text(IDS_KEY_VALUE);
    // The key column is as wide as its heading or its longest key, whichever is longer, measured
    // in characters because a byte count would be too large for accented text.
    std::size_t key_width = characters(heading);
    for (int i = 0; i < n; ++i)
        key_width = std::max(key_width, characters(key_texts[static_cast<std::size_t>(i)]));
    int widths[50];
    int columns = z_->Get_Field_Lens(widths, 50);
    if (columns < 0 || columns > 50) columns = 0;
    std::vector<int> stops;
    int stop = 5 * static_cast<int>(key_width);
    stops.push_back(stop);
    // Each stop is where the next column begins, so the last field's width adds no stop and only
    // counts towards the scroll width. A key width of 10 with fields of 8 and 12 gives stops at 50
    // and 90 and an extent of 150.
    for (int c = 0; c + 1 < columns; ++c)
        stops.push_back(stop += 5 * widths[c]);
    list_->SetTabStops(static_cast<int>(stops.size()), stops.data());
    if (columns > 0) stop += 5 * widths[columns - 1];
    list_->SetHorizontalExtent(DialogUnitsToPixelsX(stop));

    table_->SetText(z_->Name ? z_->Name : "");
    searched_->SetText(value_.c_str());

    std::vector<char> line(65536);
    z_->Get_Field_Data(line.data(), static_cast<int>(line.size()), 1);
    list_->AddString((heading + "\t" + line.data()).c_str());
    list_->AddString(std::string(499, '-').c_str());
    for (int i = 0; i < n; ++i) {
        const long record = numbers[static_cast<std::size_t>(i)];
        // If a record cannot be read the dialog closes as cancelled, and Select_Records returns 0
        // without changing the caller's count.
        if (z_->Get_N_Rec(record) != 0 || z_->Get_Field_Data(line.data(), static_cast<int>(line.size()), 0) != 0) {
            ShutDownWindow(IDCANCEL);
            return;
        }
        if (list_->AddString((key_texts[static_cast<std::size_t>(i)] + "\t" + line.data()).c_str()) < 0) break;
        // Numbers are added only for lines the list accepted, which keeps found_ in step with the
        // lines.
        found_.push_back(record);
    }
}

void TRecordDialog::HandleList(TMessage& msg) {
    if (msg.LP.Hi == LBN_SELCHANGE) {
        // The list allows several selections and would also mark the two heading lines, so they
        // are deselected again at once.
        const int headings[] = {0, 1};
        if (list_->GetSel(0) || list_->GetSel(1)) list_->SetSelIndexes(headings, 2, false);
    }
    if (msg.LP.Hi == LBN_DBLCLK) Ok(msg);
}

void TRecordDialog::HandleAll(TMessage&) {
    list_->SetSelIndexes(nullptr, -1, true);
    // Selecting everything includes the headings, so they are taken out afterwards; the other
    // order would leave them selected.
    const int headings[] = {0, 1};
    list_->SetSelIndexes(headings, 2, false);
}

void TRecordDialog::HandleNone(TMessage&) {
    list_->SetSelIndexes(nullptr, -1, false);
}

void TRecordDialog::Ok(TMessage& msg) {
    // The extra element keeps the buffer from being empty when the list has no lines.
    std::vector<int> selected(static_cast<std::size_t>(list_->GetCount()) + 1);
    int n = list_->GetSelIndexes(selected.data(), static_cast<int>(selected.size()));
    std::vector<long> chosen;
    for (int i = 0; i < n; ++i) {
        int line = selected[static_cast<std::size_t>(i)];
        if (line >= 2 && line - 2 < static_cast<int>(found_.size()))
            chosen.push_back(found_[static_cast<std::size_t>(line - 2)]);
    }
    if (chosen.empty()) return;  // nothing chosen: the dialog stays open
    // On entry *count_ is the room in recNos_. With 12 lines chosen and room for 10, the first 10
    // are stored and the count becomes 10.
    int count = std::min({static_cast<int>(chosen.size()), kMaxRecords, *count_});
    for (int i = 0; i < count; ++i)
        recNos_[i] = chosen[static_cast<std::size_t>(i)];
    *count_ = count;
    TDialog::Ok(msg);
}

// Returns 1 with the chosen record numbers, otherwise 0. count gives the capacity of recNos on
// entry and the number stored on return.
int TZajem::Select_Records(const char* field, const char* value, int partial, long* recNos, int& count) {
    if (!recNos) return 0;
    // The dialog changes this copy, so the caller's count keeps its value when the dialog is
    // cancelled.
    int chosen = count;
    int result = resource_module()->ExecDialog(new TRecordDialog(Parent, *this, field, value, partial, recNos, chosen));
    if (result != IDOK) return 0;
    count = chosen;
    return 1;
}

// ---- password prompt -------------------------------------------------------

TPassDlg::TPassDlg(TWindowsObject* parent, char* buffer, TModule* module)
    : TDialog(parent, "PASSDLG", module), buffer_(buffer), edit_(new TEdit(this, IDC_PASSWORD, 15)) {}

void TPassDlg::Ok(TMessage& msg) {
    char typed[20] = {};
    edit_->GetText(typed, 15);
    // All 20 bytes are copied, not just the text, so the buffer must be that large; the zero
    // initialisation of typed gives the unused bytes a defined value.
    if (buffer_) std::memcpy(buffer_, typed, sizeof typed);
    TDialog::Ok(msg);
}

namespace recsrc {

// When the prompt is cancelled the buffer is not written, so its content counts only after a true
// result.
bool ask_password(char* buffer) {
    TModule* module = resource_module();
    return module->ExecDialog(new TPassDlg(main_window(), buffer, module)) == IDOK;
}

}  // namespace recsrc
