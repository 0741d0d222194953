/*
 * Gives list boxes and combo boxes one set of list calls: adding, finding, selecting and attaching
 * data to lines. TListBox does the checking and the return codes, then works through a ListAccess,
 * whose two versions hide the differences between QListWidget and QComboBox. The bound method
 * picks the version from the widget's type, and TComboBox inherits all of this and adds its edit
 * text and drop-down. Without an accessor the calls return an error or zero, or do nothing.
 * Indexes are checked in TListBox, since the accessors take them as given.
 */
#include "builder.h"
#include "core.h"

#include <tarvello/platform/owl/controls.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

using owl::detail::Kind;
using owl::detail::kind_of;

// The lines and the selection of a list box or of a combo box's list.
// Changes made here send no notifications (the widget's signals are
// blocked), as the classic list messages send none.
class ListAccess {
public:
    virtual ~ListAccess() = default;
    virtual int count() const = 0;
    virtual QString text(int i) const = 0;
    // Here i may equal count(), which appends; the other calls that take a line need i below
    // count().
    virtual void insert(int i, const QString& s) = 0;
    virtual void remove(int i) = 0;
    virtual void clear() = 0;
    virtual LPARAM data(int i) const = 0;
    virtual void set_data(int i, LPARAM d) = 0;
    virtual bool multiple() const = 0;
    virtual int current() const = 0;      // selected (single) or caret line, -1
    virtual void set_current(int i) = 0;  // -1 clears
    virtual bool selected(int i) const = 0;
    virtual void set_selected(int i, bool on) = 0;
};

namespace {

// A list box keeps line data under this role, while ComboAccess relies on the default role of
// itemData and setItemData.
constexpr int kDataRole = Qt::UserRole + 1;

class ListWidgetAccess : public ListAccess {
public:
    explicit ListWidgetAccess(QListWidget* l) : l_(l) {}
    int count() const override { return l_->count(); }
    QString text(int i) const override { return l_->item(i)->text(); }
    void insert(int i, const QString& s) override {
        QSignalBlocker b(l_);
        auto* item = new QListWidgetItem(s);
        item->setData(kDataRole, QVariant::fromValue<qlonglong>(0));
        l_->insertItem(i, item);
    }
    void remove(int i) override {
        QSignalBlocker b(l_);
        // takeItem hands the item over to the caller, so it has to be deleted here.
        delete l_->takeItem(i);
    }
    void clear() override {
        QSignalBlocker b(l_);
        l_->clear();
    }
    LPARAM data(int i) const override { return static_cast<LPARAM>(l_->item(i)->data(kDataRole).toLongLong()); }
    void set_data(int i, LPARAM d) override { l_->item(i)->setData(kDataRole, QVariant::fromValue<qlonglong>(d)); }
    bool multiple() const override { return l_->selectionMode() != QAbstractItemView::SingleSelection; }
    int current() const override {
        // With multiple selection this is the caret line, which need not be selected. With single
        // selection the answer comes from the selection itself, because Qt can have a current row
        // while nothing is selected, and that must read as -1.
        if (multiple()) return l_->currentRow();
        const QList<QListWidgetItem*> sel = l_->selectedItems();
        return sel.isEmpty() ? -1 : l_->row(sel.first());
    }
    // Replaces the whole selection, in a multiple-selection list too. With -1 the selection is
    // cleared but Qt's current row stays, so current() then gives -1 only for a single-selection
    // list.
    void set_current(int i) override {
        QSignalBlocker b(l_);
        l_->clearSelection();
        if (i < 0) return;
        l_->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
        l_->scrollToItem(l_->item(i));
    }
    bool selected(int i) const override { return l_->item(i)->isSelected(); }
    void set_selected(int i, bool on) override {
        QSignalBlocker b(l_);
        l_->item(i)->setSelected(on);
    }

private:
    QListWidget* l_;
};

class ComboAccess : public ListAccess {
public:
    explicit ComboAccess(QComboBox* c) : c_(c) {}
    int count() const override { return c_->count(); }
    QString text(int i) const override { return c_->itemText(i); }
    void insert(int i, const QString& s) override {
        QSignalBlocker b(c_);
        keep_text([&] { c_->insertItem(i, s, QVariant::fromValue<qlonglong>(0)); });
    }
    void remove(int i) override {
        QSignalBlocker b(c_);
        keep_text([&] { c_->removeItem(i); });
    }
    void clear() override {
        QSignalBlocker b(c_);
        keep_text([&] { c_->clear(); });
    }
    LPARAM data(int i) const override { return static_cast<LPARAM>(c_->itemData(i).toLongLong()); }
    void set_data(int i, LPARAM d) override { c_->setItemData(i, QVariant::fromValue<qlonglong>(d)); }
    bool multiple() const override { return false; }
    int current() const override { return c_->currentIndex(); }
    void set_current(int i) override {
        QSignalBlocker b(c_);
        c_->setCurrentIndex(i);
    }
    bool selected(int i) const override { return i == c_->currentIndex(); }
    void set_selected(int i, bool on) override { set_current(on ? i : -1); }

private:
    // Changing the lines of an editable combo box keeps its edited text.
    template <class F>
    void keep_text(F&& change) {
        if (!c_->isEditable()) {
            // Qt selects the first line by itself when a line goes into an empty list. Inserting
            // "A" would move the index from -1 to 0, so -1 is put back afterwards.
            bool had_none = c_->currentIndex() < 0;
            change();
            // A drop-down list shows nothing until a line is chosen.
            if (had_none) c_->setCurrentIndex(-1);
            return;
        }
        const QString t = c_->currentText();
        change();
        // The text is written back only if it changed, since setting it moves the cursor in the
        // edit field.
        if (c_->currentText() != t) c_->setEditText(t);
    }
    QComboBox* c_;
};

// Accepts a null accessor, so callers can pass list() unchecked. With 3 lines the indexes 0 to 2
// pass; -1 and 3 do not.
bool valid(const ListAccess* a, int i) {
    return a && i >= 0 && i < a->count();
}

}  // namespace

