/*
 * Tests the checks that look for broken facts in a game. RoundFixture sets up a real round, which
 * must pass without a report; the breaking test then copies its state and screen into a fresh game
 * for each case, spoils it and searches the joined reports for the expected words. Two more tests
 * show deviations that are allowed, and the last judges match ends from wins and the last key,
 * without setting up a round.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/keys.h"
#include "core/tank_picture.h"
#include "invariants.h"
#include "match/match.h"
#include "support/test_game.h"
#include "weapons/weapon_table.h"

namespace vorx {
namespace {

// Turns a list of reports into one string: empty means no report, and one search covers them all.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += x + "; ";
    return s;
}

// A round of three computer players just set up, as a completed turn of
// tank 1 with the Baby Missile would leave it.
struct RoundFixture : ::testing::Test {
    test::TestGame tg;
    Game& g = tg.game;
    void SetUp() override {
        g.state.settings.tankCount = 3;
        g.state.settings.humanCount = 0;
        registerPlayers(g);
        tg.host.pushKey(" ");
        setupRound(g);
        g.state.currentTank = 1;
        // A weapon row of 0 is itself reported after a turn, so the round needs a real one.
        g.state.selectedWeapon = weaponRow("Baby Missile");
    }
};

// Overlapping tanks are excused from showing their whole picture, so the distances are asserted
// first: otherwise a pass would say less about the drawing.
TEST_F(RoundFixture, AFreshRoundHoldsEveryFact) {
    // No two pictures overlap on this field.
    for (int a = 1; a <= 3; ++a)
        for (int b = a + 1; b <= 3; ++b) ASSERT_GT(std::abs(g.state.tanks[a].x - g.state.tanks[b].x), 6);
    EXPECT_EQ(joined(tools::checkAtKeyWait(g)), "");
    EXPECT_EQ(joined(tools::checkAfterTurn(g)), "");
}

TEST_F(RoundFixture, EachBrokenFactIsReported) {
    struct Case {
        const char* expected;  // the start of the report
        std::function<void(Game&)> breakIt;
    };
    // Several values lie just past a limit: wind 11 where 10 is the most, x 317 where 316 is, y 38
    // where 39 is the least. Marking tank 3 dead without lowering aliveCount leaves the count at 3
    // with 2 alive.
    const Case cases[] = {
        {"aliveCount 2 but 3", [](Game& g) { g.state.aliveCount = 2; }},
        {"tank 2 alive with health 0", [](Game& g) { g.state.tanks[2].health = 0; }},
        {"aliveCount 3 but 2", [](Game& g) { g.state.tanks[3].dead = 1; }},
        {"wind 11 out of -10..10", [](Game& g) { g.state.wind = 11; }},
        {"wind 3 with wind off", [](Game& g) {
             // Wind 3 is within -10..10, so it is wrong only because wind is switched off.
             g.state.settings.windOn = 0;
             g.state.wind = 3;
         }},
        {"selectedWeapon 0 out of 1..", [](Game& g) { g.state.selectedWeapon = 0; }},
        // Options are held to the options screen's limits and steps; the
        // players to the tanks of this round.
        {"option Players: 4 not a step of 1 in 0..3", [](Game& g) { g.state.settings.humanCount = 4; }},
        {"option Landscape: 57 not a step of 5 in 0..100", [](Game& g) { g.state.settings.hillsPercent = 57; }},
        {"option Rounds To Win: 0 not a step of 1 in 1..5", [](Game& g) { g.state.settings.roundsToWin = 0; }},
        {"tank 1 cash -1 negative", [](Game& g) { g.state.tanks[1].cash = -1; }},
        {"tank 2 x 317 out of 3..316", [](Game& g) { g.state.tanks[2].x = 317; }},
        {"tank 1 y 38 out of 39..199", [](Game& g) { g.state.tanks[1].y = 38; }},
        {"tank 3 wins 2 during the match", [](Game& g) { g.state.tanks[3].wins = 2; }},
        {"shotsLeft 1 after a turn", [](Game& g) { g.state.shotsLeft = 1; }},
        {"roundBorder 2 with borderSetting 1", [](Game& g) { g.state.roundBorder = 2; }},
        {"top band not clear after a turn at (5, 31)", [](Game& g) { setPixel(g.screen, 5, 31, 3); }},
        {"colour 40 on the screen", [](Game& g) { setPixel(g.screen, 100, 100, 40); }},
        {"(Missile) changed", [](Game& g) { g.state.weapons[weaponRow("Missile")].price = 99; }},
        {"(X-Missile) changed", [](Game& g) { g.state.weapons[weaponRow("X-Missile")].homing = kOn; }},
        {"X-Missile radius 61", [](Game& g) {
             // This row's radius may differ from the table, unlike its homing above, so the report
             // must name the value that is too large.
             g.state.weapons[weaponRow("X-Missile")].radius = 61;
             g.state.weapons[weaponRow("X-Missile")].amount = 30;
         }},
        {"tank 2 not drawn", [](Game& g) {
             const Tank& t = g.state.tanks[2];
             setPixel(g.screen, t.x + 2, t.y - 1, 0);  // a wheel gone
         }},
        {"tank 1 name of 11 characters", [](Game& g) { g.state.tanks[1].name = "Abcdefghijk"; }},
    };
    for (const Case& c : cases) {
        test::TestGame fresh;
        Game& h = fresh.game;
        // Each case starts from an unspoiled copy, so faults do not add up and g stays as set up.
        h.state = g.state;
        h.screen = g.screen;
        c.breakIt(h);
        std::string report = joined(tools::checkAfterTurn(h));
        // A match anywhere will do, since one broken fact may bring further reports with it.
        EXPECT_NE(report.find(c.expected), std::string::npos) << c.expected << " in: " << report;
    }
}

TEST_F(RoundFixture, TheXMissileMayHoldDrawnValues) {
    g.state.weapons[weaponRow("X-Missile")].radius = 5;
    g.state.weapons[weaponRow("X-Missile")].amount = 60;
    EXPECT_EQ(joined(tools::checkAfterTurn(g)), "");
}

TEST_F(RoundFixture, OverlappingTanksNeedNotShowTheirWholePicture) {
    // Tank 3 moved onto tank 2's column: drawn last, it covers tank 2.
    Tank& t2 = g.state.tanks[2];
    Tank& t3 = g.state.tanks[3];
    // 4 columns apart is within the 6 that the fresh round must exceed, so the pictures overlap.
    t3.x = static_cast<std::int16_t>(t2.x + 4);
    t3.y = t2.y;
    drawTank(g, 2, TankView::Drawn);
    drawTank(g, 3, TankView::Drawn);
    std::string report = joined(tools::checkAfterTurn(g));
    // Only the report about tank 2 counts; moving a tank by hand may upset other facts.
    EXPECT_EQ(report.find("tank 2 not drawn"), std::string::npos) << report;
}

TEST(MatchEndFacts, OneWinnerOrAnEscape) {
    struct Case {
        int wins1, wins2;
        char lastKey;
        bool ok;
    };
    const Case cases[] = {
        {2, 1, ' ', true},      // won, the final screen dismissed
        {2, 0, kEscape, true},  // won, the final screen dismissed with Escape
        {1, 1, kEscape, true},  // abandoned
        {1, 1, ' ', false},     // left with nobody at roundsToWin and no Escape
        {2, 2, ' ', false},     // two winners
        {3, 0, ' ', false},     // more wins than the match needs
    };
    for (const Case& c : cases) {
        test::TestGame tg;
        GameState& s = tg.state();
        s.settings.roundsToWin = 2;
        s.tanks[1].wins = static_cast<std::int16_t>(c.wins1);
        s.tanks[2].wins = static_cast<std::int16_t>(c.wins2);
        s.lastKey = std::string(1, c.lastKey);
        // No report must mean a proper end and a report an improper one, so empty() is compared
        // with ok both ways.
        EXPECT_EQ(tools::checkMatchEnd(tg.game).empty(), c.ok) << c.wins1 << " " << c.wins2 << " " << int(c.lastKey);
    }
}

}  // namespace
}  // namespace vorx
