// Password edits of the users and login setup dialogs.
#include "passwordedit.h"

#include "module.h"
#include "passwords.h"

#include <tarvello/platform/owl/controls.h>
#include <tarvello/platform/win/msgbox.h>

#include <cstring>

namespace login::detail {

// Shown when a table's Password field is too narrow for a hash: the
// password is not saved rather than saved cut (which would lock the user
// out).
void show_narrow_password_field(TWindowsObject* owner) {
    char text[160];
    load_text(kNarrowPasswordFieldText, text, sizeof text);
    win::MessageBox(owner ? owner->HWindow : nullptr, text, "Error", win::MB_OK | win::MB_ICONSTOP);
}

// The value to store for a password edit: the stored hash when the edit
// still holds the placeholder of a stored password (a password stored in the
// clear is hashed now), else the hash of the typed text. "" when hashing
// failed.
std::string password_to_store(TEdit& edit, bool has_stored, const std::string& stored) {
    char typed[kTypedBufferSize] = {};
    edit.GetText(typed, sizeof typed);
    std::string value;
    if (has_stored && !edit.IsModified() && std::strcmp(typed, kPasswordPlaceholder) == 0)
        value = is_hash(stored) ? stored : hash_password(stored);
    else
        value = hash_password(typed);
    wipe(typed, sizeof typed);
    return value;
}

}  // namespace login::detail
