#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/services.h"
#include "weapons/physics_fixture.h"

namespace vorx {
namespace {

using test::kGround;
using test::kStandRow;
using test::PhysicsWorld;

constexpr int kBabyMissile = weaponRow("Baby Missile"), kXMissile = weaponRow("X-Missile"),
              kBigNuke = weaponRow("Big Nuke"), kReallyBigNuke = weaponRow("Really Big Nuke");
constexpr int kLine = 1;  // the dark surface line over the ground

// Flat ground with a dark surface row 150 and a tunnel of rows 170..172
// running under the whole screen.
void tunnelWorld(PhysicsWorld& w) {
    w.flatGround();
    fillBox(w.screen(), 0, 150, 319, 150, kLine);
    fillBox(w.screen(), 0, 170, 319, 172, 0);
}

// The band around column x is x - R - 1 .. x + R + 2. In it the tunnel
// closes: everything above drops by its 3 rows, in order, so the surface
// line is now row 153 over ground; outside the band nothing moves. Only
// on-screen columns of a band settle.
TEST(SettleTerrain, ClosesTheTunnelInTheBandOnly) {
    struct Case {
        int weapon, x, first, last;
    };
    const Case cases[] = {
        {kBabyMissile, 100, 91, 110}, {kXMissile, 100, 99, 102}, {kBigNuke, 160, 84, 237},
        {kBabyMissile, 3, 0, 13},     {kBabyMissile, 316, 307, 319}, {kBabyMissile, -20, 0, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " at " << c.x);
        PhysicsWorld w;
        tunnelWorld(w);
        w.state().selectedWeapon = static_cast<std::int16_t>(c.weapon);
        settleTerrain(w.game, c.x);
        for (int x = 0; x < 320; ++x) {
            bool in = x >= c.first && x <= c.last;
            ASSERT_EQ(w.pixel(x, 150), in ? 0 : kLine) << x;
            ASSERT_EQ(w.pixel(x, 153), in ? kLine : kGround) << x;
            ASSERT_EQ(w.pixel(x, 154), kGround) << x;
            ASSERT_EQ(w.pixel(x, 171), in ? kGround : 0) << x;
            ASSERT_EQ(w.pixel(x, 199), kGround) << x;
        }
        EXPECT_EQ(w.host.unitsWaited(), 0);  // the settling shows at once
    }
}

// Busy pictures settle as the plain rule says: in every column of the band
// the material keeps its order and lies packed on the bottom row, and
// nothing else moves. The pictures mix sky, floating blocks, gaps on the
// bottom row and ground solid to the bottom across whole runs of columns.
TEST(SettleTerrain, BusyPicturesSettleAsThePlainRuleDoes) {
    std::mt19937 random(12);
    auto any = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int picture = 0; picture < 60; ++picture) {
        SCOPED_TRACE(testing::Message() << "picture " << picture);
        PhysicsWorld w;
        Screen& scr = w.screen();
        for (int x = 0; x < kScreenWidth; ++x) {
            const int surface = any(200);
            for (int y = surface; y < kScreenHeight; ++y) scr.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = kGround;
        }
        for (int k = any(40); k > 0; --k) fillBox(scr, any(320), any(200), any(320), any(200), any(2) ? 0 : 1 + any(20));
        if (any(2)) fillBox(scr, any(320), 199, any(320), 199, 0);
        const int weapon = std::array{kBabyMissile, kXMissile, kBigNuke}[static_cast<std::size_t>(any(3))];
        const int x = any(340) - 10;
        w.state().selectedWeapon = static_cast<std::int16_t>(weapon);
        const int radius = w.state().weapon().radius;
        Screen want = scr;
        for (int c = std::max(x - radius - 1, 0); c <= std::min(x + radius + 2, kScreenWidth - 1); ++c) {
            std::vector<std::uint8_t> material;
            for (int y = 0; y < kScreenHeight; ++y)
                if (want.at(c, y) != 0) material.push_back(want.at(c, y));
            const int top = kScreenHeight - static_cast<int>(material.size());
            for (int y = 0; y < kScreenHeight; ++y)
                want.pixels[static_cast<std::size_t>(y * kScreenWidth + c)] =
                    y < top ? 0 : material[static_cast<std::size_t>(y - top)];
        }
        settleTerrain(w.game, x);
        ASSERT_EQ(scr.pixels, want.pixels) << "weapon " << weapon << " at " << x;
    }
}

// Tanks are erased before the columns settle and drawn again where they
// were, so they are not packed down as material and may hang in the air;
// the falls after the settling bring them down. A wreck is material: it is
// packed down with the ground under it.
TEST(SettleTerrain, TanksHangWhereTheyWereWrecksAreMaterial) {
    PhysicsWorld w;
    tunnelWorld(w);
    w.placeTank(1, 100);
    w.placeWreck(2, 107);
    w.state().selectedWeapon = kBabyMissile;
    settleTerrain(w.game, 100);
    EXPECT_EQ(w.tank(1).y, kStandRow);
    EXPECT_EQ(w.pixel(100, kStandRow - 2), 2);
    EXPECT_EQ(w.pixel(100, kStandRow + 1), 0);
    // The wreck's columns 104..110 all lie in the band 91..110: its picture
    // has dropped by the tunnel's 3 rows, the turret now on row 149. Its end
    // column had sky under the body (the track is narrower): that closes
    // too, so the body rows 147, 148 of column 110 are now 151, 152.
    EXPECT_EQ(w.pixel(107, kStandRow - 3 + 3), 3);
    EXPECT_EQ(w.pixel(107, kStandRow - 3), 0);
    EXPECT_EQ(w.pixel(110, 150), 0);
    EXPECT_EQ(w.pixel(110, 151), 3);
    EXPECT_EQ(w.pixel(110, 152), 3);
    EXPECT_EQ(w.pixel(110, 153), kLine);
    dropTanks(w.game);
    EXPECT_EQ(w.tank(1).y, kStandRow + 3);
    EXPECT_EQ(w.tank(1).health, 99);
}

// A column solid from top to bottom reads 200 pixels and writes them back.
TEST(SettleTerrain, FullColumnIsUnchanged) {
    PhysicsWorld w;
    fillBox(w.screen(), 100, 0, 100, 199, kGround);
    setPixel(w.screen(), 100, 0, kLine);
    setPixel(w.screen(), 100, 120, 6);
    fillBox(w.screen(), 101, 20, 101, 29, kLine);  // a floating block next to it
    Screen before = w.screen();
    w.state().selectedWeapon = kXMissile;  // band 99..102
    settleTerrain(w.game, 100);
    for (int y = 0; y < 200; ++y) ASSERT_EQ(w.pixel(100, y), before.at(100, y)) << y;
    for (int y = 190; y < 200; ++y) EXPECT_EQ(w.pixel(101, y), kLine) << y;
    EXPECT_EQ(w.pixel(101, 189), 0);
}

// Fall damage is floor(rows / 2) for each call, never taking health below
// 0. Every living tank is erased, tested, drawn and held for one delay unit
// per step, at least once even when it does not fall.
TEST(DropTanks, FallDamagePerCall) {
    struct Case {
        int rows, health, after;
    };
    const Case cases[] = {{0, 100, 100}, {1, 100, 100}, {2, 100, 99}, {3, 100, 99},
                          {7, 100, 97},  {7, 2, 0},     {40, 100, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        PhysicsWorld w;
        w.flatGround();
        w.placeTank(1, 100, kStandRow - c.rows, c.health);
        w.placeTank(2, 200);
        dropTanks(w.game);
        EXPECT_EQ(w.tank(1).y, kStandRow);
        EXPECT_EQ(w.tank(1).health, c.after);
        EXPECT_EQ(w.host.unitsWaited(), std::max(c.rows, 1) + 1);
        EXPECT_EQ(w.pixel(100, kStandRow - 2), 2);
        EXPECT_EQ(w.pixel(100, kStandRow - 3 - c.rows), c.rows > 0 ? 0 : 2);
    }
}

// Two falls of 3 rows in two calls cost 1 + 1, not floor(6 / 2).
TEST(DropTanks, EachCallCountsItsOwnFall) {
    PhysicsWorld w;
    w.flatGround();
    w.placeTank(1, 100, kStandRow - 3);
    w.placeTank(2, 200);
    dropTanks(w.game);
    drawTank(w.game, 1, TankView::Erased);
    fillBox(w.screen(), 90, 150, 110, 152, 0);
    drawTank(w.game, 1, TankView::Drawn);
    dropTanks(w.game);
    EXPECT_EQ(w.tank(1).y, kStandRow + 3);
    EXPECT_EQ(w.tank(1).health, 98);
}

// Only the pixel under the centre of the track decides: a one-pixel well
// under the centre lets the tank sink 5 rows though its track ends touch
// the ground; a one-pixel pillar holds it up though all the rest hangs.
// Destroyed tanks, and tanks at 0, do not fall and keep their health.
TEST(DropTanks, OnlyTheCentreSupports) {
    PhysicsWorld w;
    w.state().settings.tankCount = 4;
    w.flatGround();
    fillBox(w.screen(), 100, 150, 100, 154, 0);
    w.placeTank(1, 100);
    fillBox(w.screen(), 170, 100, 230, 199, 0);
    fillBox(w.screen(), 200, 100, 200, 199, kGround);
    w.placeTank(2, 200, 99);
    w.placeWreck(3, 40, 120);
    w.placeTank(4, 280, 120);
    w.tank(4).health = 0;
    w.tank(3).health = -40;
    dropTanks(w.game);
    EXPECT_EQ(w.tank(1).y, kStandRow + 5);
    EXPECT_EQ(w.tank(1).health, 98);
    EXPECT_EQ(w.tank(2).y, 99);
    EXPECT_EQ(w.tank(2).health, 100);
    EXPECT_EQ(w.tank(3).y, 120);
    EXPECT_EQ(w.tank(3).health, -40);
    EXPECT_EQ(w.tank(4).y, 120);
    EXPECT_EQ(w.tank(4).health, 0);
    EXPECT_EQ(w.host.unitsWaited(), 5 + 1);
}

// A falling tank lands on a wreck: the wreck's turret top is row 146, so
// the tank stops with its track on 145, 25 rows down from 120: 12 damage.
// A tank with nothing under it stops at the bottom row.
TEST(DropTanks, LandsOnAWreckOrTheBottomRow) {
    PhysicsWorld w;
    w.state().settings.tankCount = 3;
    w.flatGround();
    fillBox(w.screen(), 250, 0, 319, 199, 0);
    w.placeWreck(1, 100);
    w.placeTank(2, 100, 120);
    w.placeTank(3, 280, 20);
    dropTanks(w.game);
    EXPECT_EQ(w.tank(2).y, 145);
    EXPECT_EQ(w.tank(2).health, 88);
    EXPECT_EQ(w.tank(3).y, 199);
    EXPECT_EQ(w.tank(3).health, 100 - 179 / 2);
}

// The Really Big Nuke does not let the terrain settle. Fired down from the
// left edge, its rings clear the wall at columns 240..260 from about row 40
// down, and what is above stays floating.
TEST(SettleTerrain, NotAfterTheReallyBigNuke) {
    PhysicsWorld w;
    w.flatGround(190);
    fillBox(w.screen(), 240, 0, 260, 199, kGround);
    w.placeTank(1, 10, 189);
    w.placeTank(2, 316, 189);
    w.fireSteady(kReallyBigNuke, 270, 50);
    EXPECT_EQ(w.host.flashFrames(), 300);
    EXPECT_EQ(w.tank(1).dead, 1);
    for (int x = 240; x <= 260; ++x) {
        EXPECT_NE(w.pixel(x, 0), 0) << x;
        EXPECT_EQ(w.pixel(x, 100), 0) << x;
        EXPECT_EQ(w.pixel(x, 199), 0) << x;
    }
}

}  // namespace
}  // namespace vorx
