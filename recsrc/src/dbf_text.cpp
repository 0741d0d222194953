// dBASE text in its code page (see dbf_text.h).
#include "dbf_text.h"

#include "dbf_file.h"

#include <tarvello/recsrc/zajem.h>

#include <cstring>
#include <vector>

namespace recsrc::dbf {
namespace {

// The code page of each open data file, by Handle (the file's slot).
std::vector<const cp::Converter*>& ByHandle()
{
    static std::vector<const cp::Converter*> table;
    return table;
}

}  // namespace

void SetCodePage(const TZajem& z, const cp::Converter& converter)
{
    if (z.Handle == 0) return;
    std::vector<const cp::Converter*>& table = ByHandle();
    if (table.size() < z.Handle) table.resize(z.Handle, nullptr);
    table[z.Handle - 1u] = &converter;
}

void ChooseCodePage(const TZajem& z)
{
    int number = cp::OfLanguageDriver(z.Header[29]);
    if (number == 0) number = cp::SettingCodePage();
    SetCodePage(z, cp::Converter::Get(number));
}

void ForgetCodePage(const TZajem& z)
{
    std::vector<const cp::Converter*>& table = ByHandle();
    if (z.Handle != 0 && z.Handle <= table.size()) table[z.Handle - 1u] = nullptr;
}

const cp::Converter& CodePageOf(const TZajem& z)
{
    const std::vector<const cp::Converter*>& table = ByHandle();
    if (z.Handle != 0 && z.Handle <= table.size() && table[z.Handle - 1u]) return *table[z.Handle - 1u];
    return cp::Converter::Get(cp::kAsStored);
}

int CopyFieldText(const TZajem& z, int i, int size, char* out)
{
    const unsigned length = FieldLengthOf(z, i);
    if (!out || size <= 0 || length >= static_cast<unsigned>(size)) return ErrDbf;
    const char* field = reinterpret_cast<const char*>(z.RecBuf + FieldOffsetOf(z, i));
    unsigned begin = 0, end = length;
    while (begin < end && field[begin] == ' ') ++begin;
    while (end > begin && field[end - 1] == ' ') --end;
    std::memset(out, 0, static_cast<std::size_t>(size));
    CodePageOf(z).ToUtf8(std::string_view(field + begin, end - begin), out, static_cast<std::size_t>(size - 1));
    return 0;
}

std::string KeyText(const TZajem& z, const std::string& key)
{
    std::string text;
    CodePageOf(z).ToUtf8(key, text);
    return text;
}

bool FileBytes(const TZajem& z, const char* value, std::string& out)
{
    return CodePageOf(z).FromUtf8(value ? value : "", out);
}

}  // namespace recsrc::dbf
