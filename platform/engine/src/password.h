// One-way password hashes (libsodium's Argon2id string format).
#pragma once

#include <string>

namespace engine::detail {

bool password_init();
// The hash of password, or an empty text when hashing failed.
std::string hash_password(const std::string& password);
// true when hash is an Argon2id hash whose cost stays within what this
// engine writes or may write later (memory and passes bounded), so that a
// hostile table cannot make a check take minutes or gigabytes.
bool password_hash_usable(const std::string& hash);
bool password_matches(const std::string& hash, const std::string& password);
// A keyed digest of password, the key random and kept by this process only:
// remembers which password matched a hash without keeping the password.
std::string password_digest(const std::string& password);
// Overwrites the text's bytes with zeros before it is dropped.
void wipe(std::string& secret);

}  // namespace engine::detail
