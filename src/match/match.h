#pragma once
// Matches and rounds: the match loop and scoreboard, the round set-up with
// its landscape, and the tank picture.

#include "core/game.h"

namespace vorx {

void playMatch(Game& g);
void buriedPenalty(Game& g);
void setupRound(Game& g);
void generateLandscape(Game& g, int fillColour, int lineColour);
// visible 0 erases the tank, any other value draws it.
void drawTank(Game& g, int tank, int visible);

}  // namespace vorx
