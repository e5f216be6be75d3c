/*
 * Turns passwords into salted digests and checks them, using libcrypto. hashPassword draws a salt,
 * derives the digest and joins both with the iteration count into one text; verifyPassword splits
 * that text, derives again with the count and salt found there, and compares. The stored text thus
 * carries all a check needs besides the password.
 */
#include "password_hash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <random>
#include <vector>

namespace qsrv {
namespace {

const unsigned char* bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Accepts only the lower-case digits toHex writes. A bad pair empties the whole result, which
// verifyPassword rejects.
std::string fromHex(std::string_view hex) {
    std::string out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(char(hi * 16 + lo));
    }
    return out;
}

std::string freshSalt() {
    std::string salt(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1) {
        std::random_device rd;  // libcrypto's generator failed to seed: still unpredictable
        for (char& c : salt) c = char(rd() & 0xff);
    }
    return salt;
}

// Used for new hashes only: each stored text names its own count, so changing this leaves older
// ones verifiable.
constexpr unsigned kIterations = 100000;

}  // namespace

std::string sha256(std::string_view data) {
    std::string out(32, '\0');
    unsigned size = 0;
    EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(out.data()), &size,
               EVP_sha256(), nullptr);
    return out;
}

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                         std::size_t length) {
    std::string out(length, '\0');
    // A failure gives an empty string, never a partly filled digest.
    if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), bytes(salt), int(salt.size()),
                          int(iterations), EVP_sha256(), int(length),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

std::string toHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes from 0x80 up: 0xaf gives "af".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    // Digests first, so that neither the length nor the first difference shows in the time.
    return CRYPTO_memcmp(sha256(a).data(), sha256(b).data(), 32) == 0;
}

std::string hashPassword(std::string_view password) {
    const std::string salt = freshSalt();
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + toHex(salt) + "$" +
           toHex(pbkdf2Sha256(password, salt, kIterations, 32));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Runs one step past the last character so that the piece after the final '$' is added too.
    for (std::size_t i = 0; i <= stored.size(); ++i) {
        if (i == stored.size() || stored[i] == '$') {
            parts.push_back(stored.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
    unsigned iterations = 0;
    for (char c : parts[1]) {
        // The limit is tested before the multiplication, so the count never passes 100000009 and
        // fits both unsigned and the later cast to int.
        if (c < '0' || c > '9' || iterations > 10000000) return false;
        iterations = iterations * 10 + unsigned(c - '0');
    }
    std::string salt = fromHex(parts[2]);
    std::string expected = fromHex(parts[3]);
    // An empty digest must stop here: comparing zero bytes would match any password.
    if (iterations == 0 || salt.empty() || expected.empty()) return false;
    const std::string actual = pbkdf2Sha256(password, salt, iterations, expected.size());
    return actual.size() == expected.size() &&
           CRYPTO_memcmp(actual.data(), expected.data(), expected.size()) == 0;
}

}  // namespace qsrv
