# cmake -DINPUT=file.rc -DOUTPUT=file.cpp -DMODULE=Name -DIDENT=c_identifier -P embed_resources.cmake
# Writes a C++ source that holds INPUT as bytes and registers them as the
# embedded resources of module MODULE.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hex_len)
math(EXPR size "${hex_len} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
"// Generated from ${INPUT}; do not edit.
#include <tarvello/platform/win/module.h>

namespace {
const unsigned char ${IDENT}_data[] = {
    ${bytes}0x00};
struct ${IDENT}_registration {
    ${IDENT}_registration() { win::register_embedded_resources(\"${MODULE}\", ${IDENT}_data, ${size}); }
} ${IDENT}_registered;
}  // namespace
")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
