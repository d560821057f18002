#include <gtest/gtest.h>

#include "support/test_game.h"
#include "turn/turn.h"
#include "weapons/weapon_table.h"

namespace vorx {
namespace {

constexpr int kBaby = weaponRow("Baby Missile"), kJumpingJack = weaponRow("Jumping Jack"),
              kReallyBigNuke = weaponRow("Really Big Nuke"), kMedikit = weaponRow("Medikit"), kWork = weaponRow("Work");

// Computer tank 2 at x = 160 among up to four tanks; no key is ever pushed,
// so any key the computer tried to read would stop the test.
struct ComputerAim : ::testing::Test {
    test::TestGame tg;
    GameState& s = tg.state();
    Tank& me = s.tanks[2];

    ComputerAim() {
        s.settings.tankCount = 3;
        s.settings.humanCount = 0;
        s.currentTank = 2;
        const int xs[] = {0, 60, 160, 260, 160};
        for (int t = 1; t <= 4; ++t) {
            s.tanks[t].x = static_cast<std::int16_t>(xs[t]);
            s.tanks[t].y = 100;
            s.tanks[t].health = 100;
            s.tanks[t].cash = 2000;
        }
    }
    void queue(std::deque<float> v) { tg.game.random.queueValues(v); }
    std::uint64_t draws() const { return tg.game.random.draws(); }
    // The random value that picks entry k (1-based) of a uniform choice among n.
    static float pick(int k, int n) { return (static_cast<float>(k) - 0.5f) / static_cast<float>(n); }
    // The one that draws this weapon row.
    static float pickWeapon(int row) { return pick(row, kWeaponCount); }
};

TEST_F(ComputerAim, OpeningLobTowardsTheTargetAtPower40) {
    struct Case {
        int target;    // tank 1 stands left of the shooter, tank 3 right
        float r;       // the angle draw
        int angle;
    };
    const Case cases[] = {
        {3, 0.0f, 40},   {3, 0.25f, 48},  // 47.5 rounds to the even 48
        {3, 0.75f, 62},                   // 62.5 rounds to 62
        {3, 0.999f, 70}, {1, 0.0f, 105},  {1, 0.25f, 112},  // 112.5 -> 112
        {1, 0.75f, 128},                                      // 127.5 -> 128
        {1, 0.999f, 135},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " r " << c.r);
        me.aiTarget = 0;
        me.aiLastResult = 0;
        me.aiLastPower = 57;
        me.aiLastAngle = 12;
        me.cash = 2000;
        std::uint64_t before = draws();
        queue({pick(c.target, 3), c.r});
        computerAim(tg.game);
        EXPECT_EQ(draws() - before, 2u);
        EXPECT_EQ(me.aiTarget, c.target);
        EXPECT_EQ(s.aimAngle, c.angle);
        EXPECT_EQ(s.aimPower, 40);
        EXPECT_EQ(me.aiLastAngle, c.angle);
        EXPECT_EQ(me.aiLastPower, 40);
        EXPECT_EQ(s.selectedWeapon, kBaby);
        EXPECT_EQ(me.cash, 2000);
    }
    // It printed nothing and drew nothing.
    for (std::uint8_t p : tg.screen().pixels) ASSERT_EQ(p, 0);
}

TEST_F(ComputerAim, TargetDrawSkipsItselfAndTheDestroyed) {
    s.settings.tankCount = 4;
    s.tanks[3].dead = 1;
    s.tanks[3].health = 0;
    // Draws land on itself, then on the wreck, then on itself again, then on tank 4.
    queue({pick(2, 4), pick(3, 4), pick(2, 4), pick(4, 4)});
    computerAim(tg.game);
    EXPECT_EQ(me.aiTarget, 4);
    // Tank 4 stands in the shooter's own column: no angle is drawn and the
    // angle of its previous computer shot (0 at program start) is kept.
    EXPECT_EQ(draws(), 4u);
    EXPECT_EQ(s.aimAngle, 0);
    EXPECT_EQ(s.aimPower, 40);
}

TEST_F(ComputerAim, SameColumnTargetKeepsTheLastAngle) {
    s.tanks[3].x = 160;
    me.aiTarget = 3;
    me.aiLastResult = 0;  // a target kept, but no usable shot yet: open again
    me.aiLastAngle = 77;
    me.aiLastPower = 63;
    computerAim(tg.game);
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(s.aimAngle, 77);
    EXPECT_EQ(s.aimPower, 40);
    EXPECT_EQ(me.aiLastPower, 40);
}

TEST_F(ComputerAim, PowerCorrectionsFromTheLastMiss) {
    struct Case {
        int result, lastAngle, lastPower, miss, power;
    };
    const Case cases[] = {
        // left of the target while firing right: short, more power
        {1, 45, 50, 4, 50},  {1, 45, 50, 5, 50},  // 0.5 rounds to 0: same shot again
        {1, 45, 50, 6, 51},  {1, 45, 50, 15, 52}, {1, 45, 50, 25, 52}, {1, 45, 50, 35, 54},
        // right of it while firing right: past, less power
        {2, 45, 50, 6, 49},  {2, 45, 50, 15, 48}, {2, 45, 50, 25, 48}, {2, 45, 50, 35, 46},
        // firing left the meaning turns round
        {1, 135, 50, 35, 46}, {2, 135, 50, 35, 54},
        // straight up counts with the angles below it
        {1, 90, 50, 15, 52}, {2, 90, 50, 15, 48}, {1, 91, 50, 15, 48},
        // capped at 100, no lower limit
        {1, 45, 95, 60, 100}, {1, 45, 99, 500, 100}, {2, 45, 3, 60, -3}, {1, 135, 0, 100, -10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " angle " << c.lastAngle << " miss " << c.miss);
        me.aiTarget = 3;
        me.aiLastResult = static_cast<std::int16_t>(c.result);
        me.aiLastAngle = static_cast<std::int16_t>(c.lastAngle);
        me.aiLastPower = static_cast<std::int16_t>(c.lastPower);
        me.aiLastMiss = static_cast<std::int16_t>(c.miss);
        std::uint64_t before = draws();
        computerAim(tg.game);
        EXPECT_EQ(draws(), before);
        EXPECT_EQ(s.aimPower, c.power);
        EXPECT_EQ(s.aimAngle, c.lastAngle);  // the angle is never corrected
        EXPECT_EQ(me.aiLastPower, c.power);
        EXPECT_EQ(me.aiLastAngle, c.lastAngle);
        EXPECT_EQ(me.aiTarget, 3);
        EXPECT_EQ(me.aiLastResult, c.result);
        EXPECT_EQ(s.selectedWeapon, kBaby);
    }
}

// Turn by turn, with the flight's reports written between the turns as the
// flight would write them.
TEST_F(ComputerAim, GivesUpOnTheTurnAfterAShotAtFullPower) {
    queue({pick(3, 3), 0.5f});  // target tank 3, angle 55
    computerAim(tg.game);
    EXPECT_EQ(s.aimAngle, 55);
    EXPECT_EQ(s.aimPower, 40);

    me.aiLastResult = 1;  // short by 300 pixels: +30
    me.aiLastMiss = 300;
    computerAim(tg.game);
    EXPECT_EQ(s.aimPower, 70);

    me.aiLastMiss = 350;  // still short: 70 + 35 is capped
    computerAim(tg.game);
    EXPECT_EQ(s.aimPower, 100);
    EXPECT_EQ(me.aiTarget, 3);

    me.aiLastMiss = 20;  // whatever the report, the next turn starts afresh
    queue({pick(1, 3), 0.0f});
    computerAim(tg.game);
    EXPECT_EQ(me.aiTarget, 1);
    EXPECT_EQ(me.aiLastResult, 0);
    EXPECT_EQ(s.aimAngle, 105);
    EXPECT_EQ(s.aimPower, 40);
    EXPECT_EQ(draws(), 4u);
}

TEST_F(ComputerAim, ExactlyFullPowerAlsoGivesUp) {
    me.aiTarget = 3;
    me.aiLastResult = 2;
    me.aiLastMiss = 50;
    me.aiLastAngle = 60;
    me.aiLastPower = 100;
    queue({pick(3, 3), 0.0f});  // the same target may come up again
    computerAim(tg.game);
    EXPECT_EQ(me.aiTarget, 3);
    EXPECT_EQ(me.aiLastResult, 0);
    EXPECT_EQ(s.aimAngle, 40);
    EXPECT_EQ(s.aimPower, 40);
}

TEST_F(ComputerAim, DestroyedTargetIsReplaced) {
    me.aiTarget = 3;
    me.aiLastResult = 3;  // was on target
    me.aiLastAngle = 50;
    me.aiLastPower = 60;
    s.tanks[3].dead = 1;
    queue({pick(3, 3), pick(1, 3), 0.0f});  // the wreck cannot be drawn again
    computerAim(tg.game);
    EXPECT_EQ(me.aiTarget, 1);
    EXPECT_EQ(s.aimAngle, 105);
    EXPECT_EQ(s.aimPower, 40);
    EXPECT_EQ(s.selectedWeapon, kBaby);  // no longer on target: no weapon bought
    EXPECT_EQ(me.cash, 2000);
}

TEST_F(ComputerAim, OnTargetRepeatsTheShotWithARandomLaunchedWeapon) {
    me.aiTarget = 3;
    me.aiLastResult = 3;
    me.aiLastAngle = 64;
    me.aiLastPower = 71;
    me.cash = 500;
    // Really Big Nuke (too dear), Medikit (not launched), Jumping Jack (500: just enough).
    queue({pickWeapon(kReallyBigNuke), pickWeapon(kMedikit), pickWeapon(kJumpingJack)});
    computerAim(tg.game);
    EXPECT_EQ(draws(), 3u);
    EXPECT_EQ(s.selectedWeapon, kJumpingJack);
    EXPECT_EQ(me.cash, 0);
    EXPECT_EQ(s.aimAngle, 64);
    EXPECT_EQ(s.aimPower, 71);
    EXPECT_EQ(me.aiLastResult, 3);
    EXPECT_EQ(me.aiTarget, 3);
}

TEST_F(ComputerAim, BuysTheReallyBigNukeWithoutAsking) {
    me.aiTarget = 3;
    me.aiLastResult = 3;
    me.aiLastAngle = 64;
    me.aiLastPower = 71;
    me.cash = 12000;
    queue({pickWeapon(kReallyBigNuke)});
    computerAim(tg.game);  // a question would wait for a key and stop the test
    EXPECT_EQ(s.selectedWeapon, kReallyBigNuke);
    EXPECT_EQ(me.cash, 2000);
}

TEST_F(ComputerAim, WeaponDrawAlwaysEnds) {
    me.aiTarget = 3;
    me.aiLastResult = 3;
    me.aiLastAngle = 64;
    me.aiLastPower = 71;

    // With no cash the draw keeps going, past a full round of the rows,
    // until it hits the Baby Missile: the guard must not cut it short.
    me.cash = 0;
    std::deque<float> misses(kWeaponCount + 8, pickWeapon(kWork));  // free, but not launched
    misses.push_back(pickWeapon(kBaby));
    queue(misses);
    computerAim(tg.game);
    EXPECT_EQ(draws(), misses.size());
    EXPECT_EQ(s.selectedWeapon, kBaby);
    EXPECT_EQ(me.cash, 0);

    // Negative cash (the clamped increases never make it so) can pay for no
    // row: the Baby Missile is taken without a draw.
    me.cash = -5;
    computerAim(tg.game);
    EXPECT_EQ(draws(), misses.size());
    EXPECT_EQ(s.selectedWeapon, kBaby);
    EXPECT_EQ(me.cash, -5);
}

}  // namespace
}  // namespace vorx
