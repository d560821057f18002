/*
 * Draws random secrets, hashes data and compares secrets through OpenSSL, with both makers sharing
 * one hex encoder. A failing OpenSSL call becomes an exception, so no caller receives a partial
 * result.
 */
#include "server/tls/secrets.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace vorx::server {

namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        // High four bits first: byte 0xAF gives "af".
        out += kHex[bytes[i] >> 4];
        out += kHex[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string newSecret(std::size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    // Without this check a failure could return hex of the zeros the vector starts with.
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1)
        throw std::runtime_error("the random generator has no secret to give");
    return hex(raw.data(), raw.size());
}

std::string sha256Hex(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), md, &size, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    return hex(md, size);
}

bool sameSecret(std::string_view a, std::string_view b) {
    // Lengths are compared first because CRYPTO_memcmp reads a.size() bytes from both.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vorx::server
