#pragma once
// The digest that tells two machines they play the same game: 64-bit
// FNV-1a over the screen's 64,000 palette indices and then the game state
// as stateJson writes it (with "ended" always "waiting-for-key" and the
// game's own delay units, so nothing of the host enters it), written as 16
// lowercase hex digits. Every build (the server, the window, the runner,
// the page) computes it with this one function.

#include <cstdint>
#include <string>

#include "core/game.h"

namespace vorx::online {

std::uint64_t fnv1a(std::uint64_t hash, const void* data, std::size_t size);
inline constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;

std::string lockstepDigest(const Game& g, double delayUnits);

}  // namespace vorx::online
