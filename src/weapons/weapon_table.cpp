#include "weapons/weapons.h"

namespace vorx {

namespace {

// name, radius, price, damage, kind, groundHits, fired, homing, shots, explodes
struct WeaponRecord {
    const char* name;
    int values[9];
};

constexpr WeaponRecord kWeaponRecords[kWeaponCount] = {
    {"Baby Missile", {8, 0, 15, 1, 1, 1, 0, 1, 1}},
    {"Missile", {12, 100, 30, 1, 1, 1, 0, 1, 1}},
    {"Earthshock", {20, 100, 0, 5, 1, 1, 0, 1, 1}},
    {"Triplegun", {8, 350, 20, 4, 1, 1, 0, 3, 1}},
    {"Big Shot", {18, 350, 30, 1, 1, 1, 0, 1, 1}},
    {"HD Grenade", {4, 400, 100, 1, 1, 1, 0, 1, 1}},
    {"Homing Missile", {12, 1000, 30, 1, 1, 1, 1, 1, 1}},
    {"Digger", {15, 100, 50, 8, 5, 1, 0, 1, 1}},
    {"Jumping Jack", {2, 500, 10, 13, 1, 1, 0, 5, 1}},
    {"X-Missile", {0, 750, 0, 14, 1, 1, 0, 1, 1}},
    {"Nuke", {50, 4000, 150, 1, 1, 1, 0, 1, 1}},
    {"Big Nuke", {75, 6000, 300, 1, 1, 1, 0, 1, 1}},
    {"Really Big Nuke", {300, 10000, 9999, 11, 1, 1, 0, 1, 1}},
    {"Tower of Power", {20, 600, -1, 12, 1, 1, 0, 1, 0}},
    {"Dirt Bomb S", {20, 200, -1, 2, 1, 1, 0, 1, 1}},
    {"Dirt Bomb M", {40, 500, -1, 2, 1, 1, 0, 1, 1}},
    {"Dirt Bomb L", {60, 800, -1, 2, 1, 1, 0, 1, 1}},
    {"Dirt Remover", {0, 650, 0, 3, 1, 0, 0, 1, 0}},
    {"Volcano", {0, 300, 0, 7, 1, 0, 0, 1, 0}},
    {"Move Tank", {0, 50, 0, 10, 1, 0, 0, 1, 0}},
    {"Medikit", {0, 350, 10, 6, 1, 0, 0, 1, 0}},
    {"Work", {0, 0, 50, 9, 1, 0, 0, 1, 0}},
};

}  // namespace

void loadWeaponTable(GameState& s) {
    for (int row = 1; row <= kWeaponCount; ++row) {
        const WeaponRecord& r = kWeaponRecords[row - 1];
        WeaponSpec& w = s.weapons[static_cast<std::size_t>(row)];
        w.name = r.name;
        w.radius = clamp16(r.values[0]);
        w.price = clamp16(r.values[1]);
        w.damage = clamp16(r.values[2]);
        w.kind = static_cast<WeaponKind>(r.values[3]);
        w.groundHits = clamp16(r.values[4]);
        w.fired = clamp16(r.values[5]);
        w.homing = clamp16(r.values[6]);
        w.shots = clamp16(r.values[7]);
        w.explodes = clamp16(r.values[8]);
    }
}

}  // namespace vorx
