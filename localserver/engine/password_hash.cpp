/*
 * Hashes passwords for storage and checks them later. hashPassword draws a random salt and runs
 * pbkdf2Sha256, which repeats HMAC over the SHA-256 class defined here, then writes scheme,
 * iteration count, salt and hash into one string separated by "$". verifyPassword splits such a
 * string, derives the hash again with the stored salt and count, and compares. Everything needed
 * for a check therefore travels in the stored string.
 */
#include "password_hash.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace qsrv {
namespace {

// compress adds one entry per round. Changing any of them changes the digests, and stored
// passwords would stop matching.
constexpr std::array<uint32_t, 64> kRound = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined. rotr(1, 1)
// gives 0x80000000.
constexpr uint32_t rotr(uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Incremental SHA-256: update may be called repeatedly, then finish once, since the padding goes
// into the same state. Between updates used_ stays below 64. Copying an object copies its
// progress, which HmacSha256 relies on.
class Sha256 {
public:
    void update(std::string_view data) {
        for (unsigned char c : data) {
            block_[used_++] = c;
            if (used_ == 64) {
                compress();
                used_ = 0;
            }
        }
        bits_ += uint64_t(data.size()) * 8;
    }

    std::string finish() {
        uint64_t bits = bits_;
        block_[used_++] = 0x80;
        // The last 8 bytes of the final block hold the message length. A 55-byte message reaches
        // 56 with the 0x80 marker and still fits; a 56-byte one reaches 57 and needs another
        // block.
        if (used_ > 56) {
            while (used_ < 64) block_[used_++] = 0;
            compress();
            used_ = 0;
        }
        while (used_ < 56) block_[used_++] = 0;
        // The length is in bits, highest byte first, and counts the message without its padding.
        for (int i = 7; i >= 0; --i) block_[used_++] = uint8_t(bits >> (i * 8));
        compress();
        std::string out(32, '\0');
        for (int i = 0; i < 8; ++i)
            for (int b = 0; b < 4; ++b) out[i * 4 + b] = char(state_[i] >> (24 - b * 8));
        return out;
    }

private:
    void compress() {
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(block_[i * 4]) << 24 | uint32_t(block_[i * 4 + 1]) << 16 |
                   uint32_t(block_[i * 4 + 2]) << 8 | uint32_t(block_[i * 4 + 3]);
        // Stretches the 16 words of the block to 64, each from four earlier ones: w[16] uses w[0],
        // w[1], w[9] and w[14].
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3], e = state_[4],
                 f = state_[5], g = state_[6], h = state_[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                          kRound[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The order matters: each variable takes its neighbour's old value before that
            // neighbour is overwritten.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // Adding to the old state, instead of replacing it, chains this block to those before it.
        state_[0] += a;
        state_[1] += b;
        state_[2] += c;
        state_[3] += d;
        state_[4] += e;
        state_[5] += f;
        state_[6] += g;
        state_[7] += h;
    }

    std::array<uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<uint8_t, 64> block_{};
    std::size_t used_ = 0;
    uint64_t bits_ = 0;
};

// HMAC with the key's padded blocks absorbed once: each MAC then costs two compressions,
// which is what PBKDF2's many iterations spend their time on.
class HmacSha256 {
public:
    explicit HmacSha256(std::string_view key) {
        // A key longer than one 64-byte block is replaced by its 32-byte hash; the resize then
        // pads with zeros.
        std::string k = key.size() > 64 ? sha256(key) : std::string(key);
        k.resize(64, '\0');
        std::string inner(64, '\0'), outer(64, '\0');
        for (int i = 0; i < 64; ++i) {
            inner[i] = char(k[i] ^ 0x36);
            outer[i] = char(k[i] ^ 0x5c);
        }
        inner_.update(inner);
        outer_.update(outer);
    }
    // Works on copies of the two keyed states, so one object can produce any number of MACs.
    std::string mac(std::string_view message) const {
        Sha256 in = inner_;
        in.update(message);
        Sha256 out = outer_;
        out.update(in.finish());
        return out.finish();
    }

private:
    Sha256 inner_, outer_;
};

// Reads the lower-case digits that toHex writes. Any other character yields an empty string, which
// verifyPassword treats as a mismatch.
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

// Used for new hashes only. Since the count is stored with each hash, changing it leaves existing
// ones verifiable.
constexpr unsigned kIterations = 100000;

}  // namespace

std::string sha256(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.finish();
}

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, unsigned iterations,
                         std::size_t length) {
    std::string out;
    // Each pass yields 32 bytes, and the surplus is cut off at the end: a length of 40 takes two
    // blocks. Numbering starts at 1, and the number is appended to the salt with its highest byte
    // first.
    for (uint32_t block = 1; out.size() < length; ++block) {
        std::string s(salt);
        for (int i = 3; i >= 0; --i) s.push_back(char(block >> (i * 8)));
        const HmacSha256 hmac(password);
        std::string u = hmac.mac(s);
        std::string t = u;
        // Starts at 1 because the first MAC is already in u. Each further MAC takes the previous
        // one as its message and is XORed into t.
        for (unsigned i = 1; i < iterations; ++i) {
            u = hmac.mac(u);
            for (std::size_t j = 0; j < t.size(); ++j) t[j] = char(t[j] ^ u[j]);
        }
        out += t;
    }
    out.resize(length);
    return out;
}

std::string toHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// A fresh 16-byte salt makes two hashes of the same password differ. In the result the salt takes
// 32 hex digits and the hash 64.
std::string hashPassword(std::string_view password) {
    std::random_device rd;
    std::string salt;
    for (int i = 0; i < 16; ++i) salt.push_back(char(rd() & 0xff));
    return "pbkdf2-sha256$" + std::to_string(kIterations) + "$" + toHex(salt) + "$" +
           toHex(pbkdf2Sha256(password, salt, kIterations, 32));
}

bool verifyPassword(std::string_view password, std::string_view stored) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // i runs one past the last character so that the final part, which has no "$" after it, is
    // stored as well.
    for (std::size_t i = 0; i <= stored.size(); ++i) {
        if (i == stored.size() || stored[i] == '$') {
            parts.push_back(stored.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256") return false;
    unsigned iterations = 0;
    for (char c : parts[1]) {
        // The limit is tested before the multiplication, so the count can reach at most 100000009
        // and does not overflow. An empty field leaves 0, which is refused below.
        if (c < '0' || c > '9' || iterations > 10000000) return false;
        iterations = iterations * 10 + unsigned(c - '0');
    }
    std::string salt = fromHex(parts[2]);
    std::string expected = fromHex(parts[3]);
    if (iterations == 0 || salt.empty() || expected.empty()) return false;
    // The derived length follows the stored hash, so both strings have the same size in the
    // comparison.
    std::string actual = pbkdf2Sha256(password, salt, iterations, expected.size());
    // Collects the differences over all bytes instead of stopping at the first, so the loop's
    // length does not depend on where a mismatch lies.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) diff |= uint8_t(actual[i] ^ expected[i]);
    return diff == 0;
}

}  // namespace qsrv
