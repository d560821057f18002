#pragma once
// Room codes and seat tokens: random bytes from the system's generator as
// lowercase hex, the SHA-256 of a token (the only form a file keeps), and a
// comparison that takes as long whatever the bytes, so that answers give
// away nothing about how much of a guess was right.

#include <cstddef>
#include <string>
#include <string_view>

namespace vorx::server {

// `bytes` random bytes as 2 * bytes lowercase hex digits.
std::string randomHex(std::size_t bytes);
// The SHA-256 of `text`, as 64 lowercase hex digits.
std::string sha256Hex(std::string_view text);
// Whether the two are equal, in a time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b);
// Whether `text` is `digits` lowercase hex digits, and nothing else.
bool isLowerHex(std::string_view text, std::size_t digits);

}  // namespace vorx::server
