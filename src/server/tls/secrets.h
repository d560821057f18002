#pragma once
// The server's secrets, on OpenSSL: seat tokens, room codes and the relay
// secret from its random generator; the SHA-256 of a token, which is all a
// room keeps of it; and comparing a secret in a time that does not tell
// how much of it was right. Only the server makes and checks secrets, so
// only its build has these (the page and the native clients have none).

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx::server {

// `bytes` random bytes as lowercase hex (tokens: 16 bytes; room codes: 8).
// Throws std::runtime_error when the generator has no entropy to give.
std::string newSecret(std::size_t bytes);

// The SHA-256 of `data` as 64 lowercase hex digits.
std::string sha256Hex(std::string_view data);

// True when `a` and `b` are equal, in a time that depends only on their
// lengths.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace vorx::server
