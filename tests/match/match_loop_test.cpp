#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/tank_picture.h"
#include "match/match.h"
#include "support/test_game.h"
#include "weapons/weapon_table.h"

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
        for (int t = 1; t <= 2; ++t) drawTank(game, t, TankView::Drawn);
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

namespace vorx {
namespace {

// A wreck with health above 0 (blasts never leave one so, but the match loop
// does not rely on it) is still a wreck: it neither wins the round nor earns
// the survivor's bonus.
TEST(PlayMatch, OnlyAStandingTankWinsTheRound) {
    test::TestGame tg;
    GameState& s = tg.state();
    std::deque<std::string> keys = {charKey(kEnter), charKey(kEnter), "x"};  // two default names, the prompt
    bool injected = false;
    int mover = 0;
    std::optional<GameState> atRoundEnd, afterBonus;
    int waitsAfter = 0;
    tg.host.keySource = [&]() -> std::optional<std::string> {
        if (!injected && s.selectedWeapon == weaponRow("Baby Missile")) {
            // The first turn's weapon line: the other tank becomes a wreck
            // with 5 health, and this turn is spent working.
            injected = true;
            mover = s.currentTank;
            Tank& other = s.tanks[static_cast<std::size_t>(3 - mover)];
            other.dead = 1;
            other.health = 5;
            s.aliveCount = 1;
            keys = {extendedKey(scan::Down), charKey(kEnter), "x"};
        }
        if (keys.empty() && injected) {
            // The round end line, then the two scoreboard displays.
            if (waitsAfter == 0) atRoundEnd = s;
            if (waitsAfter == 2) afterBonus = s;
            if (++waitsAfter > 2) return std::nullopt;
            return std::string("x");
        }
        if (keys.empty()) return std::nullopt;
        std::string k = keys.front();
        keys.pop_front();
        return k;
    };
    try {
        playMatch(tg.game);
    } catch (const HostStop&) {
    }
    ASSERT_TRUE(injected);
    ASSERT_TRUE(afterBonus.has_value());
    const auto idx = [](int t) { return static_cast<std::size_t>(t); };
    EXPECT_EQ(atRoundEnd->tanks[idx(mover)].wins, 1);
    EXPECT_EQ(atRoundEnd->tanks[idx(3 - mover)].wins, 0);
    // Work pays 50, the turn 50; then 500 each and 500 for the survivor.
    EXPECT_EQ(afterBonus->tanks[idx(mover)].cash, 2000 + 50 + 50 + 500 + 500);
    EXPECT_EQ(afterBonus->tanks[idx(3 - mover)].cash, 2000 + 500);
}

}  // namespace
}  // namespace vorx

namespace vorx {
namespace {

// The wind drifts by -1, 0 or +1 before every turn when it is on, and is
// held within -10..10 on every turn, on or off. After each turn the test
// puts the wind somewhere and looks at what the next turn played with.
TEST(PlayMatch, WindDriftsOnlyWhenOnAndIsAlwaysClamped) {
    struct Case {
        int windOn;
        std::vector<int> set;               // put after turns 1, 2, ...
        std::vector<std::vector<int>> next;  // what turns 2, 3, ... may see
    };
    const Case cases[] = {
        {0, {25, -25, 3, 10, -11}, {{10}, {-10}, {3}, {10}, {-10}}},
        {1, {10, -10, 10, -10, 10, -10, 10, -10}, {{9, 10}, {-10, -9}, {9, 10}, {-10, -9}, {9, 10}, {-10, -9}, {9, 10}, {-10, -9}}},
    };
    for (const Case& c : cases) {
        test::TestGame tg;
        GameState& s = tg.state();
        s.settings.humanCount = 0;
        s.settings.windOn = static_cast<std::int16_t>(c.windOn);
        std::vector<int> seen;
        tg.host.keySource = [] { return std::optional<std::string>(" "); };
        tg.game.afterTurn = [&] {
            seen.push_back(s.wind);
            if (seen.size() > c.set.size()) throw HostStop{StopReason::Budget};
            s.wind = static_cast<std::int16_t>(c.set[seen.size() - 1]);
        };
        try {
            playMatch(tg.game);
        } catch (const HostStop&) {
        }
        ASSERT_EQ(seen.size(), c.set.size() + 1);
        ASSERT_EQ(tg.game.tally.rounds, 1u) << "windOn " << c.windOn << ": a new round set its own wind";
        for (std::size_t k = 0; k < c.next.size(); ++k) {
            const auto& allowed = c.next[k];
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), seen[k + 1]), allowed.end())
                << "windOn " << c.windOn << " turn " << k + 2 << " saw " << seen[k + 1];
        }
    }
}

}  // namespace
}  // namespace vorx
