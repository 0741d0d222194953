// The code page of an open dBASE file's text, as the caller sets it.
#include "dbf_text.h"
#include "library.h"

#include <tarvello/recsrc/zajem.h>

using namespace recsrc;

int TZajem::Set_Code_Page(int codePage)
{
    if (!IsDbf(Kind)) return ErrKindUnsupported;
    if (Handle == 0) return ErrDbf;
    const cp::Converter& converter = cp::Converter::Get(codePage);
    if (!converter.known()) return ErrDbf;
    dbf::SetCodePage(*this, converter);
    return 0;
}

int TZajem::Get_Code_Page()
{
    if (!IsDbf(Kind)) return ErrKindUnsupported;
    if (Handle == 0) return ErrDbf;
    return dbf::CodePageOf(*this).number();
}
