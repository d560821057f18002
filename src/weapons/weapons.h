#pragma once
// The weapon table, projectile flight, blasts, damage and deaths, towers,
// terrain settling and falling tanks.

#include "core/game.h"

namespace vorx {

void loadWeaponTable(GameState& s);
void fireWeapon(Game& g);
void explode(Game& g, int x, int y);
void applyBlastDamage(Game& g);
void checkDeaths(Game& g);
void buildTower(Game& g, int x, int y);
void settleTerrain(Game& g, int x);
void dropTanks(Game& g);

}  // namespace vorx
