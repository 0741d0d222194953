// Code page conversion of dBASE text through the C library's iconv.
#include "codepage.h"

#include <tarvello/recsrc/codepage.h>

#include <tarvello/platform/win/profile.h>
#include <tarvello/platform/win/windir.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <iconv.h>

namespace recsrc::cp {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The dBASE language driver bytes and the code pages they name.
struct Driver {
    unsigned char id;
    int code_page;
};
constexpr Driver kDrivers[] = {
    {0x01, 437},  {0x02, 850},  {0x03, 1252}, {0x04, 10000}, {0x08, 865},   {0x09, 437},   {0x0A, 850},  {0x0B, 437},
    {0x0D, 437},  {0x0E, 850},  {0x0F, 437},  {0x10, 850},   {0x11, 437},   {0x12, 850},   {0x13, 932},  {0x14, 850},
    {0x15, 437},  {0x16, 850},  {0x17, 865},  {0x18, 437},   {0x19, 437},   {0x1A, 850},   {0x1B, 437},  {0x1C, 863},
    {0x1D, 850},  {0x1F, 852},  {0x22, 852},  {0x23, 852},   {0x24, 860},   {0x25, 850},   {0x26, 866},  {0x37, 850},
    {0x40, 852},  {0x4D, 936},  {0x4E, 949},  {0x4F, 950},   {0x50, 874},   {0x57, 1252},  {0x58, 1252}, {0x59, 1252},
    {0x64, 852},  {0x65, 866},  {0x66, 865},  {0x67, 861},   {0x68, 895},   {0x69, 620},   {0x6A, 737},  {0x6B, 857},
    {0x6C, 863},  {0x78, 950},  {0x79, 949},  {0x7A, 936},   {0x7B, 932},   {0x7C, 874},   {0x7D, 1255}, {0x7E, 1256},
    {0x86, 737},  {0x87, 852},  {0x88, 857},  {0x96, 10007}, {0x97, 10029}, {0x98, 10006}, {0xC8, 1250}, {0xC9, 1251},
    {0xCA, 1254}, {0xCB, 1253}, {0xCC, 1257}, {0xF0, kUtf8},
};

// The name iconv knows a code page by.
std::string iconv_name(int number) {
    switch (number) {
        case 10000:
            return "MACINTOSH";
        case 10006:
            return "MAC-GREEK";
        case 10007:
            return "MAC-CYRILLIC";
        case 10029:
            return "MAC-CENTRALEUROPE";
        default:
            return "CP" + std::to_string(number);
    }
}

bool is_multibyte(int number) {
    return number == 932 || number == 936 || number == 949 || number == 950;
}

// One iconv descriptor, closed when it goes out of scope.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Converts what it can of [*in, *in + *in_left) into [*out, ...); the
    // iconv result, errno telling why it stopped.
    std::size_t convert(const char** in, std::size_t* in_left, char** out, std::size_t* out_left) {
        return iconv(cd_, const_cast<char**>(in), in_left, out, out_left);
    }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }
    // Converts from in until all of it is converted or a byte cannot be,
    // appending to out. Answers how many characters were converted lossily
    // (that the target lacks), or -1 with errno set and in at the byte that
    // could not be converted.
    std::size_t convert_all(const char*& in, std::size_t& in_left, std::string& out) {
        char buffer[256];
        std::size_t lossy = 0;
        while (in_left > 0) {
            char* q = buffer;
            std::size_t out_left = sizeof buffer;
            std::size_t r = convert(&in, &in_left, &q, &out_left);
            out.append(buffer, sizeof buffer - out_left);
            if (r == static_cast<std::size_t>(-1)) {
                if (errno == E2BIG) continue;
                return r;
            }
            lossy += r;
        }
        return lossy;
    }

private:
    iconv_t cd_;
};

// Decodes one character of strict UTF-8 at text[i] (no overlong forms, no
// surrogates, nothing above U+10FFFF) and moves i behind it; false, with i
// unchanged, for a byte that starts no valid character.
bool decode_utf8(std::string_view text, std::size_t& i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    std::size_t n = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 1, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3, c = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (text.size() - i <= n) return false;
    for (std::size_t k = 1; k <= n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return false;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    i += n + 1;
    return true;
}

}  // namespace

int of_language_driver(unsigned char driver) {
    for (const Driver& d : kDrivers)
        if (d.id == driver) return d.code_page;
    return 0;
}

int setting_code_page() {
    int number = win::GetPrivateProfileInt("dBASE", "CodePage", kDefaultCodePage, "KORVANE.INI");
    return number > 0 ? number : kDefaultCodePage;
}

const Converter& Converter::get(int number) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Converter>> made;  // kept for the process
    std::lock_guard<std::mutex> lock(mutex);
    auto& slot = made[number];
    if (!slot) slot = std::make_unique<Converter>(number);
    return *slot;
}

