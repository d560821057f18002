#pragma once
// The game context handed to every operation: state, screen, host and the
// random source. Each test builds a fresh one; many can run side by side.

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
};

}  // namespace vorx
