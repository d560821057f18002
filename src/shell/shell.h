#pragma once
// The program shell: start-up, the title screen and main menu, and the
// options screen.

#include "core/game.h"

namespace vorx {

// The whole program from start-up to its end (returns when the player quits).
void runProgram(Game& g);
// Start-up step 2: damageFactor, the six settings, default names, colours.
void setStartValues(GameState& s);
void showTitle(Game& g);
void showOptions(Game& g);

// The credit line under the title menu.
inline constexpr const char* kCreditLine = "A VORX game of artillery";

}  // namespace vorx
