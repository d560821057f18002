#include <gtest/gtest.h>

#include "match/match.h"
#include "support/test_game.h"

namespace vorx {
namespace {

// Two tanks on flat ground; tank 1 is the one whose turn just ended.
struct BurialGame : test::TestGame {
    BurialGame() {
        GameState& s = state();
        s.settings.tankCount = 2;
        s.aliveCount = 2;
        const int xs[3] = {0, 60, 260};
        for (int t = 1; t <= 2; ++t) {
            Tank& k = s.tanks[static_cast<std::size_t>(t)];
            k.health = 100;
            k.x = static_cast<std::int16_t>(xs[t]);
            k.y = 149;
        }
        s.currentTank = 1;
        fillBox(screen(), 0, 150, 319, 199, 10);
        for (int t = 1; t <= 2; ++t) drawTank(game, t, 1);
    }
    Tank& tank(int t) { return state().tanks[static_cast<std::size_t>(t)]; }
    // Dirt on the pixel right above a tank's turret buries it.
    void bury(int t, bool buried) { setPixel(screen(), tank(t).x, tank(t).y - 4, buried ? 6 : 0); }
};

TEST(BuriedPenalty, EachTurnInARowBuriedCostsOneMoreAndAFreeTurnResets) {
    BurialGame bg;
    // buried, buried, buried, free, buried: losses 1, 2, 3, 0, 1
    const struct {
        bool buried;
        int turns, health;
    } turns[] = {{true, 1, 99}, {true, 2, 97}, {true, 3, 94}, {false, 0, 94}, {true, 1, 93}};
    for (const auto& t : turns) {
        bg.bury(1, t.buried);
        buriedPenalty(bg.game);
        EXPECT_EQ(bg.tank(1).buriedTurns, t.turns);
        EXPECT_EQ(bg.tank(1).health, t.health);
    }
    EXPECT_EQ(bg.state().aliveCount, 2);
}

TEST(BuriedPenalty, OnlyTheCurrentTankIsTestedAndOthersKeepTheirCount) {
    BurialGame bg;
    bg.bury(2, true);
    bg.tank(2).buriedTurns = 4;
    bg.bury(1, false);
    buriedPenalty(bg.game);
    EXPECT_EQ(bg.tank(2).buriedTurns, 4);
    EXPECT_EQ(bg.tank(2).health, 100);
    bg.bury(1, true);
    buriedPenalty(bg.game);
    EXPECT_EQ(bg.tank(1).buriedTurns, 1);
    EXPECT_EQ(bg.tank(2).buriedTurns, 4);
}

TEST(BuriedPenalty, ATankBuriedToDeathIsDestroyedAndCreditsNoKill) {
    BurialGame bg;
    bg.tank(1).health = 3;
    bg.tank(1).buriedTurns = 2;
    bg.bury(1, true);
    buriedPenalty(bg.game);
    EXPECT_EQ(bg.tank(1).health, 0);
    EXPECT_EQ(bg.tank(1).dead, 1);
    EXPECT_EQ(bg.state().aliveCount, 1);
    EXPECT_EQ(bg.tank(1).kills, 0);
    EXPECT_EQ(bg.tank(2).kills, 0);
}

TEST(BuriedPenalty, AnyColourAboveTheTurretCounts) {
    // A wreck, the tank's own colour or the ground's outline all bury.
    for (int colour : {1, 2, 16, 255}) {
        BurialGame bg;
        setPixel(bg.screen(), 60, 145, colour);
        buriedPenalty(bg.game);
        EXPECT_EQ(bg.tank(1).health, 99) << "colour " << colour;
    }
}

}  // namespace
}  // namespace vorx
