#pragma once

#include <string>
#include <string_view>

// Login passwords are kept only as salted PBKDF2-HMAC-SHA256 digests.
namespace qsrv {

// "pbkdf2-sha256$<iterations>$<salt hex>$<digest hex>" with a fresh random salt.
std::string hashPassword(std::string_view password);
// True when `password` produces `stored`; compares in constant time.
bool verifyPassword(std::string_view password, std::string_view stored);

// Exposed for tests against published vectors.
std::string sha256(std::string_view data);
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                         std::size_t length);
std::string toHex(std::string_view bytes);

}  // namespace qsrv
