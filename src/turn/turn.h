#pragma once
// One tank's turn: status panel, the person's weapon choice and aim, the
// computer opponent, and the actions that are not launched.

#include "core/game.h"

namespace vorx {

void playTurn(Game& g);
void drawStatusPanel(Game& g);
void drawWindGauge(Game& g);
void chooseWeapon(Game& g);
void computerAim(Game& g);
void useUtility(Game& g);
void moveTank(Game& g, int tank);
void raiseVolcano(Game& g, int tank);

}  // namespace vorx
