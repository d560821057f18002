#include <string>

#include "core/colours.h"
#include "core/keys.h"
#include "core/services.h"
#include "match/match.h"
#include "turn/turn.h"
#include "weapons/weapons.h"

namespace vorx {

namespace {

Tank& tankAt(GameState& s, int t) { return s.tanks[static_cast<std::size_t>(t)]; }

// A tank still standing at the end of a round. Only a tank that has not been
// destroyed can win a round or earn the survivor's bonus, whatever health a
// wreck may be left with.
bool standing(const Tank& t) { return t.dead == kAlive && t.health > 0; }

// The turn goes to the next tank in index order that is still alive.
void advanceToNextLivingTank(GameState& s) {
    const int count = s.settings.tankCount;
    // One full lap at most: a round only plays turns while two tanks live.
    for (int step = 0; step <= count; ++step) {
        int next = s.currentTank + 1;
        if (next > count) next = 1;
        s.currentTank = static_cast<std::int16_t>(next);
        if (s.current().dead == kAlive) return;
    }
}

// Before every turn the wind may drift by one step either way, and it is
// always held within -10..10.
void driftWind(Game& g) {
    GameState& s = g.state;
    int wind = s.wind;
    if (s.settings.windOn == kOn) wind = wind + floorToInt(randomUnit(g) * 3.0) - 1;
    if (wind > 10) wind = 10;
    if (wind < -10) wind = -10;
    s.wind = static_cast<std::int16_t>(wind);
}

// One row of the scoreboard: the name in the tank's bright colour, then wins,
// kills and cash in its own colour, their digits under the heading's words.
void writeScoreRow(Game& g, int t) {
    Screen& scr = g.screen;
    const Tank& tank = tankAt(g.state, t);
    locate(scr, t + 6, 1);
    setColour(scr, brightShade(tank.colour));
    printText(scr, tank.name, false);
    setColour(scr, tank.colour);
    printTab(scr, 12);
    printNumber(scr, tank.wins, false);
    printTab(scr, 20);
    printNumber(scr, tank.kills, false);
    printTab(scr, 29);
    printNumber(scr, tank.cash, true);
}

// The round's winner line, or the draw line when nobody is left.
void announceRoundEnd(Game& g, int& roundWinner) {
    GameState& s = g.state;
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        Tank& tank = tankAt(s, t);
        if (!standing(tank)) continue;
        setColour(g.screen, brightShade(tank.colour));
        printCentred(g.screen, tank.name + " wins the round!", 2);
        tank.wins = clamp16(tank.wins + 1);
        roundWinner = t;
    }
    if (s.aliveCount == 0) {
        setColour(g.screen, kWhite);
        printCentred(g.screen, "It's a draw!", 2);
    }
    waitKey(g, kFirstPlayer);
}

// The scoreboard is shown twice: first with the cash the round left, then
// with the round bonuses paid. The line above it (rows 1..4) stays.
void showScoreboard(Game& g) {
    GameState& s = g.state;
    Screen& scr = g.screen;
    fillBox(scr, 0, 32, kScreenRight, kScreenBottom, kSky);
    setColour(scr, kWhite);
    locate(scr, 5, 1);
    printText(scr, "Name        Wins    Kills    Cash", true);
    for (int t = 1; t <= s.settings.tankCount; ++t) {
        writeScoreRow(g, t);
        Tank& tank = tankAt(s, t);
        // Every tank earns 500 for taking part and 500 per enemy it
        // destroyed this round; the survivor earns another 500.
        addCash(tank, tank.kills * 500 + 500);
        if (standing(tank)) addCash(tank, 500);
    }
    waitKey(g, kFirstPlayer);
    for (int t = 1; t <= s.settings.tankCount; ++t) writeScoreRow(g, t);
    waitKey(g, kFirstPlayer);
}

void showMatchWinner(Game& g, int roundWinner) {
    const Tank& winner = tankAt(g.state, roundWinner);
    clearScreen(g.screen);
    setColour(g.screen, brightShade(winner.colour));
    printCentred(g.screen, winner.name + " wins the game!", 8);
    waitKey(g, kFirstPlayer);
    clearScreen(g.screen);
}

}  // namespace

// A tank that ends its turn with ground over its turret loses health, one
// point more for every turn in a row it has ended buried.
void buriedPenalty(Game& g) {
    GameState& s = g.state;
    Tank& tank = s.current();
    if (readPixel(g.screen, tank.x, tank.y - 4) != kSky) {
        tank.buriedTurns = clamp16(tank.buriedTurns + 1);
        tank.health = clamp16(tank.health - tank.buriedTurns);
    } else {
        tank.buriedTurns = 0;
    }
    checkDeaths(g);
}

// A whole match: names, then rounds until one player has won enough of them.
// Escape at the end of any turn abandons the match on the spot, leaving the
// screen, scores and cash as they are; the title loop sees the Escape too.
void playMatch(Game& g) {
    GameState& s = g.state;
    registerPlayers(g);
    int roundWinner = 0;  // kept through drawn rounds
    while (true) {
        // The first turn goes to the tank after this one, so tankCount and
        // tankCount + 1 both hand it to tank 1.
        s.currentTank = round16(randomUnit(g) * static_cast<double>(s.settings.tankCount) + 1.0);
        setupRound(g);
        do {
            advanceToNextLivingTank(s);
            driftWind(g);
            playTurn(g);
            if (keyIs(s, kEscape)) return;
            addCash(s.current(), 50);
            buriedPenalty(g);
            ++g.tally.turns;
            if (g.afterTurn) g.afterTurn();
        } while (s.aliveCount >= 2);

        announceRoundEnd(g, roundWinner);
        showScoreboard(g);
        if (roundWinner > 0 && tankAt(s, roundWinner).wins == s.settings.roundsToWin) break;
    }
    showMatchWinner(g, roundWinner);
}

}  // namespace vorx