Converter::Converter(int number) : number_(number), iconv_name_(iconv_name(number)) {
    if (number == kAsStored) {
        mode_ = Mode::kAsStored;
        known_ = true;
        return;
    }
    if (number == kUtf8) {
        mode_ = Mode::kUtf8;
        known_ = true;
        return;
    }
    Iconv cd("UTF-8", iconv_name_.c_str());
    known_ = cd.ok();
    if (known_ && is_multibyte(number)) {
        mode_ = Mode::kMultibyte;
        return;
    }
    // The table: each byte converted alone; no character gives U+FFFD.
    for (int b = 0; b < 256; ++b) {
        Char& entry = table_[static_cast<std::size_t>(b)];
        char in = static_cast<char>(b);
        char utf8[8] = {};
        std::size_t written = 0;
        if (known_) {
            cd.reset();
            const char* p = &in;
            std::size_t in_left = 1;
            char* q = utf8;
            std::size_t out_left = sizeof utf8;
            if (cd.convert(&p, &in_left, &q, &out_left) != static_cast<std::size_t>(-1) && in_left == 0)
                written = sizeof utf8 - out_left;
        } else if (b < 0x80) {
            utf8[0] = in;
            written = 1;
        }
        if (written == 0 || written > sizeof entry.bytes) {
            std::memcpy(entry.bytes, kReplacement, 3);
            entry.length = 3;
            continue;
        }
        std::memcpy(entry.bytes, utf8, written);
        entry.length = static_cast<unsigned char>(written);
        std::size_t i = 0;
        char32_t c = 0;
        if (decode_utf8(std::string_view(utf8, written), i, c)) bytes_.try_emplace(c, static_cast<unsigned char>(b));
    }
}

void Converter::to_utf8(std::string_view bytes, std::string& out) const {
    switch (mode_) {
        case Mode::kAsStored:
            out.append(bytes);
            return;
        case Mode::kMultibyte:
            to_utf8_multibyte(bytes, out);
            return;
        case Mode::kUtf8:
            for (std::size_t i = 0; i < bytes.size();) {
                std::size_t start = i;
                char32_t c = 0;
                if (decode_utf8(bytes, i, c)) {
                    out.append(bytes.substr(start, i - start));
                } else {
                    out += kReplacement;
                    ++i;
                }
            }
            return;
        case Mode::kTable:
            for (char b : bytes) {
                const Char& entry = table_[static_cast<unsigned char>(b)];
                out.append(entry.bytes, entry.length);
            }
            return;
    }
}

std::size_t Converter::to_utf8(std::string_view bytes, char* out, std::size_t room) const {
    if (mode_ == Mode::kTable) {
        // The hot path of every field read: no allocation.
        std::size_t n = 0;
        for (char b : bytes) {
            const Char& entry = table_[static_cast<unsigned char>(b)];
            if (n + entry.length > room) break;
            std::memcpy(out + n, entry.bytes, entry.length);
            n += entry.length;
        }
        return n;
    }
    std::string text;
    to_utf8(bytes, text);
    std::size_t n = mode_ == Mode::kAsStored ? (text.size() < room ? text.size() : room) : win::utf8_cut(text, room);
    std::memcpy(out, text.data(), n);
    return n;
}

void Converter::to_utf8_multibyte(std::string_view bytes, std::string& out) const {
    Iconv cd("UTF-8", iconv_name_.c_str());
    if (!cd.ok()) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out += kReplacement;
        return;
    }
    const char* in = bytes.data();
    std::size_t in_left = bytes.size();
    while (cd.convert_all(in, in_left, out) == static_cast<std::size_t>(-1)) {
        // A byte that starts no character, or a character cut off at the
        // end: one replacement for the byte, then go on behind it.
        out += kReplacement;
        ++in;
        --in_left;
        cd.reset();
    }
}

namespace {

// True when text is whole UTF-8 characters.
bool is_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        if (!decode_utf8(text, i, c)) return false;
    }
    return true;
}

}  // namespace

bool Converter::from_utf8(std::string_view text, std::string& out) const {
    out.clear();
    switch (mode_) {
        case Mode::kAsStored:
            out.assign(text);
            return true;
        case Mode::kUtf8:
            if (!is_utf8(text)) return false;
            out.assign(text);
            return true;
        case Mode::kTable:
            for (std::size_t i = 0; i < text.size();) {
                char32_t c = 0;
                if (!decode_utf8(text, i, c)) return false;
                auto it = bytes_.find(c);
                if (it == bytes_.end()) return false;
                out += static_cast<char>(it->second);
            }
            return true;
        case Mode::kMultibyte: {
            if (!is_utf8(text)) return false;
            Iconv cd(iconv_name_.c_str(), "UTF-8");
            if (!cd.ok()) return false;
            const char* in = text.data();
            std::size_t in_left = text.size();
            // A lossy conversion (a character the code page lacks) fails too.
            return cd.convert_all(in, in_left, out) == 0;
        }
    }
    return false;
}

}  // namespace recsrc::cp

// ---- the public functions (<tarvello/recsrc/codepage.h>) -------------------

namespace recsrc {

int CodePageOfLanguageDriver(unsigned char driver) {
    return cp::of_language_driver(driver);
}
int DbfCodePageSetting() {
    return cp::setting_code_page();
}
bool CodePageKnown(int code_page) {
    return code_page != cp::kAsStored && cp::Converter::get(code_page).known();
}

std::string CodePageToUtf8(int code_page, std::string_view bytes) {
    std::string out;
    cp::Converter::get(code_page).to_utf8(bytes, out);
    return out;
}

bool Utf8ToCodePage(int code_page, std::string_view text, std::string& out) {
    return cp::Converter::get(code_page).from_utf8(text, out);
}

}  // namespace recsrc
