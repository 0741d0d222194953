/*
 * Turns a dialog template into Qt child widgets of a dialog window. The caller's font and base
 * units come first, since build_controls needs them to convert dialog units to pixels. For a
 * template control it picks a kind from class name and style, makes the widget, stores its id,
 * style and kind on it and places it; radio groups, tab order and mnemonics follow once the whole
 * list exists, because they look at neighbours. Signals reach the dialog through copies of one
 * Notify callback. Text limits, tab stops and scroll extents can be changed later, as they live in
 * a validator or delegate attached to the widget.
 */
#include "builder.h"

#include <tarvello/platform/win/buttontext.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTranslator>
#include <QValidator>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace owl::detail {

namespace {

// Style bits that choose a control's form within its class. Buttons and
// statics have their masks (BS_TYPEMASK, SS_TYPEMASK); a shade's kind
// (1 recessed group ... 6 raised group) and a combo box's kind (simple, drop
// down, drop-down list) take the same four low bits; an edit's alignment
// (left, centre, right) the two lowest.
constexpr DWORD kShadeKindBits = 0x000Fu;
constexpr DWORD kComboTypeBits = 0x000Fu;
constexpr DWORD kEditAlignBits = 0x0003u;

// Lowers byte by byte for comparing class and face names. The cast to unsigned char is needed
// because std::tolower is undefined for negative values, which the bytes of non-ASCII UTF-8 text
// can be where char is signed.
std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- widgets with the classic behaviour ----

class CheckBox : public QCheckBox {
public:
    CheckBox(const QString& text, QWidget* parent, bool automatic) : QCheckBox(text, parent), automatic_(automatic) {}

protected:
    // A plain (not automatic) check box changes only when the program says so.
    void nextCheckState() override {
        // Skipping the base call leaves the state alone, but Qt still emits clicked, so the dialog
        // gets BN_CLICKED and can set the new state itself.
        if (automatic_) QCheckBox::nextCheckState();
    }

private:
    bool automatic_;
};

// A radio button whose exclusion is done by hand: link_radio_groups fills group after the dialog's
// controls are made, and until then a click affects this button alone.
class RadioButton : public QRadioButton {
public:
    RadioButton(const QString& text, QWidget* parent, bool automatic)
        : QRadioButton(text, parent), automatic_(automatic) {
        setAutoExclusive(false);  // groups follow WS_GROUP, and "none checked" must stay possible
    }
    // The radio buttons of the same WS_GROUP run in template order, this one included, since
    // keyPressEvent looks itself up to find its position. QPointer turns null when a button is
    // deleted, so both users of the list test for that.
    std::vector<QPointer<QRadioButton>> group;

protected:
    // The arrow keys move through the group; an automatic button is checked
    // as the focus reaches it.
    void keyPressEvent(QKeyEvent* e) override {
        int step = (e->key() == Qt::Key_Down || e->key() == Qt::Key_Right) ? 1
                   : (e->key() == Qt::Key_Up || e->key() == Qt::Key_Left)  ? -1
                                                                           : 0;
        if (!step || group.size() < 2) return QRadioButton::keyPressEvent(e);
        auto self = std::find(group.begin(), group.end(), this);
        if (self == group.end()) return QRadioButton::keyPressEvent(e);
        const int n = static_cast<int>(group.size());
        int i = static_cast<int>(self - group.begin());
        // Tries the other members once, nearest first, wrapping at both ends. Adding n before the
        // second % keeps the index non-negative: with n = 3, i = 0 and step = -1, k = 1 gives (-1
        // + 3) % 3 = 2, the last button. Disabled and hidden buttons are passed over; when no
        // other can take the focus, the key does nothing.
        for (int k = 1; k < n; ++k) {
            QRadioButton* next = group[static_cast<size_t>(((i + step * k) % n + n) % n)];
            if (!next || !next->isEnabled() || next->isHidden()) continue;
            next->setFocus(Qt::TabFocusReason);
            // click() rather than setChecked(), so that moving with the arrows runs nextCheckState
            // of the new button and sends BN_CLICKED just as a mouse click does.
            if (automatic_) next->click();
            return;
        }
    }
    void nextCheckState() override {
        if (!automatic_) return;
        // The others are cleared with setChecked, which emits toggled but not clicked, so the
        // dialog hears of the chosen button and not of those that lost their mark.
        for (auto& other : group)
            if (other && other != this) other->setChecked(false);
        setChecked(true);
    }

private:
    bool automatic_;
};

// A list box: in a single-selection list a click never clears the
// selection (neither below the last line nor with Ctrl), as in the
// classic list box.
class ListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // A press below the last line stops here, before Qt can touch the selection; the list
        // still takes the focus as it would from a normal click.
        if (single() && !indexAt(e->position().toPoint()).isValid()) {
            setFocus(Qt::MouseFocusReason);
            return;
        }
        plain(e, [this](QMouseEvent* m) { QListWidget::mousePressEvent(m); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        plain(e, [this](QMouseEvent* m) { QListWidget::mouseReleaseEvent(m); });
    }

private:
    bool single() const { return selectionMode() == QAbstractItemView::SingleSelection; }
    // Ctrl does not toggle a line of a single-selection list.
    template <class F>
    void plain(QMouseEvent* e, F base) {
        // Qt clears the selected line of a single-selection list on a Ctrl click. Handing the base
        // class a copy of the event without that modifier makes it an ordinary click; other
        // modifiers are kept. Press and release both pass through here, so Qt sees the same
        // modifiers for the two halves of a click.
        if (!single() || !(e->modifiers() & Qt::ControlModifier)) return base(e);
        QMouseEvent m(e->type(), e->position(), e->globalPosition(), e->button(), e->buttons(),
                      e->modifiers() & ~Qt::ControlModifier);
        base(&m);
    }
};

// Draws list lines with tab-separated columns at the list's tab stops.
class TabDelegate : public QStyledItemDelegate {
public:
    // Keeps its own copy of the units, because the delegate lives as long as the list while the
    // reference passed in may not. The empty set_stops call gives the default of a stop at every
    // 32 dialog units.
    TabDelegate(QObject* parent, const BaseUnits& units) : QStyledItemDelegate(parent), units_(units) { set_stops({}); }

