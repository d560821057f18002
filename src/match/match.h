#pragma once
// Matches and rounds: player registration, the match loop and scoreboard,
// and the round set-up with its landscape.

#include "core/game.h"

namespace vorx {

void playMatch(Game& g);
void registerPlayers(Game& g);
void buriedPenalty(Game& g);
void setupRound(Game& g);
void generateLandscape(Game& g, int fillColour, int lineColour);

}  // namespace vorx
