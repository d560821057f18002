#pragma once
// Typed input: a line edited at the cursor, and the number written in a text.

#include <string>
#include <string_view>

#include "core/game.h"

namespace vorx {

inline constexpr int kMaxInputLength = 255;

std::string inputLine(Game& g, std::string_view prompt);
double numberValue(std::string_view text);

}  // namespace vorx
