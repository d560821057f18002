/*
 * Copies the constant weapon table into the game state, whose rows play reads and an X-Missile
 * purchase overwrites.
 */
#include "weapons/weapon_table.h"

#include "weapons/weapons.h"

namespace vorx {

void loadWeaponTable(GameState& s) {
    for (int row = 1; row <= kWeaponCount; ++row) {
        const WeaponLine& line = kWeaponTable[row - 1];
        WeaponSpec& w = s.weapons[static_cast<std::size_t>(row)];
        w.name = line.name;
        w.radius = line.radius;
        w.price = line.price;
        w.amount = line.amount;
        w.kind = line.kind;
        w.groundHits = line.groundHits;
        w.delivery = line.delivery;
        w.homing = line.homing;
        w.shots = line.shots;
        w.explodes = line.explodes;
    }
}

}  // namespace vorx
