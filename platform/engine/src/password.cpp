/*
 * Hashes and checks table passwords with libsodium. password_init must succeed before the hashing
 * and digest calls, since it readies the library and draws the digest key. A stored hash first
 * passes password_hash_usable, which reads its cost as text, so that password_matches spends no
 * more memory or time than the bounds allow.
 */
#include "password.h"

#include <sodium.h>

namespace engine::detail {

namespace {
// Bounds on the cost a stored hash may ask for: the moderate memory (256 MiB)
// and the passes of the sensitive level; the engine writes the interactive
// level (64 MiB, 2 passes).
constexpr unsigned long long kMaxMemoryKiB = crypto_pwhash_MEMLIMIT_MODERATE / 1024;
constexpr unsigned long long kMaxPasses = crypto_pwhash_OPSLIMIT_SENSITIVE;

// Reads the decimal number after `key` at pos; false unless 1..max.
bool field(const std::string& s, size_t& pos, const char* key, unsigned long long max, char end) {
    for (const char* k = key; *k; ++k, ++pos)
        if (pos >= s.size() || s[pos] != *k) return false;
    unsigned long long v = 0;
    size_t digits = 0;
    // Twelve digits at most keep v below 10^12, so it cannot overflow; a thirteenth digit is then
    // met where end should stand, and the field is refused.
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 12; ++pos, ++digits)
        v = v * 10 + (s[pos] - '0');
    if (digits == 0 || v < 1 || v > max || pos >= s.size() || s[pos] != end) return false;
    ++pos;
    return true;
}
}  // namespace

namespace {
unsigned char g_digest_key[crypto_generichash_KEYBYTES];
}  // namespace

bool password_init() {
    if (sodium_init() < 0) return false;
    static bool keyed = false;
    // A second call must keep the key, or digests made before it would match nothing.
    if (!keyed) randombytes_buf(g_digest_key, sizeof g_digest_key);
    keyed = true;
    return true;
}

std::string password_digest(const std::string& password) {
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                       g_digest_key, sizeof g_digest_key);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

void wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

std::string hash_password(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool password_hash_usable(const std::string& hash) {
    static const std::string kPrefix = "$argon2id$v=19$";
    if (hash.size() >= crypto_pwhash_STRBYTES || hash.compare(0, kPrefix.size(), kPrefix) != 0) return false;
    size_t pos = kPrefix.size();
    // The order is fixed, as each call starts where the last one stopped: "m=65536,t=2,p=1$"
    // passes, as 65536 KiB is 64 MiB.
    return field(hash, pos, "m=", kMaxMemoryKiB, ',') && field(hash, pos, "t=", kMaxPasses, ',') &&
           field(hash, pos, "p=", 1, '$');
}

bool password_matches(const std::string& hash, const std::string& password) {
    // The cost is checked first because verifying spends whatever the hash asks for.
    if (!password_hash_usable(hash)) return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace engine::detail