    // Stops that are zero or negative are dropped and the rest sorted, as next_stop takes the
    // first one beyond x. A single stop means a repeating distance: {40} leaves the list empty and
    // makes px_x(40) the interval, while {40, 100} keeps both and goes on every 32 units after the
    // second. interval_ has to stay above 0 because next_stop divides by it.
    void set_stops(const std::vector<int>& dialog_units) {
        stops_.clear();
        for (int du : dialog_units)
            if (du > 0) stops_.push_back(units_.px_x(du));
        std::sort(stops_.begin(), stops_.end());
        interval_ = stops_.size() == 1 ? stops_[0] : units_.px_x(32);
        if (stops_.size() == 1) stops_.clear();
    }
    // 0, which negative values also become, means no extent: sizeHint then makes the lines as wide
    // as the viewport.
    void set_extent(int px) { extent_ = std::clamp(px, 0, 16 * kMaxPixels); }

    // Draws in two passes. The style first draws the item with its text removed, which gives the
    // background and selection, and the columns are then painted over it. The text must be saved
    // before it is cleared, and the pen colour chosen here, since the style no longer draws any
    // text.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, w);
        QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        p->save();
        p->setFont(opt.font);
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        p->setPen(
            opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        QFontMetrics fm(opt.font);
        int x = 0;
        const QStringList parts = text.split(QLatin1Char('\t'));
        for (int i = 0; i < parts.size(); ++i) {
            // The search starts at the end of the previous column, so a text running past a stop
            // pushes the next column to a later one instead of being overprinted. An empty column
            // still moves on by one stop.
            if (i > 0) x = next_stop(x);
            int width = fm.horizontalAdvance(parts[i]);
            p->drawText(QRect(r.left() + x, r.top(), width + 1, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
            x += width;
        }
        p->restore();
    }

    // Lines are as wide as the list, or as the horizontal extent set for it:
    // the list scrolls sideways only as far as its extent, as the classic
    // list box does.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
        int visible = view ? view->viewport()->width() : s.width();
        s.setWidth(std::max(extent_, visible));
        return s;
    }

private:
    // Gives the first stop strictly right of x, or continues at regular intervals from the last
    // stop. With stops 50 and 120 and an interval of 48, x = 60 gives 120 and x = 130 gives 120 +
    // (10 / 48 + 1) * 48 = 168. An x exactly on a stop moves to the next one, so the result is
    // greater than x.
    int next_stop(int x) const {
        for (int stop : stops_)
            if (stop > x) return stop;
        int base = stops_.empty() ? 0 : stops_.back();
        return base + ((x - base) / interval_ + 1) * interval_;
    }

    BaseUnits units_;
    std::vector<int> stops_;
    int interval_ = 32;
    int extent_ = 0;
};

// Case conversion and the byte limit of single-line edits.
class TextRules : public QValidator {
public:
    TextRules(QObject* parent, DWORD style) : QValidator(parent), style_(style) {}
    int max_bytes = 0;

