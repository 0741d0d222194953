// dBASE text in its code page (see dbf_text.h).
#include "dbf_text.h"

#include "dbf_file.h"

#include <tarvello/recsrc/zajem.h>

#include <cstring>
#include <vector>

namespace recsrc::dbf {
namespace {

// The code page of each open data file, by Handle (the file's slot).
std::vector<const cp::Converter*>& by_handle() {
    static std::vector<const cp::Converter*> table;
    return table;
}

}  // namespace

// The table keeps only the address of converter, so it has to outlive the entry; those from
// Converter::get last as long as the process.
void set_code_page(const TZajem& z, const cp::Converter& converter) {
    if (z.Handle == 0) return;
    std::vector<const cp::Converter*>& table = by_handle();
    if (table.size() < z.Handle) table.resize(z.Handle, nullptr);
    table[z.Handle - 1u] = &converter;
}

// Needs Handle and Header already filled by open_data_file. The driver byte in the header wins
// over the setting.
void choose_code_page(const TZajem& z) {
    int number = cp::of_language_driver(z.Header[29]);
    if (number == 0) number = cp::setting_code_page();
    set_code_page(z, cp::Converter::get(number));
}

// Call it before close_data_file, which sets Handle to 0: after that nothing is cleared here, and
// the slot's next file would start with the old entry.
void forget_code_page(const TZajem& z) {
    std::vector<const cp::Converter*>& table = by_handle();
    if (z.Handle != 0 && z.Handle <= table.size()) table[z.Handle - 1u] = nullptr;
}

const cp::Converter& code_page_of(const TZajem& z) {
    const std::vector<const cp::Converter*>& table = by_handle();
    if (z.Handle != 0 && z.Handle <= table.size() && table[z.Handle - 1u]) return *table[z.Handle - 1u];
    return cp::Converter::get(cp::kAsStored);
}

int copy_field_text(const TZajem& z, int i, int size, char* out) {
    // Binary fields of dBASE 7 and Visual FoxPro tables are numbers, shown
    // as ASCII text; memo fields give their memo's text.
    if (binary_field(z, i)) return copy_binary_field(z, i, size, out);
    if (memo_field(z, i)) return copy_memo_text(z, i, size, out);
    const unsigned length = field_length_of(z, i);
    // A length equal to size is refused too, since the terminator needs a byte. UTF-8 may still
    // outgrow out: with size 11, a field of ten two-byte characters passes, and five of them (10
    // bytes) are kept.
    if (!out || size <= 0 || length >= static_cast<unsigned>(size)) return ErrDbf;
    const char* field = reinterpret_cast<const char*>(z.RecBuf + field_offset_of(z, i));
    unsigned begin = 0, end = length;
    while (begin < end && field[begin] == ' ')
        ++begin;
    while (end > begin && field[end - 1] == ' ')
        --end;
    // The zero fill supplies the terminator, which to_utf8 doesn't write.
    std::memset(out, 0, static_cast<std::size_t>(size));
    code_page_of(z).to_utf8(std::string_view(field + begin, end - begin), out, static_cast<std::size_t>(size - 1));
    return 0;
}

std::string key_text(const TZajem& z, const std::string& key) {
    std::string text;
    code_page_of(z).to_utf8(key, text);
    return text;
}

// A null value counts as empty text.
bool file_bytes(const TZajem& z, const char* value, std::string& out) {
    return code_page_of(z).from_utf8(value ? value : "", out);
}

}  // namespace recsrc::dbf
