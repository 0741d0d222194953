// The password prompt as MYPXTBLOPEN uses it.
#pragma once

namespace recsrc {

// Shows TPassDlg owned by the application's main window with the resources
// of _GetResModule(); on OK the typed text (at most 14 characters) is in
// buffer (20 bytes) and the result is true.
bool ask_password(char* buffer);

}  // namespace recsrc
