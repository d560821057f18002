#pragma once
// The digest two machines compare to know they play the same game.

#include <string>

#include "core/game.h"

namespace vorx::server {

// 64-bit FNV-1a of the screen's indices and the state, as 16 hex digits.
std::string lockstepDigest(const Game& g, double delayUnits);

}  // namespace vorx::server