// ---- TListBox ----

TListBox::TListBox(TWindowsObject* parent, int resource_id, TModule* module) : TControl(parent, resource_id, module) {}

// Defined here because ListAccess is a complete type only in this file, and deleting the accessor
// needs the complete type.
TListBox::~TListBox() = default;

bool TListBox::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kListBox;
}

void TListBox::bound() {
    // Dropped first, so that no accessor keeps pointing at an earlier widget; with a null HWindow
    // both casts fail and access_ stays empty.
    access_.reset();
    if (auto* l = qobject_cast<QListWidget*>(HWindow))
        access_ = std::make_unique<ListWidgetAccess>(l);
    else if (auto* c = qobject_cast<QComboBox*>(HWindow))
        access_ = std::make_unique<ComboAccess>(c);
}

// TComboBox shares insert_at, so the widget's kind decides which code the parent gets.
WORD TListBox::errspace_code() const {
    return kind_of(HWindow) == Kind::kComboBox ? CBN_ERRSPACE : LBN_ERRSPACE;
}

// The common end of AddString and InsertString, which have already brought index into 0 to
// count(). A full list is left unchanged and the parent is notified before LB_ERRSPACE is
// returned.
int TListBox::insert_at(const char* text, int index) {
    ListAccess* a = list();
    if (!a) return LB_ERR;
    if (a->count() >= owl::list_capacity()) {
        NotifyParent(errspace_code());
        return LB_ERRSPACE;
    }
    a->insert(index, owl::detail::from_c(text));
    return index;
}

