#pragma once
// The tank picture, shared by everything that moves tanks or the ground
// under them: the shots, the falls, the turn's own moves and the round set-up.

#include "core/game.h"

namespace vorx {

enum class TankView { Erased, Drawn };

// Draws the tank's picture, or erases it to sky. A destroyed tank is left
// alone either way: its last picture stays on the screen as wreckage.
void drawTank(Game& g, int tank, TankView view);

}  // namespace vorx
