#pragma once
// The game state as the hosts report it to tests and tools: one JSON object
// with "ended", "lastKey", the scalar fields of GameState by name,
// "settings", "tanks" (all 5), "weapons" (all 23), "cursor", "colour",
// "delayUnits" and "randomDraws". Strings are converted from code page 437
// to UTF-8, so any name the players typed comes out as valid JSON.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/game.h"

namespace vorx {

// `ended` says how the run stands ("program-end", "waiting-for-key", ...);
// `delayUnits` is the total of every delay the host was asked to wait.
nlohmann::ordered_json stateJson(const Game& g, double delayUnits, std::string_view ended);

}  // namespace vorx
