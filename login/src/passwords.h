// Passwords of the users and the supervisor: how typed text is normalised,
// hashed, checked against what a table holds, and wiped.
//
// A stored password is either an Argon2id hash in libsodium's string form
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash") or, in tables of older
// installations and records made by hand, the password itself. Typed
// passwords are upper-cased before they are hashed or compared, so a hash
// can never be mistaken for a typed password (its prefix is lower case).
#pragma once

#include <string>
#include <string_view>

namespace login::detail {

// What the users list shows in the password column and the password edits
// hold for a stored password: the same for every user, whatever the
// password.
inline constexpr const char* kPasswordPlaceholder = "********";

// The longest name or password the dialogs accept, in bytes of UTF-8 (19
// characters of ASCII), and the buffers the login dialog fills (30 bytes).
inline constexpr int kMaxTypedBytes = 19;
inline constexpr int kTypedBufferSize = 30;

// text upper-cased as the dialogs' upper-case edits do it.
std::string upper_case(std::string_view text);

// True when stored is a password hash (of any cost), not a password.
bool is_hash(std::string_view stored);

// The Argon2id hash of the upper-cased password, "" when hashing failed.
std::string hash_password(std::string_view password);

enum class Match {
    kNo,     // wrong password, or a hash this library will not check
    kHash,   // right password, checked against a hash
    kPlain,  // right password, equal ignoring case to a password stored in the clear
};

// Checks a typed password against a stored one. Always does the work of one
// hash check, whether stored is a hash, a password in the clear, or absent
// (stored nullptr: an unknown user, checked against a fixed dummy hash), so
// that neither the answer nor the time tells these cases apart.
Match check_password(const std::string* stored, std::string_view typed);

// Overwrites a secret with zeros.
void wipe(char* buf, std::size_t size);
void wipe(std::string& secret);

// Cuts text to at most max_bytes bytes without splitting a UTF-8 character
// (win::utf8_cut's rule).
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace login::detail
