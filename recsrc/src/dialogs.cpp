// The selection dialogs and the Select_ operations of TZajem that run them.
#include <tarvello/recsrc/dialogs.h>

#include "dialogs.h"
#include "library.h"

#include <tarvello/platform/engine/engine.h>
#include <tarvello/platform/owl/module.h>
#include <tarvello/platform/owl/winapi.h>
#include <tarvello/platform/win/msgbox.h>
#include <tarvello/platform/win/windir.h>
#include <tarvello/recsrc/zajem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace recsrc;

namespace {

constexpr int kListId = 200;
constexpr int kMaxRecords = 100;
constexpr int kKeyLength = 30;              // characters of a key text
constexpr int kKeyBytes = 3 * kKeyLength;    // their UTF-8 (at most 3 bytes each)

// The number of characters of a UTF-8 text.
std::size_t Characters(std::string_view text)
{
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Cuts a UTF-8 text after its first count characters.
void CutToCharacters(std::string& text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
            text.resize(i);
            return;
        }
    }
}

TWindowsObject* MainWindow() { return GetApplicationObject()->MainWindow; }

std::string LoadedText(unsigned id)
{
    char text[256];
    LoadText(id, text, sizeof text);
    return text;
}

std::string UpToTab(const std::string& line) { return line.substr(0, line.find('\t')); }

// The number after the second tab of a line, 0 when there is none.
int NumberAfterSecondTab(const std::string& line)
{
    std::size_t first = line.find('\t');
    if (first == std::string::npos) return 0;
    std::size_t second = line.find('\t', first + 1);
    if (second == std::string::npos) return 0;
    return std::atoi(line.c_str() + second + 1);
}

std::string LineOf(const TListBox& list, int index)
{
    int length = list.GetStringLen(index);
    if (length < 0) return {};
    std::vector<char> buf(static_cast<std::size_t>(length) + 1);
    list.GetString(buf.data(), index, length + 1);
    return buf.data();
}

// Opens the private table of a dialog as the field and index selections do.
bool OpenPrivate(TZajem& z, const std::string& table)
{
    char none[1] = {};
    return z.Open_File(table.c_str(), none, 1, 0, nullptr, 1) == 0;
}

