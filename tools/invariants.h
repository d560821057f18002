#pragma once
// Facts that must hold whenever the game stops to wait, checked by the soak
// and the fuzz targets. Each broken fact comes back as one line of text.

#include <string>
#include <vector>

#include "core/game.h"

namespace vorx::tools {

// Ranges that hold at any moment a key is awaited once the screen is open:
// the settings, wind, weapon and power, cash and positions, the text
// cursor, the weapon table (only the X-Missile row ever changes) and the
// colours on the screen (only those the game draws).
std::vector<std::string> checkAtKeyWait(const Game& g);

// What holds once a turn is complete (after the burial penalty), on top of
// the above: the count of living tanks, their health, wins, kills and
// positions, the round's wind and border, the weapon used, a cleared top
// band, and every living tank standing in its own picture.
std::vector<std::string> checkAfterTurn(const Game& g);

// What holds when a match has been left: either exactly one player has
// won roundsToWin rounds, or the match was abandoned with Escape.
std::vector<std::string> checkMatchEnd(const Game& g);

}  // namespace vorx::tools
