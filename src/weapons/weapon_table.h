#pragma once
// The built-in weapon table: one line per weapon, in the order of the weapon
// line (row 1 first). A field a line leaves out keeps the value of a plain
// missile: one shot, launched, at rest at its first contact with the
// ground, blasting there. Everything a weapon does follows from its fields;
// only the kinds named in WeaponKind have code of their own.
//
// Rows are named, never numbered, outside this table: weaponRow("Nuke").

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "core/game_state.h"

namespace vorx {

struct WeaponLine {
    std::string_view name;
    std::int16_t radius = 0;
    std::int16_t price = 0;
    std::int16_t amount = 0;
    WeaponKind kind = WeaponKind::Plain;
    std::int16_t groundHits = 1;
    Delivery delivery = Delivery::Launched;
    std::int16_t homing = kOff;
    std::int16_t shots = 1;
    std::int16_t explodes = kOn;
};

inline constexpr WeaponLine kWeaponTable[] = {
    {.name = "Baby Missile", .radius = 8, .price = 0, .amount = 15},
    {.name = "Missile", .radius = 12, .price = 100, .amount = 30},
    {.name = "Earthshock", .radius = 20, .price = 100, .amount = 0, .kind = WeaponKind::Earthshock},
    {.name = "Triplegun", .radius = 8, .price = 350, .amount = 20, .kind = WeaponKind::Triplegun, .shots = 3},
    {.name = "Big Shot", .radius = 18, .price = 350, .amount = 30},
    {.name = "HD Grenade", .radius = 4, .price = 400, .amount = 100},
    {.name = "Homing Missile", .radius = 12, .price = 1000, .amount = 30, .homing = kOn},
    {.name = "Digger", .radius = 15, .price = 100, .amount = 50, .kind = WeaponKind::Digger, .groundHits = 5},
    {.name = "Jumping Jack", .radius = 2, .price = 500, .amount = 10, .kind = WeaponKind::JumpingJack, .shots = 5},
    {.name = "X-Missile", .radius = 0, .price = 750, .amount = 0, .kind = WeaponKind::XMissile},
    {.name = "Nuke", .radius = 50, .price = 4000, .amount = 150},
    {.name = "Big Nuke", .radius = 75, .price = 6000, .amount = 300},
    {.name = "Really Big Nuke", .radius = 300, .price = 10000, .amount = 9999,
     .kind = WeaponKind::ReallyBigNuke},
    {.name = "Tower of Power", .radius = 20, .price = 600, .amount = -1, .kind = WeaponKind::Tower, .explodes = kOff},
    {.name = "Dirt Bomb S", .radius = 20, .price = 200, .amount = -1, .kind = WeaponKind::DirtBomb},
    {.name = "Dirt Bomb M", .radius = 40, .price = 500, .amount = -1, .kind = WeaponKind::DirtBomb},
    {.name = "Dirt Bomb L", .radius = 60, .price = 800, .amount = -1, .kind = WeaponKind::DirtBomb},
    // The actions at the tank: no aim, no flight, no blast.
    {.name = "Dirt Remover", .price = 650, .kind = WeaponKind::DirtRemover, .delivery = Delivery::Action,
     .explodes = kOff},
    {.name = "Volcano", .price = 300, .kind = WeaponKind::Volcano, .delivery = Delivery::Action, .explodes = kOff},
    {.name = "Move Tank", .price = 50, .kind = WeaponKind::MoveTank, .delivery = Delivery::Action, .explodes = kOff},
    {.name = "Medikit", .price = 350, .amount = 10, .kind = WeaponKind::Medikit, .delivery = Delivery::Action,
     .explodes = kOff},
    {.name = "Work", .price = 0, .amount = 50, .kind = WeaponKind::Work, .delivery = Delivery::Action, .explodes = kOff},
};

static_assert(std::size(kWeaponTable) == kWeaponCount,
              "kWeaponCount (core/game_state.h) sizes the state's weapon rows: it must count the table's lines");

namespace weapon_table_detail {
// Not constexpr on purpose: weaponRow reaching it is not a constant
// expression, so a name that is not in the table does not compile.
inline int noWeaponOfThatName() { return 0; }
}  // namespace weapon_table_detail

// The row (1..kWeaponCount) of the weapon of this name.
consteval int weaponRow(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kWeaponTable); ++i)
        if (kWeaponTable[i].name == name) return static_cast<int>(i) + 1;
    return weapon_table_detail::noWeaponOfThatName();
}

}  // namespace vorx
