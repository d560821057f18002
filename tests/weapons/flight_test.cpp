#include <gtest/gtest.h>

#include "weapons/physics_fixture.h"

namespace vorx {
namespace {

using test::columnsOf;
using test::contains;
using test::kStandRow;
using test::PhysicsWorld;
using test::Pixel;

constexpr int kBabyMissile = weaponRow("Baby Missile"), kMissile = weaponRow("Missile"),
              kTriplegun = weaponRow("Triplegun"), kHoming = weaponRow("Homing Missile"),
              kDigger = weaponRow("Digger"), kJumpingJack = weaponRow("Jumping Jack"),
              kTower = weaponRow("Tower of Power"), kDirtBombS = weaponRow("Dirt Bomb S");

// Flight steps are the 2-unit delays before the first blast ring flashes.
int stepsBeforeBlast(const test::RecordingHost& h) {
    int n = 0;
    for (const test::Frame& f : h.frames) {
        if (f.flash) break;
        n += f.units == 2 ? 1 : 0;
    }
    return n;
}

// Straight up with no wind: 90 degrees with the game's pi leaves a speed of
// power x 3.1e-7 sideways, far too little to leave column 60. With the step
// counter as gravity the shot is back at its launch row 145 after 21 steps
// (power 20: 2.5 up per step) or 101 steps (power 100: 12.5 up per step,
// up to row -174, far above the screen, where nothing is tested), and the
// next step, to row 147.75 or 157.75, reads the tank's own picture or the
// ground under it. The erased trail cuts the tank's sensing pixel, so the
// Baby Missile hits it at ring 1: 15 x 7/8 = 13.125, health 100 - 13.125
// floored = 86. The crater reaches 7 rows below its centre (row 147 or
// 157), and the tank falls into it: 5 or 15 rows, costing 2 or 7.
TEST(Flight, StraightUpFallsBackOntoTheShooter) {
    struct Case {
        int power, steps, restRow, health;
    };
    for (Case c : {Case{20, 22, 154, 84}, Case{100, 102, 164, 79}}) {
        SCOPED_TRACE(c.power);
        PhysicsWorld w;
        w.standOff(60, 250);
        w.fireSteady(kBabyMissile, 90, c.power);
        EXPECT_EQ(stepsBeforeBlast(w.host), c.steps);
        EXPECT_EQ(w.tank(1).hitStep, 1);
        EXPECT_EQ(w.tank(1).y, c.restRow);
        EXPECT_EQ(w.tank(1).health, c.health);
        EXPECT_EQ(w.tank(2).health, 100);
        EXPECT_EQ(w.tank(1).aiLastMiss, 60);  // the rest column against slot 0, whose x is 0
    }
}

// Wind is added after each step's move, so the first step has none. With
// wind +-10 the sideways speed is 0, 1, 2, ... on steps 1, 2, 3, ...: after n
// steps the shot has drifted n(n-1)/16 pixels. It lands on step 23 (row
// 145 - 57.5 + 63.25 = 150.75), drifted 31.625: posX 91.625 or 28.375, and
// the end point is handed on rounded down.
TEST(Flight, WindActsFromTheSecondStep) {
    struct Case {
        int wind, restColumn;
    };
    for (Case c : {Case{10, 91}, Case{-10, 28}}) {
        SCOPED_TRACE(c.wind);
        PhysicsWorld w;
        w.standOff(60, 250);
        w.state().wind = static_cast<std::int16_t>(c.wind);
        w.fireSteady(kBabyMissile, 90, 20);
        EXPECT_EQ(stepsBeforeBlast(w.host), 23);
        EXPECT_EQ(w.tank(1).aiLastMiss, c.restColumn);
        EXPECT_EQ(w.tank(1).health, 100);
    }
}

// Under the Normal border a shot past either side is lost: no blast, not a
// pixel changed. Power 100 flat moves 12.5 per step: 300 -> 312.5 -> 325,
// and 19 -> 6.5 -> -6.
TEST(Flight, NormalBorderLosesTheShotWithoutABlast) {
    struct Case {
        int x, angle, lostColumn;
    };
    for (Case c : {Case{300, 0, 325}, Case{19, 180, -6}}) {
        SCOPED_TRACE(c.x);
        PhysicsWorld w;
        w.standOff(c.x, 150);
        w.tank(1).aiTarget = 2;
        Screen before = w.screen();
        w.fireSteady(kMissile, c.angle, 100);
        EXPECT_EQ(w.host.flashFrames(), 0);
        EXPECT_EQ(w.screen().pixels, before.pixels);
        EXPECT_EQ(w.tank(1).aiLastMiss, std::abs(c.lostColumn - 150));
        EXPECT_EQ(w.tank(2).health, 100);
    }
}

// The tower still rises where a lost shot left the screen, at (325, 145):
// only the rows at least 5.5 pixels wide reach column 319 (rows 122 up to
// 65, 58 rows), and the settling around column 325 drops them onto the
// ground there.
TEST(Flight, LostTowerStillBuildsAndSettles) {
    PhysicsWorld w;
    w.standOff(300, 150);
    w.fireSteady(kTower, 0, 100);
    for (int y = 92; y <= 149; ++y) EXPECT_EQ(w.pixel(319, y), 6) << y;
    EXPECT_EQ(w.pixel(319, 91), 0);
    // The widest row is 17 to each side of 325, so nothing left of 308.
    EXPECT_EQ(w.count(6, 0, 307), 0);
    EXPECT_GT(w.count(6, 308, 319), 58);
}

// Bounce and Worldwide put an overshooting projectile at column 1 or 318,
// the overshoot dropped, and that step's trail starts at the edge column it
// crossed (Bounce) or the far edge (Worldwide): no line across the screen.
// Power 40 flat moves 5 per step: 11 -> 6 -> 1 -> -4, and 308 -> 313 -> 318
// -> 323, so the third step crosses.
TEST(Flight, BounceAndWorldwideEdges) {
    struct Case {
        BorderMode mode;
        int x, angle;
        std::pair<int, int> before, crossing, next;
    };
    const Case cases[] = {
        {BorderMode::Bounce, 11, 180, {1, 6}, {0, 1}, {1, 6}},
        {BorderMode::Bounce, 308, 0, {313, 318}, {318, 319}, {313, 318}},
        {BorderMode::Worldwide, 11, 180, {1, 6}, {318, 319}, {313, 318}},
        {BorderMode::Worldwide, 308, 0, {313, 318}, {0, 1}, {1, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " " << c.x);
        PhysicsWorld w;
        w.standOff(c.x, 160);
        w.border(c.mode);
        w.fireSteady(kBabyMissile, c.angle, 40);
        auto trails = w.host.trailFrames();
        ASSERT_GE(trails.size(), 4u);
        EXPECT_EQ(columnsOf(trails[1].trail), c.before);
        EXPECT_EQ(columnsOf(trails[2].trail), c.crossing);
        EXPECT_EQ(columnsOf(trails[3].trail), c.next);
        for (const auto& f : trails) {
            auto [lo, hi] = columnsOf(f.trail);
            EXPECT_LE(hi - lo, 5);
        }
    }
}

// The game's pi, 3.141592, is a little short of the true value, so 90
// degrees leans right: from column 0 the shot stays on the screen, comes
// back down onto its tank and blasts there. With a truer pi it would lean
// left and be lost at once.
TEST(Flight, TheGamesPiLeansStraightUpShotsRight) {
    PhysicsWorld w;
    w.standOff(0, 200);
    w.fireSteady(kBabyMissile, 90, 20);
    EXPECT_EQ(stepsBeforeBlast(w.host), 22);
    EXPECT_EQ(w.host.flashFrames(), 8);
    EXPECT_EQ(w.tank(1).aiLastMiss, 0);
}

// The contact pixel is the nearest one: at posX 319.5 (307 + 2 x 6.25) the
// shot is past 319 but reads column 320, which is solid, so it comes to rest
// and blasts at column 319. At 319.25 it reads column 319, sky, and is lost.
TEST(Flight, RightEdgeContactAtHalfAPixel) {
    struct Case {
        int x;
        bool blasts;
    };
    for (Case c : {Case{307, true}, Case{313, false}}) {
        SCOPED_TRACE(c.x);
        PhysicsWorld w;
        w.standOff(c.x, 100);
        w.tank(1).aiTarget = 2;
        w.fireSteady(kDirtBombS, 0, 50);
        EXPECT_EQ(w.host.flashFrames(), c.blasts ? 20 : 0);
        EXPECT_EQ(w.count(6) > 0, c.blasts);
        if (c.blasts) {
            EXPECT_EQ(w.tank(1).aiLastMiss, 219);
        }
    }
}

// With nothing below, a shot stops at the bottom row and blasts there,
// whether the step ends at 199.25 (reading row 199, sky), at 199.75
// (reading row 200) or at 202.75. The tank stands on a pillar; flat at
// power 40 the shot is 5 right and n(n-1)/8 lower after n steps: from
// launch row 142 or 145 past row 199 at step 22, column 170; from row 161
// at step 18, column 150.
TEST(Flight, BottomRowEndsTheFlight) {
    struct Case {
        int standRow, steps, column;
    };
    for (Case c : {Case{146, 22, 170}, Case{149, 22, 170}, Case{165, 18, 150}}) {
        SCOPED_TRACE(c.standRow);
        PhysicsWorld w;
        fillBox(w.screen(), 50, c.standRow + 1, 70, 199, test::kGround);
        w.placeTank(1, 60, c.standRow);
        w.placeTank(2, 300, 199);
        w.fireSteady(kBabyMissile, 0, 40);
        EXPECT_EQ(stepsBeforeBlast(w.host), c.steps);
        EXPECT_EQ(w.host.flashFrames(), 8);
        EXPECT_EQ(w.tank(1).aiLastMiss, c.column);
    }
}

// The Digger flies on through four contacts and rests on the fifth. Flat
// at power 80 it moves 10 per step; it first meets the wall at column 120
// (step 6) and rests at column 160 (step 10). Its erased trail leaves a
// tunnel; the blast and the settling of columns 144..177 follow.
TEST(Flight, DiggerBoresATunnelAndBlastsOnTheFifthContact) {
    PhysicsWorld w;
    w.flatGround();
    fillBox(w.screen(), 120, 100, 319, 199, test::kGround);
    w.placeTank(1, 60);
    w.placeTank(2, 300, 99);
    w.tank(1).aiTarget = 2;
    w.fireSteady(kDigger, 0, 80);
    EXPECT_EQ(stepsBeforeBlast(w.host), 10);
    EXPECT_EQ(w.tank(1).aiLastMiss, 140);
    // The trail lines (120,149)-(130,150)-(140,152)-(150,154) as drawn.
    const Pixel tunnel[] = {{120, 149}, {122, 149}, {123, 150}, {130, 150}, {131, 150},
                            {132, 151}, {136, 151}, {137, 152}, {141, 152}, {142, 153}};
    for (Pixel p : tunnel) EXPECT_EQ(w.pixel(p.x, p.y), 0) << p.x << "," << p.y;
    EXPECT_EQ(w.pixel(125, 149), test::kGround);
    EXPECT_EQ(w.pixel(125, 151), test::kGround);
    // The crater below the wall top has been filled from above: the band's
    // columns are lower and without gaps; column 200 is untouched.
    EXPECT_GE(w.columnTop(160), 120);
    for (int x = 144; x <= 177; ++x)
        for (int y = w.columnTop(x); y < 200; ++y) EXPECT_NE(w.pixel(x, y), 0) << x << "," << y;
    EXPECT_EQ(w.columnTop(200), 100);
}

// A homing missile over a living enemy drops straight down onto it. At 45
// degrees, power 70, it is over tank 2 (x 200) at posX 200.87 on step 26,
// high up at row 65, and falls in column 201 until it meets the tank at row
// 148; the blast at (200, 148) has the sensing pixel on its first ring:
// 30 x 11/12 = 27.5, health 72. Its crater reaches a(12) = 10 rows down, to
// row 158, and the tank falls 9 rows into it for 4 more. As a plain Missile
// the same shot flies on and is lost past the right edge.
TEST(Flight, HomingDropsOntoTheEnemyBelow) {
    PhysicsWorld w;
    w.standOff(40, 200);
    w.tank(1).aiTarget = 2;
    w.fireSteady(kHoming, 45, 70);
    auto trails = w.host.trailFrames();
    ASSERT_EQ(trails.size(), 51u);
    for (std::size_t i = 26; i < trails.size(); ++i) EXPECT_EQ(columnsOf(trails[i].trail), std::make_pair(201, 201));
    EXPECT_EQ(w.tank(1).aiLastResult, 3);
    EXPECT_EQ(w.tank(1).aiLastMiss, 0);
    EXPECT_EQ(w.tank(2).hitStep, 1);
    EXPECT_EQ(w.tank(2).y, 158);
    EXPECT_EQ(w.tank(2).health, 68);

    PhysicsWorld plain;
    plain.flatGround();
    plain.placeTank(1, 40);
    plain.placeTank(2, 200);
    plain.aim(kMissile, 45, 70);
    plain.steadyAim();
    plain.fire();
    EXPECT_EQ(plain.host.flashFrames(), 0);
    EXPECT_EQ(plain.tank(2).health, 100);
}

// The shooter is no target: nearly straight up, the missile starts inside
// its own tank's window and still flies on, 1.085 pixels right per step, to
// land after 51 steps at posX 95.35.
TEST(Flight, HomingIgnoresTheShooter) {
    PhysicsWorld w;
    w.standOff(40, 250);
    w.tank(1).aiTarget = 2;
    w.fireSteady(kHoming, 80, 50);
    EXPECT_EQ(w.tank(1).aiLastMiss, 250 - 95);
    EXPECT_EQ(w.tank(1).health, 100);
}

// A wreck is no target either: the same 45-degree shot passes high over the
// wreck at 200 and drops onto the living tank at 300 instead (posX 299.86).
TEST(Flight, HomingIgnoresWrecks) {
    PhysicsWorld w;
    w.state().settings.tankCount = 3;
    w.standOff(40, 300);
    w.placeWreck(3, 200);
    w.tank(1).aiTarget = 2;
    w.fireSteady(kHoming, 45, 70);
    EXPECT_EQ(w.tank(1).aiLastResult, 3);
    EXPECT_EQ(w.tank(1).aiLastMiss, 1);
    EXPECT_LT(w.tank(2).health, 100);
    EXPECT_EQ(w.pixel(200, 147), 4);  // the wreck's picture (tank 3 is red) is untouched
}

// The record for the computer opponent, against a target at TX: a flat
// shot at power 80 from 60 rests at exactly posX 130 (step 7, row 150.25).
// Exactly 3 pixels to either side is none of left, right or on target, and
// the earlier verdict stands.
TEST(Flight, ShotRecordForTheComputer) {
    struct Case {
        int targetX, before, result, miss;
    };
    const Case cases[] = {
        {140, 0, 1, 10}, {20, 0, 2, 110}, {128, 0, 3, 2}, {133, 2, 2, 3}, {127, 1, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targetX);
        PhysicsWorld w;
        w.standOff(60, c.targetX);
        w.tank(1).aiTarget = 2;
        w.tank(1).aiLastResult = static_cast<std::int16_t>(c.before);
        w.fireSteady(kMissile, 0, 80);
        EXPECT_EQ(w.tank(1).aiLastResult, c.result);
        EXPECT_EQ(w.tank(1).aiLastMiss, c.miss);
    }
}

// The Triplegun aims anew before each shot, from the one launch point, with
// the angle drifted after the shot before: draws 0.99 give +8 each time,
// so 45, 53 and 61 degrees, and 69 at the end. At power 50 the first step
// is 6.25 long: it ends at (64,141), (64,140) and (63,140).
TEST(Flight, TriplegunShotsFromOneLaunchPointWithDriftingAngles) {
    PhysicsWorld w;
    w.standOff(60, 300);
    w.aim(kTriplegun, 45, 50);
    w.game.random.queueValues({0.99f, 0.99f, 0.99f});
    w.fire();
    std::vector<std::vector<Pixel>> firstSteps;
    for (const auto& f : w.host.trailFrames())
        if (contains(f.trail, {60, 145})) firstSteps.push_back(f.trail);
    ASSERT_EQ(firstSteps.size(), 3u);
    // A line has one pixel per step along its longer axis.
    const Pixel ends[] = {{64, 141}, {64, 140}, {63, 140}};
    const std::size_t lengths[] = {5, 6, 6};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(contains(firstSteps[i], ends[i])) << i;
        EXPECT_EQ(firstSteps[i].size(), lengths[i]) << i;
    }
    EXPECT_EQ(w.state().aimAngle, 69);
    EXPECT_EQ(w.state().shotsLeft, 0);
    EXPECT_EQ(w.game.random.draws(), 3u);
    EXPECT_EQ(w.host.flashFrames(), 3 * 8);
}

// Every shot is fired even after an earlier one destroyed the firing tank.
TEST(Flight, RemainingShotsFlyAfterTheShooterIsDestroyed) {
    PhysicsWorld w;
    w.flatGround();
    w.placeTank(1, 60, kStandRow, 1);
    w.placeTank(2, 300);
    w.aim(kTriplegun, 90, 20);
    w.steadyAim(3);
    w.fire();
    EXPECT_EQ(w.tank(1).dead, 1);
    EXPECT_EQ(w.state().aliveCount, 1);
    EXPECT_EQ(w.host.flashFrames(), 3 * 8);
}

// The Jumping Jack blasts five times. Fired downward (-45 degrees, power
// 20, so the hops stay on the screen), every hop after the first starts at
// the previous rest point and climbs.
TEST(Flight, JumpingJackHopsFiveTimesClimbingFromEachRestPoint) {
    PhysicsWorld w;
    w.standOff(60, 300);
    w.fireSteady(kJumpingJack, -45, 20);
    EXPECT_EQ(w.host.flashFrames(), 5 * 2);
    EXPECT_EQ(w.game.random.draws(), 5u);
    // Split the flight frames into hops at the blasts.
    std::vector<std::vector<test::Frame>> hops(1);
    bool inBlast = false;
    for (const auto& f : w.host.frames) {
        if (f.flash) {
            inBlast = true;
        } else if (!f.trail.empty()) {
            if (inBlast) hops.emplace_back();
            inBlast = false;
            hops.back().push_back(f);
        }
    }
    ASSERT_EQ(hops.size(), 5u);
    for (std::size_t h = 1; h < hops.size(); ++h) {
        SCOPED_TRACE(h);
        ASSERT_FALSE(hops[h].empty());
        const auto& last = hops[h - 1].back().trail;
        const auto& first = hops[h].front().trail;
        int restRow = -1;
        for (Pixel p : first)
            if (contains(last, p)) restRow = std::max(restRow, p.y);
        ASSERT_GE(restRow, 0) << "hop does not start where the last one rested";
        int top = 1000;
        for (Pixel p : first) top = std::min(top, p.y);
        EXPECT_LT(top, restRow);
    }
}

// Two tanks destroyed by one shot credit the shooter twice; a shooter that
// destroys itself credits nobody. The flat shot at power 80 blasts at
// (130, 150), close to tanks at 128 and 136.
TEST(Flight, DeathsAfterAShot) {
    PhysicsWorld w;
    w.state().settings.tankCount = 3;
    w.state().aliveCount = 3;
    w.flatGround();
    w.placeTank(1, 60);
    w.placeTank(2, 128, kStandRow, 5);
    w.placeTank(3, 136, kStandRow, 5);
    w.fireSteady(kMissile, 0, 80);
    EXPECT_EQ(w.tank(2).dead, 1);
    EXPECT_EQ(w.tank(3).dead, 1);
    EXPECT_EQ(w.tank(2).health, 0);
    EXPECT_EQ(w.tank(1).kills, 2);
    EXPECT_EQ(w.state().aliveCount, 1);

    PhysicsWorld self;
    self.flatGround();
    self.placeTank(1, 60, kStandRow, 5);
    self.placeTank(2, 250);
    self.aim(kBabyMissile, 90, 20);
    self.steadyAim();
    self.fire();
    EXPECT_EQ(self.tank(1).dead, 1);
    EXPECT_EQ(self.tank(1).kills, 0);
    EXPECT_EQ(self.state().aliveCount, 1);
}

// The step that comes to rest still shows and erases its trail before the
// rings, and the rest pixel itself is part of that trail.
TEST(Flight, LastTrailComesBeforeTheBlast) {
    PhysicsWorld w;
    w.standOff(60, 250);
    w.fireSteady(kMissile, 0, 80);
    const auto& frames = w.host.frames;
    std::size_t lastTrail = 0, firstFlash = frames.size();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (!frames[i].trail.empty()) lastTrail = i;
        if (frames[i].flash && firstFlash == frames.size()) firstFlash = i;
    }
    EXPECT_LT(lastTrail, firstFlash);
    EXPECT_TRUE(contains(frames[lastTrail].trail, {130, 150}));
    EXPECT_EQ(firstFlash, 7u);
}

}  // namespace
}  // namespace vorx
