// Level names and codes.
#include "levels.h"

#include "module.h"
#include "tables.h"

#include <tarvello/platform/owl/controls.h>

#include <QString>

namespace login::detail {
namespace {
// Decimal spellings of the level codes. Entry i belongs to kLevelCodes[i] and to names[i], so the
// three tables must keep the same order.
constexpr const char* kLevelTexts[7] = {"0", "1", "10", "20", "30", "40", "100"};
}

void load_level_names(LevelNameTable& names) {
    for (int i = 0; i < 7; ++i)
        load_text(level_string_id(kLevelCodes[i]), names[i], sizeof names[i]);
}

const char* level_name(const LevelNameTable& names, int code) {
    for (int i = 0; i < 7; ++i)
        if (kLevelCodes[i] == code) return names[i];
    return names[0];
}

int level_code(const LevelNameTable& names, const char* name) {
    const QString wanted = QString::fromUtf8(name ? name : "").left(30);
    for (int i = 0; i < 7; ++i)
        if (wanted.compare(QString::fromUtf8(names[i]).left(30), Qt::CaseInsensitive) == 0) return kLevelCodes[i];
    return 0;
}

void add_level_names(const LevelNameTable& names, TComboBox& box) {
    // Starts at index 1, so the name of code 0 is not offered for choice.
    for (int i = 1; i < 7; ++i)
        box.AddString(names[i]);
}

const char* selected_level_text(const LevelNameTable& names, TComboBox& box) {
    char text[64] = {};
    box.GetText(text, sizeof text);
    // An empty box skips the lookup, because an empty text would match a name that is itself
    // empty. A box showing names[3] gives kLevelCodes[3], and the loop below then answers "20"
    // from static storage.
    int code = text[0] ? level_code(names, text) : 0;
    for (int i = 0; i < 7; ++i)
        if (kLevelCodes[i] == code) return kLevelTexts[i];
    return kLevelTexts[0];
}

}  // namespace login::detail
