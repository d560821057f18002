/*
 * Hashes the whole input in one OpenSSL call, then spells each digest byte as two digits.
 */
#include "digest.h"

#include <openssl/evp.h>

namespace vorx::tools {

std::string sha256Hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // The high four bits go first, so 0xA3 becomes "a3".
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

}  // namespace vorx::tools