    State validate(QString& input, int&) const override {
        if (style_ & win::ES_UPPERCASE)
            input = input.toUpper();
        else if (style_ & win::ES_LOWERCASE)
            input = input.toLower();
        if (max_bytes > 0 && utf8_length(input) > max_bytes) return Invalid;
        return Acceptable;
    }

private:
    DWORD style_;
};

struct StandardButton {
    QStyle::StandardPixmap pixmap;
    win::StandardButton button;
};

// Returns nullptr for an id without a standard button. The pointer leads into a static table, so
// it stays valid and must not be deleted.
const StandardButton* standard_button(int id) {
    static const std::map<int, StandardButton> kTable = {
        {IDOK, {QStyle::SP_DialogOkButton, win::StandardButton::Ok}},
        {IDCANCEL, {QStyle::SP_DialogCancelButton, win::StandardButton::Cancel}},
        {IDYES, {QStyle::SP_DialogYesButton, win::StandardButton::Yes}},
        {IDNO, {QStyle::SP_DialogNoButton, win::StandardButton::No}},
        {IDHELP, {QStyle::SP_DialogHelpButton, win::StandardButton::Help}},
    };
    auto it = kTable.find(id);
    return it == kTable.end() ? nullptr : &it->second;
}

// Class names are compared without regard to case. bwcc becomes true for "borbtn" alone, so a
// plain "Button" with the id IDOK keeps the text of its template. Button types not named in the
// switch become push buttons.
Kind kind_for(const win::ControlTemplate& c, bool& bwcc) {
    const std::string cls = lower(c.class_name);
    bwcc = false;
    if (cls == "button") {
        switch (c.style & win::BS_TYPEMASK) {
            case win::BS_CHECKBOX:
            case win::BS_AUTOCHECKBOX:
            case win::BS_3STATE:
            case win::BS_AUTO3STATE:
                return Kind::kCheckBox;
            case win::BS_RADIOBUTTON:
            case win::BS_AUTORADIOBUTTON:
                return Kind::kRadioButton;
            case win::BS_GROUPBOX:
                return Kind::kGroupBox;
            default:
                return Kind::kPushButton;
        }
    }
    if (cls == "borbtn") {
        bwcc = true;
        return Kind::kPushButton;
    }
    if (cls == "borcheck") return Kind::kCheckBox;
    if (cls == "borradio") return Kind::kRadioButton;
    if (cls == "borshade") return Kind::kFrame;
    if (cls == "static" || cls == "borstatic") {
        const DWORD type = c.style & win::SS_TYPEMASK;
        // Relies on the rectangle and frame styles being consecutive values; make_frame further
        // relies on the rectangles coming before the frames.
        if (type >= win::SS_BLACKRECT && type <= win::SS_WHITEFRAME) return Kind::kFrame;
        return Kind::kStatic;
    }
    if (cls == "edit") return Kind::kEdit;
    if (cls == "listbox") return Kind::kListBox;
    if (cls == "combobox") return Kind::kComboBox;
    if (cls == "scrollbar") return Kind::kScrollBar;
    // An unknown class still yields a widget, so the lists in build_controls keep one entry for
    // each template control.
    qWarning("control %d has the unknown class \"%s\"; shown as text", c.id, c.class_name.c_str());
    return Kind::kStatic;
}

// Decides both who may get a focus policy in place and who can receive a static's mnemonic, so a
// new input kind must be added here to be reachable by keyboard.
bool focusable(Kind k) {
    return k == Kind::kPushButton || k == Kind::kCheckBox || k == Kind::kRadioButton || k == Kind::kEdit ||
           k == Kind::kListBox || k == Kind::kComboBox || k == Kind::kScrollBar;
}

// "&Name" without its mnemonic marks ("&&" stays one "&").
QString strip_mnemonic(const QString& s) {
    QString out;
    for (int i = 0; i < s.size(); ++i) {
        // Skipping to the character after the mark lets the append below take it as it is: "&Name"
        // becomes "Name" and "A && B" becomes "A & B". A lone mark at the end is dropped.
        if (s[i] == QLatin1Char('&') && i + 1 < s.size())
            ++i;
        else if (s[i] == QLatin1Char('&'))
            continue;
        out += s[i];
    }
    return out;
}

QWidget* make_frame(const win::ControlTemplate& c, QWidget* parent, const BaseUnits& u, bool shade) {
    const QString text = QString::fromStdString(c.text);
    const DWORD type = c.style & (shade ? kShadeKindBits : win::SS_TYPEMASK);
    const int w = u.px_x(c.cx), h = u.px_y(c.cy);
    // Custom-control shades: 1 recessed group, 2/3 horizontal/vertical dip,
    // 4/5 horizontal/vertical bump, 6 raised group. A thin shade is a line.
    bool line = shade ? ((type >= 2 && type <= 5) || w <= 4 || h <= 4) : false;
    // A frame with a text becomes a QGroupBox, though its kind stays kFrame. The line test comes
    // first, so a shade thin enough to be a line does not show its text.
    if (!line && !text.isEmpty()) return new QGroupBox(text, parent);
    auto* f = new QFrame(parent);
    if (line) {
        bool dip_or_bump = type >= 2 && type <= 5;
        // The dip and bump styles state their direction; a shade that is a line just because it is
        // thin follows its longer side. One of 200 by 3 pixels with style 1 becomes a horizontal
        // line.
        bool vertical = dip_or_bump ? (type == 3 || type == 5) : h > w;
        f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
        f->setFrameShadow((type == 4 || type == 5) ? QFrame::Raised : QFrame::Sunken);
    } else if (shade) {
        f->setFrameShape(QFrame::Panel);
        f->setFrameShadow(type == 6 ? QFrame::Raised : QFrame::Sunken);
    } else if (type >= win::SS_BLACKFRAME) {
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(QFrame::Plain);
    } else {
        f->setFrameShape(QFrame::Box);
        // A QFrame does not paint its background unless told to; with this set, it is filled with
        // the palette's Window colour chosen below.
        f->setAutoFillBackground(true);
        QPalette p = f->palette();
        p.setColor(QPalette::Window, type == win::SS_BLACKRECT  ? QColor(Qt::black)
                                     : type == win::SS_GRAYRECT ? QColor(Qt::gray)
                                                                : QColor(Qt::white));
        f->setPalette(p);
    }
    return f;
}

Qt::ScrollBarPolicy policy(DWORD style, DWORD bar, bool always) {
    if (!(style & bar)) return Qt::ScrollBarAlwaysOff;
    return always ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded;
}

// ---- one maker per control kind ----

// What every maker needs: the dialog, its units, the language of its module
// (for the standard buttons' texts) and where notifications go.
struct Context {
    QWidget* dialog;
    // The references in this struct are meant for the duration of build_controls. Anything that
    // outlives it, such as a signal handler, must copy what it needs, as the makers do with notify
    // and the id.
    const BaseUnits& units;
    const QString& locale;
    const Notify& notify;
};

QWidget* make_push_button(const win::ControlTemplate& c, const Context& x, bool bwcc) {
    auto* b = new QPushButton(QString::fromStdString(c.text), x.dialog);
    // Qt would otherwise let a focused push button of a QDialog become the default button by
    // itself; here the BS_DEFPUSHBUTTON style decides.
    b->setAutoDefault(false);
    if ((c.style & win::BS_TYPEMASK) == win::BS_DEFPUSHBUTTON) b->setDefault(true);
    if (const StandardButton* sb = bwcc ? standard_button(c.id) : nullptr) {
        b->setIcon(b->style()->standardIcon(sb->pixmap, nullptr, b));
        // the language of the dialog's module, as its message boxes
        b->setText(QString::fromStdString(win::standard_button_text(sb->button, x.locale.toStdString())));
    }
    // Naming b as the context object ends the connection with the button, so the captured pointer
    // is not used after its deletion.
    QObject::connect(b, &QPushButton::clicked, b, [notify = x.notify, id = c.id, b] { notify(id, BN_CLICKED, b); });
    return b;
}

QWidget* make_check_box(const win::ControlTemplate& c, const Context& x) {
    const DWORD type = c.style & win::BS_TYPEMASK;
    // Only the two plain types wait for the program. A style with any other type bits, as a
    // "BorCheck" may carry, counts as automatic.
    bool automatic = type != win::BS_CHECKBOX && type != win::BS_3STATE;
    auto* b = new CheckBox(QString::fromStdString(c.text), x.dialog, automatic);
    b->setTristate(type == win::BS_3STATE || type == win::BS_AUTO3STATE);
    // Right-to-left layout puts the box on the right of its text.
    if (c.style & win::BS_LEFTTEXT) b->setLayoutDirection(Qt::RightToLeft);
    QObject::connect(b, &QCheckBox::clicked, b, [notify = x.notify, id = c.id, b] { notify(id, BN_CLICKED, b); });
    return b;
}

QWidget* make_radio_button(const win::ControlTemplate& c, const Context& x) {
    auto* b =
        new RadioButton(QString::fromStdString(c.text), x.dialog, (c.style & win::BS_TYPEMASK) != win::BS_RADIOBUTTON);
    if (c.style & win::BS_LEFTTEXT) b->setLayoutDirection(Qt::RightToLeft);
    QObject::connect(b, &QRadioButton::clicked, b, [notify = x.notify, id = c.id, b] { notify(id, BN_CLICKED, b); });
    return b;
}

QWidget* make_static(const win::ControlTemplate& c, const Context& x) {
    const DWORD type = c.style & win::SS_TYPEMASK;
    auto* l = new QLabel(QString::fromStdString(c.text), x.dialog);
    l->setTextFormat(Qt::PlainText);
    Qt::Alignment h = type == win::SS_CENTER  ? Qt::AlignHCenter
                      : type == win::SS_RIGHT ? Qt::AlignRight
                                              : Qt::AlignLeft;
    l->setAlignment(h | Qt::AlignTop);
    bool wraps = type == win::SS_LEFT || type == win::SS_CENTER || type == win::SS_RIGHT;
    // Wraps only when the control has room for two lines of the dialog's font: at a line height of
    // 16 pixels it must be at least 32 high. The dialog must therefore have its font before its
    // controls are built.
    l->setWordWrap(wraps && x.units.px_y(c.cy) >= 2 * QFontMetrics(x.dialog->font()).height());
    // The text of an SS_ICON control names an icon resource and is not meant to be read by the
    // user.
    if (type == win::SS_ICON) l->clear();
    return l;
}

QWidget* make_multiline_edit(const win::ControlTemplate& c, const Context& x) {
    const DWORD style = c.style;
    auto* e = new QPlainTextEdit(x.dialog);
    e->setPlainText(QString::fromStdString(c.text));
    e->setReadOnly(style & win::ES_READONLY);
    e->setFrameShape((style & win::WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    e->setVerticalScrollBarPolicy(policy(style, win::WS_VSCROLL, false));
    e->setHorizontalScrollBarPolicy(policy(style, win::WS_HSCROLL, false));
    if (!(style & win::WS_HSCROLL) && !(style & win::ES_AUTOHSCROLL))
        e->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    else
        e->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Connected after the initial text is set, so filling in the template's text sends no
    // EN_CHANGE. Later changes made by the program do send it.
    QObject::connect(e, &QPlainTextEdit::textChanged, e,
                     [notify = x.notify, id = c.id, e] { notify(id, EN_CHANGE, e); });
    return e;
}

QWidget* make_line_edit(const win::ControlTemplate& c, const Context& x) {
    const DWORD style = c.style;
    auto* e = new QLineEdit(x.dialog);
    // Installs the case rules without a limit. It has to happen here with the template's style,
    // because later calls of set_text_limit find this validator and change only its limit.
    set_text_limit(e, 0, style);
    // build_controls sets the same properties again afterwards; here they are already in place
    // when set_widget_text runs.
    set_control_props(e, c.id, style, Kind::kEdit);
    set_widget_text(e, QString::fromStdString(c.text));
    if (style & win::ES_PASSWORD) e->setEchoMode(QLineEdit::Password);
    e->setReadOnly(style & win::ES_READONLY);
    e->setFrame(style & win::WS_BORDER);
    const DWORD align = style & kEditAlignBits;
    Qt::Alignment h = align == win::ES_CENTER  ? Qt::AlignHCenter
                      : align == win::ES_RIGHT ? Qt::AlignRight
                                               : Qt::AlignLeft;
    e->setAlignment(h | Qt::AlignVCenter);
    QObject::connect(e, &QLineEdit::textChanged, e, [notify = x.notify, id = c.id, e] { notify(id, EN_CHANGE, e); });
    return e;
}

QWidget* make_list_box(const win::ControlTemplate& c, const Context& x) {
    const DWORD style = c.style;
    auto* l = new ListBox(x.dialog);
    l->setItemDelegate(new TabDelegate(l, x.units));
    // LBS_MULTIPLESEL is tested first and wins when both selection styles are set.
    l->setSelectionMode((style & win::LBS_MULTIPLESEL)   ? QAbstractItemView::MultiSelection
                        : (style & win::LBS_EXTENDEDSEL) ? QAbstractItemView::ExtendedSelection
                                                         : QAbstractItemView::SingleSelection);
    l->setFrameShape((style & win::WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
    bool always = style & win::LBS_DISABLENOSCROLL;
    l->setVerticalScrollBarPolicy(policy(style, win::WS_VSCROLL, always));
    l->setHorizontalScrollBarPolicy(policy(style, win::WS_HSCROLL, always));
    l->setUniformItemSizes(true);
    l->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (style & win::LBS_NOTIFY) {
        // Qt emits this signal for selection changes made by program code too, and the handler
        // does not tell them from the user's.
        QObject::connect(l, &QListWidget::itemSelectionChanged, l,
                         [notify = x.notify, id = c.id, l] { notify(id, LBN_SELCHANGE, l); });
        QObject::connect(l, &QListWidget::itemDoubleClicked, l,
                         [notify = x.notify, id = c.id, l] { notify(id, LBN_DBLCLK, l); });
    }
    return l;
}

QWidget* make_combo_box(const win::ControlTemplate& c, const Context& x) {
    auto* cb = new QComboBox(x.dialog);
    bool editable = (c.style & kComboTypeBits) != win::CBS_DROPDOWNLIST;
    cb->setEditable(editable);
    // Without this, Enter in the edit part would add the typed text to the list as a new line.
    // Removing the completer below likewise stops Qt from finishing what the user types.
    cb->setInsertPolicy(QComboBox::NoInsert);
    if (editable) {
        cb->setCompleter(nullptr);
        cb->setEditText(QString::fromStdString(c.text));
        // textEdited fires for the user's typing but not for setText, unlike the textChanged used
        // for edits. lineEdit() is null for a combo box that is not editable, so this belongs
        // inside the branch.
        QObject::connect(cb->lineEdit(), &QLineEdit::textEdited, cb,
                         [notify = x.notify, id = c.id, cb] { notify(id, CBN_EDITCHANGE, cb); });
    }
    QObject::connect(cb, &QComboBox::currentIndexChanged, cb,
                     [notify = x.notify, id = c.id, cb] { notify(id, CBN_SELCHANGE, cb); });
    return cb;
}

QWidget* make_control(Kind kind, const win::ControlTemplate& c, const Context& x, bool bwcc) {
    switch (kind) {
        case Kind::kPushButton:
            return make_push_button(c, x, bwcc);
        case Kind::kCheckBox:
            return make_check_box(c, x);
        case Kind::kRadioButton:
            return make_radio_button(c, x);
        case Kind::kGroupBox:
            return new QGroupBox(QString::fromStdString(c.text), x.dialog);
        case Kind::kFrame:
            // Frames come from two classes whose low style bits mean different things, so
            // make_frame has to be told which set applies.
            return make_frame(c, x.dialog, x.units, lower(c.class_name) == "borshade");
        case Kind::kStatic:
            return make_static(c, x);
        case Kind::kEdit:
            return (c.style & win::ES_MULTILINE) ? make_multiline_edit(c, x) : make_line_edit(c, x);
        case Kind::kListBox:
            return make_list_box(c, x);
        case Kind::kComboBox:
            return make_combo_box(c, x);
        case Kind::kScrollBar:
            return new QScrollBar((c.style & win::SBS_VERT) ? Qt::Vertical : Qt::Horizontal, x.dialog);
        case Kind::kNone:
            break;
    }
    // Not reached for the kinds kind_for returns. build_controls uses the result without a null
    // test, so a new kind needs its own case above.
    return nullptr;
}

// Where the template puts the control, whether it shows, takes input and
// takes the focus with Tab.
void place(QWidget* w, Kind kind, const win::ControlTemplate& c, const Context& x) {
    const BaseUnits& u = x.units;
    int height = u.px_y(c.cy);
    if (kind == Kind::kComboBox) {
        // The template's height includes the dropped-down list.
        auto* cb = static_cast<QComboBox*>(w);
        height = cb->sizeHint().height();
        int line = std::max(1, QFontMetrics(x.dialog->font()).height());
        // What the template's height leaves below the closed box decides how many lines drop down:
        // 100 pixels with a box of 24 and lines of 16 give (100 - 24) / 16 = 4. At least one line
        // is shown even if the template gives no room.
        cb->setMaxVisibleItems(std::max(1, (u.px_y(c.cy) - height) / line));
    }
    w->setGeometry(u.px_x(c.x), u.px_y(c.y), size_px(u.px_x(c.cx)), size_px(height));
    // Hiding a child explicitly keeps it hidden when the dialog is shown; the other controls are
    // left alone and appear together with the dialog.
    if (!(c.style & win::WS_VISIBLE)) w->setVisible(false);
    if (c.style & win::WS_DISABLED) w->setEnabled(false);
    if (focusable(kind))
        w->setFocusPolicy((c.style & win::WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    else
        w->setFocusPolicy(Qt::NoFocus);
}

// ---- what the controls of a dialog do together ----

using Made = std::vector<std::pair<int, QWidget*>>;

// Radio groups: the automatic ones of one WS_GROUP run exclude each other.
void link_radio_groups(const Made& made, const std::vector<Kind>& kinds, const std::vector<int>& groups) {
    // made, kinds and groups are parallel lists, one entry per control. Each radio button receives
    // the whole run, itself included, in template order, which is also the order the arrow keys
    // follow.
    for (size_t i = 0; i < made.size(); ++i) {
        auto* r = dynamic_cast<RadioButton*>(made[i].second);
        if (!r) continue;
        for (size_t j = 0; j < made.size(); ++j)
            if (groups[j] == groups[i] && kinds[j] == Kind::kRadioButton)
                r->group.emplace_back(static_cast<QRadioButton*>(made[j].second));
    }
}

// Tab order: template order.
void set_tab_order(const Made& made) {
    QWidget* previous = nullptr;
    for (const auto& [id, w] : made) {
        // StrongFocus is what place gives to controls with WS_TABSTOP, so place must have run
        // before. The rest are linked pairwise, each to the one before it.
        if (w->focusPolicy() != Qt::StrongFocus) continue;
        if (previous) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// A static's mnemonic moves to the next control that takes the focus.
void give_mnemonics(const Made& made, const std::vector<Kind>& kinds) {
    for (size_t i = 0; i < made.size(); ++i) {
        auto* l = qobject_cast<QLabel*>(made[i].second);
        if (!l || kinds[i] != Kind::kStatic) continue;
        const DWORD style = style_of(l);
        QWidget* buddy = nullptr;
        // The search runs forward from the static and skips what cannot take the focus: for
        // "&Name:" followed by a frame and an edit, the edit gets the mnemonic.
        if (!(style & win::SS_NOPREFIX) && l->text().contains(QLatin1Char('&')))
            for (size_t j = i + 1; j < made.size() && !buddy; ++j)
                if (focusable(kinds[j])) buddy = made[j].second;
        if (buddy) {
            l->setBuddy(buddy);
            l->setTextFormat(Qt::PlainText);
        } else if (!(style & win::SS_NOPREFIX)) {
            // A QLabel without a buddy would show the mark as a plain "&", so it is taken out.
            // With SS_NOPREFIX the character is part of the text and stays.
            l->setText(strip_mnemonic(l->text()));
        }
    }
}

}  // namespace

QFont template_font(const win::DialogTemplate& t) {
    QFont f = QApplication::font("QDialog");
    // Without a size the desktop's dialog font is used as it is, and the template's face is
    // ignored too.
    if (t.font_size <= 0) return f;
    static const char* const kStandard[] = {"", "helv", "ms sans serif", "ms shell dlg", "ms shell dlg 2", "system"};
    const std::string face = lower(t.font_face);
    bool is_standard = std::find(std::begin(kStandard), std::end(kStandard), face) != std::end(kStandard);
    if (!is_standard) f.setFamily(QString::fromStdString(t.font_face));
    // The templates were drawn for an 8 point font: the desktop's standard
    // size stands for 8 points, other sizes scale with it.
    if (t.font_size != 8) {
        // With a 10 point desktop font, a template size of 8 stays at 10 and a size of 10 gives 10
        // * 10 / 8 = 12.5 points. A font set in pixels reports no positive point size, so its
        // pixel size is scaled instead.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * t.font_size / 8.0);
        else
            f.setPixelSize(std::max(1, f.pixelSize() * t.font_size / 8));
    }
    return f;
}

BaseUnits base_units(const QFont& font) {
    QFontMetrics fm(font);
    BaseUnits u;
    int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The sample has 52 letters, so width / 26 is twice the average width, and adding 1 before
    // halving rounds it: a width of 338 gives 13, then 7. Both units are kept at 1 or more so that
    // no size collapses to nothing.
    u.x = std::max(1, (width / 26 + 1) / 2);
    u.y = std::max(1, fm.height());
    return u;
}

// Creates the rules on the first call and afterwards only changes the limit, so style has no
// effect on an edit that already has them. The edit is their parent and deletes them, since
// setValidator takes no ownership. Negative limits count as none, and text already present is not
// shortened here.
void set_text_limit(QLineEdit* edit, int max_bytes, DWORD style) {
    if (!edit) return;
    auto* rules = dynamic_cast<TextRules*>(const_cast<QValidator*>(edit->validator()));
    if (!rules) {
        rules = new TextRules(edit, style);
        edit->setValidator(rules);
    }
    rules->max_bytes = std::max(0, max_bytes);
}

bool set_tab_stops(QWidget* list, const std::vector<int>& dialog_units) {
    auto* l = qobject_cast<QListWidget*>(list);
    auto* d = l ? dynamic_cast<TabDelegate*>(l->itemDelegate()) : nullptr;
    if (!d) return false;
    d->set_stops(dialog_units);
    // A repaint is enough, because tab stops change where columns are drawn but not the size of
    // the lines.
    l->viewport()->update();
    return true;
}

void set_horizontal_extent(QWidget* list, int pixels) {
    auto* l = qobject_cast<QListWidget*>(list);
    auto* d = l ? dynamic_cast<TabDelegate*>(l->itemDelegate()) : nullptr;
    if (!d) return;
    d->set_extent(pixels);
    // The extent is part of the size hint, so the lines must be laid out again before the scroll
    // range can follow.
    l->doItemsLayout();
}

// Returns id and widget pairs in template order; an id used several times appears several times.
// The widgets are children of dialog, which deletes them, so the caller must not.
std::vector<std::pair<int, QWidget*>> build_controls(QWidget* dialog, const win::DialogTemplate& t, const BaseUnits& u,
                                                     const QString& locale, const Notify& notify) {
    const Context context{dialog, u, locale, notify};
    std::vector<std::pair<int, QWidget*>> made;
    std::vector<Kind> kinds;
    std::vector<int> groups;
    std::vector<QWidget*> frames;
    int group = 0;
    for (const win::ControlTemplate& c : t.controls) {
        bool bwcc = false;
        const Kind kind = kind_for(c, bwcc);
        QWidget* w = make_control(kind, c, context, bwcc);
        if (kind == Kind::kGroupBox || kind == Kind::kFrame) frames.push_back(w);
        set_control_props(w, c.id, c.style, kind);
        place(w, kind, c, context);
        // Counted up before the number is stored, so the control carrying WS_GROUP opens the new
        // run, whatever its kind. Two radio buttons, a push button with WS_GROUP and a third radio
        // button get 0, 0, 1, 1, and the third does not exclude the first two.
        if (c.style & win::WS_GROUP) ++group;
        made.emplace_back(c.id, w);
        kinds.push_back(kind);
        groups.push_back(group);
    }
    link_radio_groups(made, kinds, groups);
    set_tab_order(made);
    give_mnemonics(made, kinds);
    // Frames lie under the controls they surround and let the mouse through.
    for (QWidget* f : frames) {
        f->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Done after all controls exist. Each call moves a frame to the very bottom, so of two
        // overlapping frames the one later in the template ends up lower.
        f->lower();
    }
    return made;
}

}  // namespace owl::detail
