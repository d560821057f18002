#pragma once
// The game context handed to every operation: state, screen, host and the
// random source. Each test builds a fresh one; many can run side by side.

#include <cstdint>
#include <functional>

#include "core/game_state.h"
#include "core/host.h"
#include "core/random_source.h"
#include "core/screen.h"

namespace vorx {

struct Game {
    explicit Game(Host& h) : host(h) {}
    GameState state;
    Screen screen;
    Host& host;
    RandomSource random;

    // What has happened so far, for tools that watch many whole games.
    struct Tally {
        std::uint64_t rounds = 0, turns = 0, shots = 0;
    } tally;
    // Called after every completed turn; empty in the real game.
    std::function<void()> afterTurn;
};

}  // namespace vorx