// The directory part of a path ("" when it has none) and the last component.
std::string DirectoryOf(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path cut at the first '.' of its last component.
std::string WithoutExtension(const std::string& path)
{
    std::size_t start = path.rfind('/');
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t dot = path.find('.', start);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

// Names of the files of dir (directories are no index files), sorted, for
// which match says yes.
template <class Match>
std::vector<std::string> Entries(const std::string& dir, Match match)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        std::string name = e.path().filename().string();
        if (!e.is_directory(ec) && match(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool EndsWithIgnoringCase(const std::string& name, const std::string& suffix)
{
    return name.size() >= suffix.size() &&
           win::equal_ignoring_case(std::string_view(name).substr(name.size() - suffix.size()), suffix);
}

bool StartsWithIgnoringCase(const std::string& name, const std::string& prefix)
{
    return name.size() >= prefix.size() && win::equal_ignoring_case(std::string_view(name).substr(0, prefix.size()), prefix);
}

// The field names of a key joined by "+".
std::string JoinedFieldNames(TZajem& z, const engine::FieldHandle* fields, int count)
{
    std::string joined;
    for (int i = 0; i < count; ++i) {
        char name[engine::kNameBufferSize] = {};
        z.FieldName(fields[i], sizeof name, name);
        if (i) joined += '+';
        joined += name;
    }
    return joined;
}

}  // namespace

// ---- field selection -------------------------------------------------------

TFieldsDialog::TFieldsDialog(TWindowsObject* parent, int kind, const char* tableName, std::string& result)
    : TDialog(parent, "FIELDSDLG", ResourceModule()), kind_(kind), table_(tableName ? tableName : ""),
      result_(&result), list_(new TListBox(this, kListId))
{
    on_command(kListId, [this](TMessage& msg) { HandleList(msg); });
}

void TFieldsDialog::SetupWindow()
{
    TDialog::SetupWindow();
    const int stop = 120;
    list_->SetTabStops(1, &stop);
    TZajem z(kind_, MainWindow());
    if (OpenPrivate(z, table_)) {
        const char* shown = kind_ == KindParadox ? "DS$NA" : "DNC";
        for (int f = 1;; ++f) {
            char type[7] = {}, name[64] = {};
            if (z.FieldType(f, sizeof type, type) != 0) break;
            if (!type[0] || !std::strchr(shown, type[0])) continue;
            z.FieldName(f, sizeof name, name);
            list_->AddString((std::string(name) + "\t" + type).c_str());
        }
        if (list_->GetCount() > 0) list_->SetSelIndex(0);
    }
    z.Close_File(0);
    EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
}

std::string TFieldsDialog::ChosenName() const
{
    int chosen = list_->GetSelIndex();
    return chosen < 0 ? std::string() : UpToTab(LineOf(*list_, chosen));
}

void TFieldsDialog::HandleList(TMessage& msg)
{
    if (msg.LP.Hi == LBN_SELCHANGE || msg.LP.Hi == LBN_SELCANCEL)
        EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
    if (msg.LP.Hi == LBN_DBLCLK && list_->GetSelIndex() >= 0) Ok(msg);
}

void TFieldsDialog::Ok(TMessage& msg)
{
    *result_ = ChosenName();
    TDialog::Ok(msg);
}

int TZajem::Select_Field(const char* tableName, int size, char* out)
{
    if (Kind != KindParadox && !IsDbf(Kind)) return ErrKindUnsupported;
    std::string chosen;
    ResourceModule()->ExecDialog(new TFieldsDialog(Parent, Kind, tableName, chosen));
    if (!out || static_cast<int>(chosen.size()) >= size) return engine::kErrBufferTooSmall;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return 0;
}

// ---- index selection -------------------------------------------------------

TIndexDialog::TIndexDialog(TWindowsObject* parent, int kind, const char* tableName, int perField,
                           std::string& text, int& indexId, int& noIndexFile)
    : TDialog(parent, "INDEXDLG", ResourceModule()), kind_(kind), table_(tableName ? tableName : ""),
      perField_(perField), text_(&text), indexId_(&indexId), noIndexFile_(&noIndexFile),
      list_(new TListBox(this, kListId))
{
    on_command(kListId, [this](TMessage& msg) { HandleList(msg); });
}

void TIndexDialog::AddLine(const std::string& line, int noIndexFile)
{
    if (list_->AddString(line.c_str()) < 0) return;
    flags_.push_back(noIndexFile);
    if (preselect_ < 0 && !text_->empty()) {
        bool match = kind_ == KindDbfNdx || kind_ == KindDbfNtx ? text_->find(UpToTab(line)) != std::string::npos
                                                                : UpToTab(line) == *text_;
        if (match) preselect_ = list_->GetCount() - 1;
    }
}

void TIndexDialog::FillParadox(TZajem& z)
{
    const std::string base = WithoutExtension(table_);
    const std::string dir = DirectoryOf(base);
    const std::string stem = base.substr(dir.size());
    if (perField_) {
        for (int f = 1;; ++f) {
            char type[10] = {}, name[engine::kNameBufferSize] = {};
            if (z.FieldType(f, sizeof type, type) != 0) break;
            if (!type[0] || !std::strchr("DS$NA", type[0])) continue;
            z.FieldName(f, sizeof name, name);
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, ".x%02d", f);
            std::filesystem::path file = win::find_existing_file(base + suffix);
            char indexName[engine::kNameBufferSize] = {};
            int count = 0, caseFlag = 0, id = 0;
            engine::FieldHandle fields[engine::kMaxKeyFields] = {};
            if (file.empty() ||
                engine::describe_index_file(file.c_str(), indexName, &count, &caseFlag, fields, &id) != 0) {
                AddLine(std::string(name) + "\t\t0", 1);
            } else {
                AddLine(std::string(name) + "\t(" + LoadedText(1180) + ")\t" + std::to_string(id));
            }
        }
    } else {
        for (const std::string& entry : Entries(dir, [&](const std::string& n) {
                 return n.size() == stem.size() + 4 && StartsWithIgnoringCase(n, stem + ".x");
             })) {
            if (entry.find(".xg") != std::string::npos || entry.find(".XG") != std::string::npos) continue;
            char indexName[engine::kNameBufferSize] = {};
            int count = 0, caseFlag = 0, id = 0;
            engine::FieldHandle fields[engine::kMaxKeyFields] = {};
            if (engine::describe_index_file((dir + entry).c_str(), indexName, &count, &caseFlag, fields, &id) == 0)
                AddLine(std::string(indexName) + "\t\t" + std::to_string(id));
        }
    }
    int keyFields = z.HasPrimaryIndex();
    if (keyFields > 0) {
        std::vector<engine::FieldHandle> key;
        for (int f = 1; f <= keyFields; ++f) key.push_back(static_cast<engine::FieldHandle>(f));
        AddLine(LoadedText(1178) + "\t(" + JoinedFieldNames(z, key.data(), keyFields) + ")\t-1");
    }
    for (const std::string& entry : Entries(dir, [&](const std::string& n) {
             return n.size() > stem.size() + 3 && n.size() <= stem.size() + 5 && StartsWithIgnoringCase(n, stem + ".xg");
         })) {
        char indexName[engine::kNameBufferSize] = {};
        int count = 0, caseFlag = 0, id = 0;
        engine::FieldHandle fields[engine::kMaxKeyFields] = {};
        if (engine::describe_index_file((dir + entry).c_str(), indexName, &count, &caseFlag, fields, &id) != 0)
            continue;
        std::string what = count == 1 ? LoadedText(1179) : JoinedFieldNames(z, fields, count);
        AddLine(std::string(indexName) + "\t(" + what + ")\t" + std::to_string(id));
    }
}

void TIndexDialog::FillDbf(TZajem& z)
{
    if (kind_ == KindDbfMdx) {
        auto* mdx = static_cast<MdxIndex*>(z.Index);
        if (!mdx) return;
        LinkIterator tags(mdx->tags);
        for (Link* l = tags(); l; l = tags()) {
            auto* tag = static_cast<MdxTag*>(l);
            AddLine(std::string(tag->tag_name.ptr(), tag->tag_name.len()));
        }
        return;
    }
    const std::string extension = kind_ == KindDbfNdx ? ".ndx" : ".ntx";
    for (const std::string& entry :
         Entries(DirectoryOf(table_), [&](const std::string& n) { return EndsWithIgnoringCase(n, extension); }))
        AddLine(entry);
}

void TIndexDialog::SetupWindow()
{
    TDialog::SetupWindow();
    const int stops[] = {120, 300};
    list_->SetTabStops(2, stops);
    TZajem z(kind_, MainWindow());
    if (OpenPrivate(z, table_)) {
        if (kind_ == KindParadox)
            FillParadox(z);
        else
            FillDbf(z);
    }
    z.Close_File(0);
    if (preselect_ < 0 && list_->GetCount() > 2) preselect_ = 2;
    if (preselect_ >= 0) list_->SetSelIndex(preselect_);
    text_->clear();
    EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
}

void TIndexDialog::HandleList(TMessage& msg)
{
    if (msg.LP.Hi == LBN_SELCHANGE || msg.LP.Hi == LBN_SELCANCEL)
        EnableWindow(GetItemHandle(IDOK), list_->GetSelIndex() >= 0);
    if (msg.LP.Hi == LBN_DBLCLK && list_->GetSelIndex() >= 0) Ok(msg);
}

void TIndexDialog::Ok(TMessage& msg)
{
    int chosen = list_->GetSelIndex();
    if (chosen >= 0) {
        std::string line = LineOf(*list_, chosen);
        if (kind_ == KindDbfNdx || kind_ == KindDbfNtx) {
            *text_ = DirectoryOf(table_) + UpToTab(line);
        } else {
            *text_ = UpToTab(line);
            *indexId_ = NumberAfterSecondTab(line);
        }
        *noIndexFile_ = chosen < static_cast<int>(flags_.size()) ? flags_[static_cast<std::size_t>(chosen)] : 0;
    }
    TDialog::Ok(msg);
}

int TZajem::Select_Index(const char* tableName, int size, char* text, int& indexId, int perField, int* noIndexFile)
{
    if (Kind != KindParadox && !IsDbf(Kind)) return ErrKindUnsupported;
    std::string chosen = text ? std::string(text).substr(0, 80) : std::string();
    int flag = 0;
    int id = indexId;
    if (ResourceModule()->ExecDialog(new TIndexDialog(Parent, Kind, tableName, perField, chosen, id, flag)) != IDOK) {
        chosen.clear();
        flag = 0;
        id = indexId;
    }
    if (noIndexFile) *noIndexFile = flag;
    indexId = id;
    if (!text || static_cast<int>(chosen.size()) >= size) return engine::kErrBufferTooSmall;
    std::memcpy(text, chosen.c_str(), chosen.size() + 1);
    return 0;
}

// ---- record selection ------------------------------------------------------

TRecordDialog::TRecordDialog(TWindowsObject* parent, TZajem& z, const char* field, const char* value, int partial,
                             long* recNos, int& count)
    : TDialog(parent, 459, ResourceModule()), z_(&z), field_(field ? field : ""), value_(value ? value : ""),
      partial_(partial), recNos_(recNos), count_(&count), list_(new TListBox(this, kListId)),
      table_(new TEdit(this, 201)), searched_(new TEdit(this, 202))
{
    on_command(kListId, [this](TMessage& msg) { HandleList(msg); });
    on_command(203, [this](TMessage& msg) { HandleAll(msg); });
    on_command(204, [this](TMessage& msg) { HandleNone(msg); });
}

void TRecordDialog::SetupWindow()
{
    TDialog::SetupWindow();
    std::vector<long> numbers(kMaxRecords);
    std::vector<std::string> keyTexts(kMaxRecords, std::string(kKeyBytes + 1, '\0'));
    std::vector<char*> keys;
    for (std::string& k : keyTexts) keys.push_back(k.data());
    std::vector<char> value(value_.begin(), value_.end());
    value.push_back(0);
    int n = partial_ ? z_->ExtSearch_Rec_Part(field_.c_str(), value.data(), numbers.data(), kMaxRecords,
                                             keys.data(), kKeyBytes, 0)
                     : z_->ExtSearch_Rec(field_.c_str(), value.data(), numbers.data(), kMaxRecords, keys.data(),
                                         kKeyBytes, 0);
    if (n == kMaxRecords + 1) {
        win::MessageBox(HWindow, LoadedText(1182).c_str(), LoadedText(1005).c_str(),
                        win::MB_OK | win::MB_ICONEXCLAMATION, GetModule() ? GetModule()->Resources() : nullptr);
        n = kMaxRecords;
    }
    if (n < 0 || n > kMaxRecords) n = 0;
    for (std::string& k : keyTexts) {
        k.resize(std::strlen(k.c_str()));
        CutToCharacters(k, kKeyLength);
    }

    // Column widths: the key column, then each displayable field; 5 dialog
    // units per character.
    const std::string heading = LoadedText(1181);
    std::size_t keyWidth = Characters(heading);
    for (int i = 0; i < n; ++i) keyWidth = std::max(keyWidth, Characters(keyTexts[static_cast<std::size_t>(i)]));
    int widths[50];
    int columns = z_->Get_Field_Lens(widths, 50);
    if (columns < 0 || columns > 50) columns = 0;
    std::vector<int> stops;
    int stop = 5 * static_cast<int>(keyWidth);
    stops.push_back(stop);
    for (int c = 0; c + 1 < columns; ++c) stops.push_back(stop += 5 * widths[c]);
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
        if (z_->Get_N_Rec(record) != 0 || z_->Get_Field_Data(line.data(), static_cast<int>(line.size()), 0) != 0) {
            ShutDownWindow(IDCANCEL);
            return;
        }
        if (list_->AddString((keyTexts[static_cast<std::size_t>(i)] + "\t" + line.data()).c_str()) < 0)
            break;
        found_.push_back(record);
    }
}

void TRecordDialog::HandleList(TMessage& msg)
{
    if (msg.LP.Hi == LBN_SELCHANGE) {
        const int headings[] = {0, 1};
        if (list_->GetSel(0) || list_->GetSel(1)) list_->SetSelIndexes(headings, 2, false);
    }
    if (msg.LP.Hi == LBN_DBLCLK) Ok(msg);
}

void TRecordDialog::HandleAll(TMessage&)
{
    list_->SetSelIndexes(nullptr, -1, true);
    const int headings[] = {0, 1};
    list_->SetSelIndexes(headings, 2, false);
}

void TRecordDialog::HandleNone(TMessage&) { list_->SetSelIndexes(nullptr, -1, false); }

void TRecordDialog::Ok(TMessage& msg)
{
    std::vector<int> selected(static_cast<std::size_t>(list_->GetCount()) + 1);
    int n = list_->GetSelIndexes(selected.data(), static_cast<int>(selected.size()));
    std::vector<long> chosen;
    for (int i = 0; i < n; ++i) {
        int line = selected[static_cast<std::size_t>(i)];
        if (line >= 2 && line - 2 < static_cast<int>(found_.size())) chosen.push_back(found_[static_cast<std::size_t>(line - 2)]);
    }
    if (chosen.empty()) return;  // nothing chosen: the dialog stays open
    int count = std::min({static_cast<int>(chosen.size()), kMaxRecords, *count_});
    for (int i = 0; i < count; ++i) recNos_[i] = chosen[static_cast<std::size_t>(i)];
    *count_ = count;
    TDialog::Ok(msg);
}

int TZajem::Select_Records(const char* field, const char* value, int partial, long* recNos, int& count)
{
    if (!recNos) return 0;
    int chosen = count;
    int result = ResourceModule()->ExecDialog(new TRecordDialog(Parent, *this, field, value, partial, recNos, chosen));
    if (result != IDOK) return 0;
    count = chosen;
    return 1;
}

// ---- password prompt -------------------------------------------------------

TPassDlg::TPassDlg(TWindowsObject* parent, char* buffer, TModule* module)
    : TDialog(parent, "PASSDLG", module), buffer_(buffer), edit_(new TEdit(this, 101, 15))
{
}

void TPassDlg::Ok(TMessage& msg)
{
    char typed[20] = {};
    edit_->GetText(typed, 15);
    if (buffer_) std::memcpy(buffer_, typed, sizeof typed);
    TDialog::Ok(msg);
}

namespace recsrc {

bool AskPassword(char* buffer)
{
    TModule* module = ResourceModule();
    return module->ExecDialog(new TPassDlg(MainWindow(), buffer, module)) == IDOK;
}

}  // namespace recsrc
