#pragma once

#include <string>
#include <string_view>

// Login passwords are kept only as salted PBKDF2-HMAC-SHA256 digests (libcrypto's).
namespace qsrv {

// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>" with a fresh random salt.
std::string hashPassword(std::string_view password);
// True when `password` produces `stored`; compares in constant time.
bool verifyPassword(std::string_view password, std::string_view stored);
// Equal texts, in a time that tells nothing about either.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Exposed for tests against published vectors.
std::string sha256(std::string_view data);
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                         std::size_t length);
std::string toHex(std::string_view bytes);

}  // namespace qsrv
