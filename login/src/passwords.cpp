// Password hashing and checking with libsodium (Argon2id).
#include "passwords.h"

#include <QString>

#include <sodium.h>
#include <tarvello/platform/win/windir.h>

#include <cstring>

namespace login::detail {
namespace {

// The most a stored hash may ask for: the moderate memory (256 MiB) and the
// passes of the sensitive level, one lane; this library writes the
// interactive level (64 MiB, 2 passes). A hostile table cannot make a login
// take minutes or gigabytes.
constexpr unsigned long long kMaxMemoryKiB = crypto_pwhash_MEMLIMIT_MODERATE / 1024;
constexpr unsigned long long kMaxPasses = crypto_pwhash_OPSLIMIT_SENSITIVE;

bool init() {
    static const bool kOk = sodium_init() >= 0;
    return kOk;
}

// Reads "key" and a decimal number 1..max followed by end at pos.
bool number(std::string_view s, std::size_t& pos, std::string_view key, unsigned long long max, char end) {
    if (s.substr(pos, key.size()) != key) return false;
    pos += key.size();
    unsigned long long v = 0;
    std::size_t digits = 0;
    for (; pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && digits < 12; ++pos, ++digits)
        v = v * 10 + static_cast<unsigned>(s[pos] - '0');
    if (digits == 0 || v < 1 || v > max || pos >= s.size() || s[pos] != end) return false;
    ++pos;
    return true;
}

// True for an Argon2id hash whose cost stays within the bounds above.
bool usable(std::string_view hash) {
    std::size_t pos = 0;
    constexpr std::string_view kPrefix = "$argon2id$v=19$";
    if (hash.substr(0, kPrefix.size()) != kPrefix) return false;
    pos = kPrefix.size();
    return number(hash, pos, "m=", kMaxMemoryKiB, ',') && number(hash, pos, "t=", kMaxPasses, ',') &&
           number(hash, pos, "p=", 1, '$') && hash.size() < crypto_pwhash_STRBYTES;
}

bool verify(const std::string& hash, std::string_view password) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// The hash every check of an unknown user is made against: of a random
// password of 48 characters, which no typed password (at most 19) can
// equal, made with the cost this library writes, so that its check takes
// as long as a real one from the first call on.
const std::string& dummy_hash() {
    static const std::string kHash =
        "$argon2id$v=19$m=65536,t=2,p=1$pNYQFzF2F90dDcZJ/ljoLQ$8pyJPaPy1GNxrN8jcrCfK3BDtrGgO/YJs6RdXhLgj3Q";
    return kHash;
}

}  // namespace

std::string upper_case(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUpper().toUtf8().toStdString();
}

bool is_hash(std::string_view stored) {
    return stored.substr(0, 7) == "$argon2";
}

std::string hash_password(std::string_view password) {
    if (!init()) return {};
    std::string upper = upper_case(password);
    char out[crypto_pwhash_STRBYTES];
    int rc = crypto_pwhash_str(out, upper.data(), upper.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                               crypto_pwhash_MEMLIMIT_INTERACTIVE);
    wipe(upper);
    if (rc != 0) return {};
    return out;
}

Match check_password(const std::string* stored, std::string_view typed) {
    if (!init()) return Match::kNo;
    std::string upper = upper_case(typed);
    Match result = Match::kNo;
    if (stored && is_hash(*stored)) {
        if (usable(*stored) && verify(*stored, upper))
            result = Match::kHash;
        else if (!usable(*stored))
            verify(dummy_hash(), upper);
    } else {
        // A password in the clear or no user: the cost of one check all the
        // same, then the comparison ignoring case.
        verify(dummy_hash(), upper);
        if (stored) {
            std::string clear = upper_case(*stored);
            if (clear.size() == upper.size() && sodium_memcmp(clear.data(), upper.data(), upper.size()) == 0)
                result = Match::kPlain;
            wipe(clear);
        }
    }
    wipe(upper);
    return result;
}

void wipe(char* buf, std::size_t size) {
    if (buf && size) sodium_memzero(buf, size);
}

void wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
    return std::string(text.substr(0, win::utf8_cut(text, max_bytes)));
}

}  // namespace login::detail
