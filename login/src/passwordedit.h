// What the password edits of the users and login setup dialogs store.
#pragma once

#include <string>

class TEdit;
class TWindowsObject;

namespace login::detail {

// String id of the message shown when a table's Password field cannot hold
// a hash.
inline constexpr unsigned kNarrowPasswordFieldText = 450;

// Shows that message (caption "Error") above owner.
void show_narrow_password_field(TWindowsObject* owner);

// The value to store for a password edit: the stored hash when the edit
// still holds the placeholder of a stored password (a password stored in
// the clear is hashed now), else the hash of the typed text. "" when
// hashing failed.
std::string password_to_store(TEdit& edit, bool has_stored, const std::string& stored);

}  // namespace login::detail
