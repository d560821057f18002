#pragma once
// A fresh game world on the headless host, set up as the program's start-up
// leaves it: start values, weapon table, open and cleared screen.

#include "core/game.h"
#include "host/script/headless_host.h"
#include "shell/shell.h"
#include "weapons/weapons.h"

namespace vorx::test {

struct TestGame {
    HeadlessHost host;
    Game game{host};
    TestGame() {
        setStartValues(game.state);
        loadWeaponTable(game.state);
        openScreen(game.screen);
        game.random.lockSeed(1);
    }
    GameState& state() { return game.state; }
    Screen& screen() { return game.screen; }
};

}  // namespace vorx::test
