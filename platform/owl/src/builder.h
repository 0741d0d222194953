// Makes the widgets of a dialog template: the dialog font and its base
// units, one widget per control at its converted place, radio groups, tab
// order, mnemonics, and the wiring of each control's notifications.
#pragma once

#include "core.h"

#include <tarvello/platform/win/resources.h>

#include <QFont>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QDialog;
class QWidget;

namespace owl::detail {

// Template numbers come from resource files: every converted position and
// size is kept within +-kMaxPixels, sizes are not negative.
inline constexpr int kMaxPixels = 4096;

struct BaseUnits {
    int x = 6;   // average character width in pixels
    int y = 13;  // character height in pixels
    int px_x(int du) const { return clamp((static_cast<long long>(du) * x + 2) / 4); }
    int px_y(int du) const { return clamp((static_cast<long long>(du) * y + 4) / 8); }
    static int clamp(long long px) {
        return static_cast<int>(px < -kMaxPixels ? -kMaxPixels : px > kMaxPixels ? kMaxPixels : px);
    }
};

inline int size_px(int px, int least = 0) {
    return px < least ? least : px;
}

// The font a template asks for, on this desktop.
QFont template_font(const win::DialogTemplate& t);
BaseUnits base_units(const QFont& font);

using Notify = std::function<void(int id, WORD code, QWidget* control)>;

// Makes the controls of t as children of dialog (which has font set), in
// template order; returns (id, widget) per control. locale is the language
// of the template's module ("de"; empty: English), which the texts of the
// standard buttons follow.
std::vector<std::pair<int, QWidget*>> build_controls(QWidget* dialog, const win::DialogTemplate& t,
                                                     const BaseUnits& units, const QString& locale,
                                                     const Notify& notify);

// Tab stops of a list box widget made by build_controls.
bool set_tab_stops(QWidget* list, const std::vector<int>& dialog_units);
void set_horizontal_extent(QWidget* list, int pixels);

}  // namespace owl::detail

class QLineEdit;

namespace owl::detail {

// Limits typing into a single-line edit to max_bytes bytes of UTF-8
// (0: no limit); the case style of the edit is kept.
void set_text_limit(QLineEdit* edit, int max_bytes, DWORD style);

}  // namespace owl::detail
