// The code page of an open dBASE file's text, as the caller sets it.
#include "dbf_text.h"
#include "library.h"

#include <tarvello/recsrc/zajem.h>

using namespace recsrc;

int TZajem::Set_Code_Page(int code_page) {
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    if (Handle == 0) return ErrDbf;
    const cp::Converter& converter = cp::Converter::get(code_page);
    if (!converter.known()) return ErrDbf;
    dbf::set_code_page(*this, converter);
    return 0;
}

int TZajem::Get_Code_Page() {
    if (!is_dbf(Kind)) return ErrKindUnsupported;
    if (Handle == 0) return ErrDbf;
    return dbf::code_page_of(*this).number();
}
