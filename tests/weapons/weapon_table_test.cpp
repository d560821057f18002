#include <gtest/gtest.h>

#include <string>

#include "core/keys.h"
#include "host/script/headless_host.h"
#include "shell/shell.h"
#include "weapons/weapons.h"

namespace vorx {
namespace {

const WeaponSpec& row(const GameState& s, int r) { return s.weapons[static_cast<std::size_t>(r)]; }

void expectSameRows(const GameState& got, const GameState& fresh) {
    for (int r = 1; r <= kWeaponCount; ++r) {
        SCOPED_TRACE(r);
        const WeaponSpec& a = row(got, r);
        const WeaponSpec& b = row(fresh, r);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.radius, b.radius);
        EXPECT_EQ(a.price, b.price);
        EXPECT_EQ(a.damage, b.damage);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.groundHits, b.groundHits);
        EXPECT_EQ(a.fired, b.fired);
        EXPECT_EQ(a.homing, b.homing);
        EXPECT_EQ(a.shots, b.shots);
        EXPECT_EQ(a.explodes, b.explodes);
    }
}

// What the rest of the game takes for granted about the table.
TEST(WeaponTable, HoldsWhatTheTurnsRelyOn) {
    GameState s;
    loadWeaponTable(s);

    // The weapon line starts on the Baby Missile, and stepping over rows the
    // tank cannot afford ends on a row that costs nothing: rows 1 and 22.
    EXPECT_EQ(row(s, 1).name, "Baby Missile");
    EXPECT_EQ(row(s, 1).price, 0);
    EXPECT_EQ(row(s, kWeaponCount).price, 0);
    // The computer falls back on row 1, which it fires.
    EXPECT_EQ(row(s, 1).fired, kLaunched);

    for (int r = 1; r <= kWeaponCount; ++r) {
        const WeaponSpec& w = row(s, r);
        SCOPED_TRACE(w.name);
        // Launched rows come first, then the actions at the tank.
        EXPECT_EQ(w.fired, r <= 17 ? kLaunched : kAction);
        EXPECT_GE(w.price, 0);
        // The weapon line wipes 20 cells for the name.
        EXPECT_LE(w.name.size(), 20u);
        // Only a launched shot can blast, and every one but the tower does.
        EXPECT_EQ(w.explodes, w.fired == kLaunched && w.kind != WeaponKind::Tower ? kOn : kOff);
        // Dirt: negative damage paints the blast's rings with dirt.
        const bool dirt = w.kind == WeaponKind::DirtBomb || w.kind == WeaponKind::Tower;
        EXPECT_EQ(w.damage < 0, dirt);
        EXPECT_EQ(w.homing, w.name == "Homing Missile" ? kOn : kOff);
        // Several shots only for the Triplegun and the Jumping Jack, and more
        // than one contact only for the Digger.
        EXPECT_EQ(w.shots, w.kind == WeaponKind::Triplegun ? 3 : w.kind == WeaponKind::JumpingJack ? 5 : 1);
        EXPECT_EQ(w.groundHits, w.kind == WeaponKind::Digger ? 5 : 1);
        // A launched weapon with no blast radius draws no rings: only the
        // X-Missile, until someone buys it and it gets its random size.
        if (w.fired == kLaunched) {
            EXPECT_EQ(w.radius == 0, w.kind == WeaponKind::XMissile);
        }
    }
    // The only weapon that asks "Are You Sure?" first.
    EXPECT_EQ(row(s, 13).name, "Really Big Nuke");
    EXPECT_EQ(row(s, 13).kind, WeaponKind::NoCollapse);
    // What the actions hand out: Medikit health, Work cash.
    EXPECT_EQ(row(s, 21).kind, WeaponKind::Medikit);
    EXPECT_EQ(row(s, 21).damage, 10);
    EXPECT_EQ(row(s, 22).kind, WeaponKind::Work);
    EXPECT_EQ(row(s, 22).damage, 50);
}

TEST(WeaponTable, LeavesRowZeroAlone) {
    GameState s;
    WeaponSpec& unused = s.weapons[0];
    unused.name = "untouched";
    unused.radius = 77;
    unused.damage = -9;
    loadWeaponTable(s);
    EXPECT_EQ(unused.name, "untouched");
    EXPECT_EQ(unused.radius, 77);
    EXPECT_EQ(unused.damage, -9);
}

// The rows are plain data: the X-Missile row is rewritten during play and a
// load puts the built-in values back over whatever a row held.
TEST(WeaponTable, LoadOverwritesChangedRows) {
    GameState fresh;
    loadWeaponTable(fresh);
    GameState s;
    loadWeaponTable(s);
    s.weapons[10].radius = 42;
    s.weapons[10].damage = 17;
    s.weapons[3].name = "Changed";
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
    EXPECT_EQ(row(g.state, 1).name, "Baby Missile");
}

}  // namespace
}  // namespace vorx
