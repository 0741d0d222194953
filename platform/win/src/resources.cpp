// Resource ids and lookups in a parsed resource set.
#include <tarvello/platform/win/resources.h>
#include <tarvello/platform/win/styles.h>
#include <tarvello/platform/win/windir.h>

#include <charconv>
#include <cstdint>

namespace win {

namespace {

// "#123" is the number 123 (1..65535).
bool numeric_name(std::string_view s, std::uint16_t& n) {
    if (s.size() < 2 || s[0] != '#') return false;
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), v);
    // The digits must reach the end of the text: "#12a" stops early, "#0" and "#70000" are out of
    // range. All of these leave n untouched and stay ordinary names.
    if (ec != std::errc() || p != s.data() + s.size() || v == 0 || v > 0xFFFF) return false;
    n = std::uint16_t(v);
    return true;
}

}  // namespace

// Keeps the low 16 bits only, so 65537 becomes 1.
ResId::ResId(int number) : number_(std::uint16_t(number)) {}

ResId::ResId(const char* name) {
    // A "pointer" below 0x10000 is a number passed where a name may stand
    // (the MAKEINTRESOURCE convention of callers written for Windows).
    auto value = reinterpret_cast<std::uintptr_t>(name);
    // Must come before any read through name, since such a value is not an address. A null pointer
    // also lands here and gives the number 0.
    if (value < 0x10000) {
        number_ = std::uint16_t(value);
        return;
    }
    std::string_view s(name);
    // The text "#12" is stored as the number 12, just as ResId(12) would be; name_ is filled only
    // for real names.
    if (!numeric_name(s, number_)) name_ = std::string(s);
}

ResId::ResId(std::string_view name) {
    if (!numeric_name(name, number_)) name_ = std::string(name);
}

std::string ResId::to_string() const {
    return is_number() ? std::to_string(number_) : name_;
}

bool operator==(const ResId& a, const ResId& b) {
    // A number never equals a name; two names match without regard to ASCII case.
    if (a.is_number() != b.is_number()) return false;
    return a.is_number() ? a.number_ == b.number_ : equal_ignoring_case(a.name_, b.name_);
}

const ControlTemplate* DialogTemplate::control(int control_id) const {
    // With duplicate ids the first control wins. The result points into controls, so it must not
    // be used after that element is moved or destroyed.
    for (const ControlTemplate& c : controls)
        if (c.id == control_id) return &c;
    return nullptr;
}

bool MenuItem::is_popup() const {
    return (flags & MF_POPUP) != 0;
}
bool MenuItem::is_separator() const {
    return (flags & MF_SEPARATOR) != 0;
}

const DialogTemplate* ResourceSet::dialog(const ResId& id) const {
    for (const DialogTemplate& d : dialogs)
        if (d.id == id) return &d;
    return nullptr;
}

const MenuTemplate* ResourceSet::menu(const ResId& id) const {
    for (const MenuTemplate& m : menus)
        if (m.id == id) return &m;
    return nullptr;
}

const std::string* ResourceSet::string(std::uint16_t id) const {
    auto it = strings.find(id);
    // Points into the table itself: a present but empty string gives a non-null pointer, and only
    // a missing id gives null.
    return it == strings.end() ? nullptr : &it->second;
}

}  // namespace win
