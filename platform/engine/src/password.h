// One-way password hashes (libsodium's Argon2id string format).
#pragma once

#include <string>

namespace engine::detail {

bool passwordInit();
// The hash of password, or an empty text when hashing failed.
std::string hashPassword(const std::string& password);
bool passwordMatches(const std::string& hash, const std::string& password);

}  // namespace engine::detail
