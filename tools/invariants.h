#pragma once
// Facts that must hold whenever the game stops to wait, checked by the soak
// and the fuzz targets. Each broken fact comes back as one line of text.

#include <string>
#include <vector>

#include "core/game.h"

namespace vorx::tools {

// Ranges that hold at any moment a key is awaited.
std::vector<std::string> checkAtKeyWait(const Game& g);
// What holds once a turn is complete: the count of living tanks, their
// health and positions, the weapon used.
std::vector<std::string> checkAfterTurn(const Game& g);

}  // namespace vorx::tools
