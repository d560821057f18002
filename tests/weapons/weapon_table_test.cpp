#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>

#include "core/keys.h"
#include "host/script/headless_host.h"
#include "shell/shell.h"
#include "weapons/weapon_table.h"
#include "weapons/weapons.h"

namespace vorx {
namespace {

const WeaponSpec& row(const GameState& s, int r) { return s.weapons[static_cast<std::size_t>(r)]; }

void expectSameRows(const GameState& got, const GameState& fresh) {
    for (int r = 1; r <= kWeaponCount; ++r) EXPECT_EQ(row(got, r), row(fresh, r)) << row(fresh, r).name;
}

// What the rest of the game takes for granted about the table.
TEST(WeaponTable, HoldsWhatTheTurnsRelyOn) {
    GameState s;
    loadWeaponTable(s);

    // The weapon line starts on the Baby Missile, and stepping over rows the
    // tank cannot afford ends on a row that costs nothing: the first and the
    // last.
    const int baby = weaponRow("Baby Missile");
    EXPECT_EQ(baby, 1);
    EXPECT_EQ(row(s, baby).price, 0);
    EXPECT_EQ(weaponRow("Work"), kWeaponCount);
    EXPECT_EQ(row(s, kWeaponCount).price, 0);
    // The computer falls back on the Baby Missile, which it fires.
    EXPECT_EQ(row(s, baby).delivery, Delivery::Launched);

    bool actionsBegun = false;
    for (int r = 1; r <= kWeaponCount; ++r) {
        const WeaponSpec& w = row(s, r);
        SCOPED_TRACE(w.name);
        // Launched rows come first, then the actions at the tank.
        actionsBegun = actionsBegun || w.delivery == Delivery::Action;
        EXPECT_EQ(w.delivery, actionsBegun ? Delivery::Action : Delivery::Launched);
        EXPECT_GE(w.price, 0);
        // The weapon line wipes 20 cells for the name.
        EXPECT_LE(w.name.size(), 20u);
        // Only a launched shot can blast, and every one but the tower does.
        EXPECT_EQ(w.explodes, w.delivery == Delivery::Launched && w.kind != WeaponKind::Tower ? kOn : kOff);
        // Dirt: negative damage paints the blast's rings with dirt.
        const bool dirt = w.kind == WeaponKind::DirtBomb || w.kind == WeaponKind::Tower;
        EXPECT_EQ(w.amount < 0, dirt);
        EXPECT_EQ(w.homing, w.name == "Homing Missile" ? kOn : kOff);
        // Several shots only for the Triplegun and the Jumping Jack, and more
        // than one contact only for the Digger.
        EXPECT_EQ(w.shots, w.kind == WeaponKind::Triplegun ? 3 : w.kind == WeaponKind::JumpingJack ? 5 : 1);
        EXPECT_EQ(w.groundHits, w.kind == WeaponKind::Digger ? 5 : 1);
        // A launched weapon with no blast radius draws no rings: only the
        // X-Missile, until someone buys it and it gets its random size.
        if (w.delivery == Delivery::Launched) {
            EXPECT_EQ(w.radius == 0, w.kind == WeaponKind::XMissile);
        }
    }
    // Each kind with code of its own is the kind of exactly the weapon that
    // code is for (the Really Big Nuke is the only one that asks "Are You
    // Sure?" first).
    struct Owner {
        WeaponKind kind;
        int row;
    };
    const Owner owners[] = {
        {WeaponKind::DirtRemover, weaponRow("Dirt Remover")}, {WeaponKind::Triplegun, weaponRow("Triplegun")},
        {WeaponKind::Medikit, weaponRow("Medikit")},          {WeaponKind::Volcano, weaponRow("Volcano")},
        {WeaponKind::Work, weaponRow("Work")},                {WeaponKind::MoveTank, weaponRow("Move Tank")},
        {WeaponKind::ReallyBigNuke, weaponRow("Really Big Nuke")}, {WeaponKind::Tower, weaponRow("Tower of Power")},
        {WeaponKind::JumpingJack, weaponRow("Jumping Jack")}, {WeaponKind::XMissile, weaponRow("X-Missile")},
    };
    for (const Owner& o : owners) {
        SCOPED_TRACE(row(s, o.row).name);
        for (int r = 1; r <= kWeaponCount; ++r) EXPECT_EQ(row(s, r).kind == o.kind, r == o.row) << row(s, r).name;
    }
    // What the actions hand out: Medikit health, Work cash.
    EXPECT_EQ(row(s, weaponRow("Medikit")).amount, 10);
    EXPECT_EQ(row(s, weaponRow("Work")).amount, 50);
}

// Rows compare field by field: any one field that differs makes them differ.
TEST(WeaponTable, RowsAreEqualOnlyWhenEveryFieldIs) {
    GameState s;
    loadWeaponTable(s);
    const WeaponSpec base = row(s, weaponRow("Homing Missile"));
    EXPECT_EQ(base, row(s, weaponRow("Homing Missile")));
    const std::function<void(WeaponSpec&)> changes[] = {
        [](WeaponSpec& w) { w.name += " "; },
        [](WeaponSpec& w) { ++w.radius; },
        [](WeaponSpec& w) { ++w.price; },
        [](WeaponSpec& w) { --w.amount; },
        [](WeaponSpec& w) { w.kind = WeaponKind::Digger; },
        [](WeaponSpec& w) { ++w.groundHits; },
        [](WeaponSpec& w) { w.delivery = Delivery::Action; },
        [](WeaponSpec& w) { w.homing = kOff; },
        [](WeaponSpec& w) { ++w.shots; },
        [](WeaponSpec& w) { w.explodes = kOff; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        WeaponSpec changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
    }
}

TEST(WeaponTable, LeavesRowZeroAlone) {
    GameState s;
    WeaponSpec& unused = s.weapons[0];
    unused.name = "untouched";
    unused.radius = 77;
    unused.amount = -9;
    loadWeaponTable(s);
    EXPECT_EQ(unused.name, "untouched");
    EXPECT_EQ(unused.radius, 77);
    EXPECT_EQ(unused.amount, -9);
}

// The rows are plain data: the X-Missile row is rewritten during play and a
// load puts the built-in values back over whatever a row held.
TEST(WeaponTable, LoadOverwritesChangedRows) {
    GameState fresh;
    loadWeaponTable(fresh);
    GameState s;
    loadWeaponTable(s);
    s.weapons[weaponRow("X-Missile")].radius = 42;
    s.weapons[weaponRow("X-Missile")].amount = 17;
    s.weapons[weaponRow("Earthshock")].name = "Changed";
    loadWeaponTable(s);
    expectSameRows(s, fresh);
}

TEST(WeaponTable, StartUpLoadsTheTableBeforeTheTitle) {
    HeadlessHost host;
    Game g{host};
    host.pushKey(charKey('q'));
    runProgram(g);
    GameState fresh;
    loadWeaponTable(fresh);
    expectSameRows(g.state, fresh);
}

}  // namespace
}  // namespace vorx
