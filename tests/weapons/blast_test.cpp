#include <gtest/gtest.h>

#include "core/services.h"
#include "weapons/physics_fixture.h"

namespace vorx {
namespace {

using test::kGround;
using test::kStandRow;
using test::PhysicsWorld;

constexpr int kBabyMissile = weaponRow("Baby Missile"), kMissile = weaponRow("Missile"),
              kXMissile = weaponRow("X-Missile"), kNuke = weaponRow("Nuke"),
              kReallyBigNuke = weaponRow("Really Big Nuke"), kDirtBombS = weaponRow("Dirt Bomb S");

// The loss is damage x (1 - ring / radius) x damageFactor, rounded to single
// precision, and the new health is floor(health - loss / 10). The Nuke at
// ring 21 is 150 x 0.58 x 10 = 870.0000000000001 in double: only the single
// rounding to exactly 870 leaves 13 rather than 12. Dirt (damage -1) gives
// back less than one point at damageFactor 10, which the floor takes away;
// at 50 it gives 4.75, floored to 4. Health stays within 16 bits.
TEST(BlastDamage, LossFallsOffWithTheRing) {
    struct Case {
        int weapon, ring, factor, before, after;
    };
    const Case cases[] = {
        {kMissile, 1, 10, 100, 72},        {kMissile, 6, 10, 100, 85},
        {kMissile, 12, 10, 100, 100},      {kBabyMissile, 1, 10, 100, 86},
        {kNuke, 21, 10, 100, 13},          {kMissile, 1, 50, 100, -38},
        {kDirtBombS, 1, 10, 100, 100},     {kDirtBombS, 1, 50, 100, 104},
        {kReallyBigNuke, 1, 50, 100, -32768}, {kDirtBombS, 1, 50, 32766, 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " ring " << c.ring << " x" << c.factor);
        PhysicsWorld w;
        w.placeTank(1, 100, kStandRow, c.before);
        w.placeTank(2, 200);
        w.state().selectedWeapon = static_cast<std::int16_t>(c.weapon);
        w.state().damageFactor = static_cast<std::int16_t>(c.factor);
        w.tank(1).hitStep = static_cast<std::int16_t>(c.ring);
        w.tank(2).hitStep = -1;
        applyBlastDamage(w.game);
        EXPECT_EQ(w.tank(1).health, c.after);
        EXPECT_EQ(w.tank(2).health, 100);  // not sensed
    }
}

// A wreck is struck like any tank and sinks further below 0, no lower than
// -32768; but dirt never lifts it above 0 again, nor a tank a blast has
// already brought to 0 or less, or it would be drawn, fall and win rounds.
TEST(BlastDamage, WrecksAreHurtButNeverRevived) {
    struct Case {
        int weapon, factor, before, dead, after;
    };
    const Case cases[] = {
        {kMissile, 10, 0, 1, -28},          // 0 - 27.5, floored
        {kMissile, 10, -32760, 1, -32768},  // -32787.5 is kept at -32768
        {kDirtBombS, 50, 0, 1, 0},          // 0 + 4.75 would be 4
        {kDirtBombS, 50, -3, 1, 0},         // -3 + 4.75 would be 1
        {kDirtBombS, 50, -10, 1, -6},       // still a wreck: a rise up to 0 is harmless
        {kDirtBombS, 50, -2, 0, 0},         // hit to -2 this shot, not yet marked dead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " from " << c.before);
        PhysicsWorld w;
        w.placeWreck(1, 100);
        w.tank(1).health = static_cast<std::int16_t>(c.before);
        w.tank(1).dead = static_cast<std::int16_t>(c.dead);
        w.state().selectedWeapon = static_cast<std::int16_t>(c.weapon);
        w.state().damageFactor = static_cast<std::int16_t>(c.factor);
        w.tank(1).hitStep = 1;
        applyBlastDamage(w.game);
        EXPECT_EQ(w.tank(1).health, c.after);
    }
}

// A blast centred on the sensing pixel finds it on ring 1: the second
// circle, one column to the right, passes through the centre. Dead or
// alive, every tank is sensed.
TEST(Explode, SensesEveryTankAtTheFirstClearedRing) {
    PhysicsWorld w;
    w.state().settings.tankCount = 3;
    w.flatGround();
    w.placeTank(1, 100);
    w.placeWreck(2, 200);
    w.placeTank(3, 300);
    w.state().selectedWeapon = kBabyMissile;
    explode(w.game, 100, kStandRow - 2);
    EXPECT_EQ(w.tank(1).hitStep, 1);
    EXPECT_EQ(w.tank(1).health, 86);
    drawTank(w.game, 1, TankView::Drawn);  // as the falls after a blast draw it again
    explode(w.game, 200, kStandRow - 2);
    EXPECT_EQ(w.tank(2).hitStep, 1);
    EXPECT_EQ(w.tank(2).health, -14);
    EXPECT_EQ(w.tank(2).dead, 1);
    EXPECT_EQ(w.tank(1).hitStep, -1);  // reset by the second blast, too far to be found
    EXPECT_EQ(w.tank(1).health, 86);
    EXPECT_EQ(w.tank(3).health, 100);
}

// Ring r clears the circle of radius r around (x, y) and around (x + 1, y):
// 12 + 1 columns to the right, 12 to the left, and a(12) = 10 rows up and
// down, the screen's aspect. Each ring flashes white for 2 delay units.
TEST(Explode, RingsCarveACrater) {
    PhysicsWorld w;
    w.flatGround(100);
    w.state().selectedWeapon = kMissile;
    explode(w.game, 160, 170);
    for (auto [x, y] : {std::pair{160, 170}, {148, 170}, {173, 170}, {160, 160}, {160, 180}, {161, 160}})
        EXPECT_EQ(w.pixel(x, y), 0) << x << "," << y;
    for (auto [x, y] : {std::pair{147, 170}, {174, 170}, {160, 159}, {160, 181}})
        EXPECT_EQ(w.pixel(x, y), kGround) << x << "," << y;
    EXPECT_EQ(w.count(15), 0);
    EXPECT_EQ(w.host.unitsWaited(), 12 * 2);
    EXPECT_EQ(w.host.flashFrames(), 12);
}

// Dirt rings paint colour 6: a tank at the centre is covered, not cleared,
// so it is not sensed and keeps its health, buried up to its turret.
TEST(Explode, DirtRingsBuryInsteadOfHurting) {
    PhysicsWorld w;
    w.standOff(100, 250);
    w.state().selectedWeapon = kDirtBombS;
    w.state().damageFactor = 50;
    explode(w.game, 100, kStandRow - 2);
    EXPECT_EQ(w.tank(1).hitStep, -1);
    EXPECT_EQ(w.tank(1).health, 100);
    EXPECT_EQ(w.pixel(100, kStandRow - 2), 6);
    EXPECT_EQ(w.pixel(100, kStandRow - 4), 6);
    EXPECT_EQ(w.pixel(100, kStandRow - 2 - 16), 6);  // a(19) = 16 rows up
    EXPECT_EQ(w.pixel(100, kStandRow - 2 - 18), 0);  // beyond a(20) = 17
}

// A sensing pixel that is already sky (cut by a trail) is found at ring 1
// even by a dirt bomb far away; at damageFactor 50 a living tank gains 4,
// a wreck gains nothing.
TEST(Explode, DirtRaisesOnlyLivingTanks) {
    PhysicsWorld w;
    w.flatGround();
    w.placeTank(1, 100);
    w.placeWreck(2, 200);
    setPixel(w.screen(), 100, kStandRow - 2, 0);
    setPixel(w.screen(), 200, kStandRow - 2, 0);
    w.state().selectedWeapon = kDirtBombS;
    w.state().damageFactor = 50;
    explode(w.game, 20, 60);
    EXPECT_EQ(w.tank(1).hitStep, 1);
    EXPECT_EQ(w.tank(2).hitStep, 1);
    EXPECT_EQ(w.tank(1).health, 104);
    EXPECT_EQ(w.tank(2).health, 0);
    checkDeaths(w.game);
    EXPECT_EQ(w.tank(2).dead, 1);
    EXPECT_EQ(w.state().aliveCount, 2);  // nothing died, nothing came back
}

// The X-Missile before anyone has chosen it: radius 0, no rings, no damage.
TEST(Explode, RadiusZeroDoesNothing) {
    PhysicsWorld w;
    w.standOff(100, 200);
    setPixel(w.screen(), 100, kStandRow - 2, 0);
    Screen before = w.screen();
    w.state().selectedWeapon = kXMissile;
    explode(w.game, 100, kStandRow - 2);
    EXPECT_EQ(w.screen().pixels, before.pixels);
    EXPECT_EQ(w.tank(1).hitStep, -1);
    EXPECT_EQ(w.tank(1).health, 100);
    EXPECT_EQ(w.host.unitsWaited(), 0);
}

// Each destruction is counted once and credited to the tank whose turn it
// is, unless it destroyed itself; health 0 is destroyed, 1 is not.
TEST(CheckDeaths, MarksEachDestructionOnce) {
    PhysicsWorld w;
    w.state().settings.tankCount = 4;
    w.state().aliveCount = 4;
    w.placeTank(1, 40, kStandRow, -5);
    w.placeTank(2, 120, kStandRow, 0);
    w.placeTank(3, 200, kStandRow, -300);
    w.placeTank(4, 280, kStandRow, 1);
    w.state().currentTank = 1;
    checkDeaths(w.game);
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(w.tank(t).dead, 1) << t;
        EXPECT_EQ(w.tank(t).health, 0) << t;
    }
    EXPECT_EQ(w.tank(4).dead, 0);
    EXPECT_EQ(w.tank(1).kills, 2);
    EXPECT_EQ(w.state().aliveCount, 1);
    w.tank(2).health = -20;  // a wreck struck again
    checkDeaths(w.game);
    EXPECT_EQ(w.tank(1).kills, 2);
    EXPECT_EQ(w.state().aliveCount, 1);
    EXPECT_EQ(w.tank(2).health, -20);
}

// The tower rises from its foot one row per delay unit, to 80 rows above it
// but never above row 40. Its half-width grows by 0.2 from 1 per row, and
// the ends are rounded: 3 wide at the foot, 5 from the third row up (1.6),
// 27 at 60 rows up (13), 35 at 80 rows up (17).
TEST(BuildTower, RisesAndWidens) {
    struct Case {
        int foot, rows;
    };
    for (Case c : {Case{150, 81}, Case{120, 81}, Case{100, 61}, Case{40, 1}, Case{39, 0}}) {
        SCOPED_TRACE(c.foot);
        PhysicsWorld w;
        buildTower(w.game, 160, c.foot);
        EXPECT_EQ(w.host.unitsWaited(), c.rows);
        int rows = 0;
        for (int y = 0; y < 200; ++y) rows += w.pixel(160, y) == 6 ? 1 : 0;
        EXPECT_EQ(rows, c.rows);
        auto width = [&](int y) { return w.count(6, 0, 319, y, y); };
        for (auto [up, wide] : {std::pair{0, 3}, {2, 3}, {3, 5}, {60, 27}, {80, 35}})
            EXPECT_EQ(width(c.foot - up), up < c.rows ? wide : 0) << up;
    }
}

}  // namespace
}  // namespace vorx
