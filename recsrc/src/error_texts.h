#pragma once

namespace recsrc {

// The English text of an engine result code or of a record source code:
// "Internal error no: N" for unlisted codes 200 to 250 (in one static buffer,
// overwritten by the next such call), "Undefined errorcode" otherwise.
// The texts are fixed, not loaded from resources.
const char* error_text(int code);

}  // namespace recsrc
