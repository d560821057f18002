#include <gtest/gtest.h>

#include "core/keys.h"
#include "host/script/headless_host.h"
#include "shell/shell.h"
#include "weapons/weapons.h"

namespace vorx {
namespace {

struct Row {
    const char* name;
    // radius, price, damage, kind, groundHits, fired, homing, shots, explodes
    int v[9];
};

// The game's 22 weapons, row 1 first.
const Row kRows[kWeaponCount] = {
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

void expectRows(const GameState& s) {
    for (int row = 1; row <= kWeaponCount; ++row) {
        SCOPED_TRACE(row);
        const Row& e = kRows[row - 1];
        const WeaponSpec& w = s.weapons[static_cast<std::size_t>(row)];
        EXPECT_EQ(w.name, e.name);
        EXPECT_EQ(w.radius, e.v[0]);
        EXPECT_EQ(w.price, e.v[1]);
        EXPECT_EQ(w.damage, e.v[2]);
        EXPECT_EQ(static_cast<int>(w.kind), e.v[3]);
        EXPECT_EQ(w.groundHits, e.v[4]);
        EXPECT_EQ(w.fired, e.v[5]);
        EXPECT_EQ(w.homing, e.v[6]);
        EXPECT_EQ(w.shots, e.v[7]);
        EXPECT_EQ(w.explodes, e.v[8]);
    }
}

TEST(WeaponTable, FillsRowsOneToTwentyTwoAndLeavesRowZero) {
    GameState s;
    WeaponSpec& unused = s.weapons[0];
    unused.name = "untouched";
    unused.radius = 77;
    unused.damage = -9;
    loadWeaponTable(s);
    expectRows(s);
    EXPECT_EQ(unused.name, "untouched");
    EXPECT_EQ(unused.radius, 77);
    EXPECT_EQ(unused.damage, -9);
    EXPECT_EQ(s.weapons[10].kind, WeaponKind::XMissile);
    EXPECT_EQ(s.weapons[13].kind, WeaponKind::NoCollapse);
}

// The rows are plain data: the X-Missile row is rewritten during play and a
// load puts the built-in values back over whatever a row held.
TEST(WeaponTable, LoadOverwritesChangedRows) {
    GameState s;
    loadWeaponTable(s);
    s.weapons[10].radius = 42;
    s.weapons[10].damage = 17;
    loadWeaponTable(s);
    expectRows(s);
}

TEST(WeaponTable, StartUpLoadsTheTableBeforeTheTitle) {
    HeadlessHost host;
    Game g{host};
    host.pushKey(charKey('q'));
    runProgram(g);
    expectRows(g.state);
}

}  // namespace
}  // namespace vorx
