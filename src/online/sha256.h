#pragma once
// SHA-256, for the hashes of seat tokens that room files keep in place of
// the tokens themselves (standard library only, so every build has it).

#include <string>
#include <string_view>

namespace vorx::online {

// The digest of `data` as 64 lowercase hex digits.
std::string sha256Hex(std::string_view data);

// Compares two strings in a time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b);

}  // namespace vorx::online
