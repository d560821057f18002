#pragma once
// Whole matches for online tests and benchmarks: every key of a planned
// match (its options set on the title, then played to its end with the
// soak's key mix, no Escape) with the seat the game asked it of, so that
// each client of a room can be given the keys of its own seat.

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_state.h"

namespace vorx::tools {

struct SeatedKey {
    int seat = 0;  // the player the game asked (1..4)
    std::string key;
};

// The keys of `matches` whole matches in a row with these options, from
// start-up until the title is back after the last; every key one a replay
// file can hold. The seed is the game's and the mix's.
std::vector<SeatedKey> seatedMatchKeys(std::uint32_t seed, const Settings& options, int matches = 1);

// A match of `players` people and no computer, wind on, hills at 55, a
// solid border, `rounds` rounds to win.
Settings peopleOnly(int players, int rounds);

// The keys of one seat, in the order the game asks for them.
std::vector<std::string> keysOfSeat(const std::vector<SeatedKey>& keys, int seat);

}  // namespace vorx::tools