int TListBox::AddString(const char* text) {
    ListAccess* a = list();
    if (!a) return LB_ERR;
    int index = a->count();
    const DWORD style = owl::detail::style_of(HWindow);
    const bool sorted = kind_of(HWindow) == Kind::kComboBox ? (style & win::CBS_SORT) : (style & win::LBS_SORT);
    if (sorted) {
        // after the last line that is not greater, ignoring case
        const QString s = owl::detail::from_c(text);
        // Binary search, which relies on the lines being in order already; InsertString ignores
        // the sort style and can break that. Adding "banana" to "apple", "Banana", "cherry": mid 1
        // is equal, so lo becomes 2; mid 2 is greater, so hi becomes 2, and the line goes in at 2,
        // after its equal.
        int lo = 0, hi = a->count();
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            if (QString::compare(a->text(mid), s, Qt::CaseInsensitive) <= 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        index = lo;
    }
    return insert_at(text, index);
}

int TListBox::InsertString(const char* text, int index) {
    ListAccess* a = list();
    if (!a) return LB_ERR;
    // -1 appends without sorting, even in a list with the sort style.
    if (index == -1) index = a->count();
    if (index < 0 || index > a->count()) return LB_ERR;
    return insert_at(text, index);
}

// Returns the number of lines left, not the index removed.
int TListBox::DeleteString(int index) {
    ListAccess* a = list();
    if (!valid(a, index)) return LB_ERR;
    a->remove(index);
    return a->count();
}

void TListBox::ClearList() {
    if (ListAccess* a = list()) a->clear();
}

int TListBox::GetCount() const {
    return list() ? list()->count() : 0;
}

namespace {

// Searches the lines after start, wraps round, and tests start itself last. With 4 lines and start
// 2 the order is 3, 0, 1, 2; a start outside the list counts as -1 and gives 0, 1, 2, 3. An empty
// list never enters the loop, so the modulo by n is not reached.
template <class Match>
int find_line(const ListAccess* a, int start, Match match) {
    if (!a) return LB_ERR;
    const int n = a->count();
    if (start < 0 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        int i = (start + k) % n;
        if (match(a->text(i))) return i;
    }
    return LB_ERR;
}

}  // namespace

int TListBox::FindString(const char* prefix, int start_index) const {
    const QString p = owl::detail::from_c(prefix);
    return find_line(list(), start_index, [&](const QString& s) { return s.startsWith(p, Qt::CaseInsensitive); });
}

int TListBox::FindExactString(const char* text, int start_index) const {
    const QString t = owl::detail::from_c(text);
    return find_line(list(), start_index,
                     [&](const QString& s) { return QString::compare(s, t, Qt::CaseInsensitive) == 0; });
}

// Returns the bytes copied, which may be fewer than GetStringLen when buf is small; a whole line
// needs GetStringLen() + 1. For "né", 3 bytes in UTF-8, a size of 3 leaves room for 2 bytes and
// gives just "n", as a character is not split.
int TListBox::GetString(char* buf, int index, int size) const {
    if (!valid(list(), index)) {
        owl::detail::copy_out(QString(), buf, size);
        return LB_ERR;
    }
    return owl::detail::copy_out(list()->text(index), buf, size);
}

int TListBox::GetStringLen(int index) const {
    if (!valid(list(), index)) return LB_ERR;
    return owl::detail::utf8_length(list()->text(index));
}

int TListBox::GetSelIndex() const {
    return list() ? list()->current() : LB_ERR;
}

int TListBox::SetSelIndex(int index) {
    ListAccess* a = list();
    if (!a) return LB_ERR;
    // An index outside the list also clears the selection. Clearing on request with -1 returns
    // LB_ERR too, so that value alone does not mean failure.
    if (index != -1 && !valid(a, index)) {
        a->set_current(-1);
        return LB_ERR;
    }
    a->set_current(index);
    return index == -1 ? LB_ERR : index;
}

int TListBox::GetSelString(char* buf, int size) const {
    int i = GetSelIndex();
    if (i < 0) {
        owl::detail::copy_out(QString(), buf, size);
        return LB_ERR;
    }
    return GetString(buf, i, size);
}

int TListBox::SetSelString(const char* prefix, int start_index) {
    int i = FindString(prefix, start_index);
    // Without a match the selection stays as it was, because SetSelIndex is not reached.
    if (i < 0) return LB_ERR;
    return SetSelIndex(i);
}

int TListBox::GetSelCount() const {
    const ListAccess* a = list();
    if (!a) return 0;
    int n = 0;
    for (int i = 0; i < a->count(); ++i)
        n += a->selected(i) ? 1 : 0;
    return n;
}

// Fills indexes in ascending order and stops at max_count; GetSelCount gives the size needed for
// all of them.
int TListBox::GetSelIndexes(int* indexes, int max_count) const {
    const ListAccess* a = list();
    if (!a || !indexes) return 0;
    int n = 0;
    for (int i = 0; i < a->count() && n < max_count; ++i)
        if (a->selected(i)) indexes[n++] = i;
    return n;
}

int TListBox::SetSelIndexes(const int* indexes, int count, bool should_set) {
    ListAccess* a = list();
    if (!a || !a->multiple()) return LB_ERR;
    int changed = 0;
    if (count == -1) {
        for (int i = 0; i < a->count(); ++i, ++changed)
            a->set_selected(i, should_set);
        return changed;
    }
    for (int k = 0; indexes && k < count; ++k) {
        if (!valid(a, indexes[k])) continue;
        a->set_selected(indexes[k], should_set);
        ++changed;
    }
    return changed;
}

bool TListBox::GetSel(int index) const {
    return valid(list(), index) && list()->selected(index);
}

bool TListBox::SetTabStops(int count, const int* stops) {
    std::vector<int> v;
    // A null stops, or a count of 0, passes on an empty list of stops.
    for (int i = 0; stops && i < count; ++i)
        v.push_back(stops[i]);
    return owl::detail::set_tab_stops(HWindow, v);
}

void TListBox::SetHorizontalExtent(int pixels) {
    owl::detail::set_horizontal_extent(HWindow, pixels);
}

int TListBox::SetItemData(int index, LPARAM data) {
    if (!valid(list(), index)) return LB_ERR;
    list()->set_data(index, data);
    return LB_OKAY;
}

// A line whose stored data equals LB_ERR cannot be told from a bad index by the result.
LPARAM TListBox::GetItemData(int index) const {
    if (!valid(list(), index)) return LB_ERR;
    return list()->data(index);
}

// ---- TComboBox ----

TComboBox::TComboBox(TWindowsObject* parent, int resource_id, WORD text_len, TModule* module)
    : TListBox(parent, resource_id, module), TextLen(text_len) {}

TComboBox::~TComboBox() = default;

bool TComboBox::Accepts(QWidget* w) const {
    return kind_of(w) == Kind::kComboBox;
}

void TComboBox::bound() {
    TListBox::bound();
    auto* c = qobject_cast<QComboBox*>(HWindow);
    // TextLen includes the closing zero, so 21 sets a limit of 20, and 0 sets no limit. Only an
    // editable combo box has a line edit to limit.
    if (c && c->isEditable() && TextLen > 0) owl::detail::set_text_limit(c->lineEdit(), TextLen - 1, 0);
}

int TComboBox::GetText(char* buf, int size) const {
    return owl::detail::copy_out(owl::detail::widget_text(HWindow), buf, size);
}

void TComboBox::SetText(const char* text) {
    // Without a window the text is dropped, not kept for later.
    if (HWindow) owl::detail::set_widget_text(HWindow, owl::detail::from_c(text));
}

int TComboBox::GetTextLen() const {
    return owl::detail::utf8_length(owl::detail::widget_text(HWindow));
}

void TComboBox::ShowList() {
    if (auto* c = qobject_cast<QComboBox*>(HWindow)) c->showPopup();
}

void TComboBox::HideList() {
    if (auto* c = qobject_cast<QComboBox*>(HWindow)) c->hidePopup();
}
