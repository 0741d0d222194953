// The text of an open dBASE TZajem in the file's code page: which code page
// it is (the language driver byte of the header, else the setting, or what
// the caller chose with Set_Code_Page), the field and key texts handed out
// as UTF-8, and the UTF-8 search values turned into the file's bytes.
//
// The code page belongs to the open data file (its Handle): it is chosen
// when the file is opened and forgotten when it is closed.
#pragma once

#include "codepage.h"

#include <string>

class TZajem;

namespace recsrc::dbf {

// Chooses the code page of the data file just opened (Handle set, Header
// read).
void choose_code_page(const TZajem& z);
// Sets the code page of the open data file.
void set_code_page(const TZajem& z, const cp::Converter& converter);
void forget_code_page(const TZajem& z);
// The code page of the open data file (bytes as stored when none).
const cp::Converter& code_page_of(const TZajem& z);

// Field i of RecBuf without leading and trailing blanks, as UTF-8, into out
// (size bytes, zero-filled first), cut at a whole character to size - 1
// bytes; -1 when the field is not shorter than size (as for the stored
// bytes, so that a caller's buffer of the field's length + 1 is enough to
// be accepted). Binary fields come out as numbers and memo fields as their
// memo's text (dbf_file.h; its codes).
int copy_field_text(const TZajem& z, int i, int size, char* out);

// A key of the index (file bytes) as UTF-8.
std::string key_text(const TZajem& z, const std::string& key);
// A UTF-8 search value as the file's bytes; false when no key of the file
// can hold it (invalid UTF-8, a character the code page lacks).
bool file_bytes(const TZajem& z, const char* value, std::string& out);

}  // namespace recsrc::dbf
