#pragma once
// The digest the recorded runs are kept by: SHA-256, written as 64
// lower-case hexadecimal digits.

#include <string>
#include <string_view>

namespace vorx::tools {

std::string sha256Hex(std::string_view bytes);

}  // namespace vorx::tools
