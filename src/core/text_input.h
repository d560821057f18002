#pragma once
// Typed input: a line edited at the cursor, and the number written in a text.

#include <string>
#include <string_view>

#include "core/game.h"

namespace vorx {

inline constexpr int kMaxInputLength = 255;

// Player `asked` types the line (core/host.h numbers the players).
std::string inputLine(Game& g, std::string_view prompt, int asked);
double numberValue(std::string_view text);

}  // namespace vorx
