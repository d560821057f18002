#pragma once
// The weapon table, projectile flight, blasts, damage and deaths, towers,
// terrain settling and falling tanks.

#include <cstdint>

#include "core/game.h"
#include "core/numeric.h"

namespace vorx {

void loadWeaponTable(GameState& s);
void fireWeapon(Game& g);
void explode(Game& g, int x, int y);
void applyBlastDamage(Game& g);
void checkDeaths(Game& g);
void buildTower(Game& g, int x, int y);
void settleTerrain(Game& g, int x);
void dropTanks(Game& g);

// How an aim enters the flight: the angle in degrees becomes radians in
// single precision, and the power scales their cosine and sine (in double)
// into the two launch speeds, each stored in single precision. The maths
// library's last bit may differ between machines; these two are all of the
// game that sees it, so a test can walk every angle and power through them.
struct AimTrig {
    double cos = 0.0, sin = 0.0;
};
AimTrig aimTrig(std::int16_t angle);
inline float launchSpeed(std::int16_t power, double trig) { return single(power * trig); }

}  // namespace vorx
