// Whole matches played from the title with the keys a person would type,
// through the script runner. Every time the game waits for a key the screen
// and the state are kept, so the tests can look at what a player saw: the
// round start prompt, the weapon line, the round end line, the two displays
// of the scoreboard and the final screen.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/keys.h"
#include "host/common/key_notation.h"
#include "host/script/script_runner.h"
#include "match_driver.h"
#include "shell/shell.h"
#include "support/scratch_dir.h"
#include "support/screen_text.h"
#include "support/whole_file.h"

namespace vorx {
namespace {

using test::Cell;
using test::centred;
using test::fullRow;
using test::readCell;
using test::rowText;

// The colour every inked cell of a row is printed in, -1 if they differ.
int rowColour(const Screen& s, int row) {
    int colour = -2;
    for (int c = 1; c <= kTextColumns; ++c) {
        Cell cell = readCell(s, row, c);
        if (cell.ch == ' ') continue;
        if (colour == -2) colour = cell.colour;
        else if (colour != cell.colour) return -1;
    }
    return colour;
}

bool rowBlank(const Screen& s, int row) { return rowText(s, row) == fullRow(""); }

using tools::titleShowing;

const std::string kHeading = "Name        Wins    Kills    Cash";

enum class Seen { Title, RoundPrompt, WeaponLine, RoundEnd, Scoreboard, Final, Other };

Seen classify(const Screen& s) {
    if (titleShowing(s)) return Seen::Title;
    if (rowText(s, 5) == fullRow(kHeading)) return Seen::Scoreboard;
    std::string row2 = rowText(s, 2);
    if (row2 == centred("Press any key to start...")) return Seen::RoundPrompt;
    if (row2 == centred("It's a draw!") || row2.find(" wins the round!") != std::string::npos) return Seen::RoundEnd;
    if (rowText(s, 8).find(" wins the game!") != std::string::npos) return Seen::Final;
    if (rowText(s, 1).rfind("Select weapon", 0) == 0) return Seen::WeaponLine;
    return Seen::Other;
}

// ---- playing -------------------------------------------------------------

struct Wait {
    Screen screen;
    GameState state;
    Seen seen;
};

struct TurnRecord {
    std::uint64_t round;
    GameState state;
};

struct Played {
    std::unique_ptr<ScriptRun> run;
    std::vector<Wait> waits;
    std::vector<TurnRecord> turns;  // the state after every completed turn
    std::size_t unread = 0;         // keys of the script never asked for

    std::vector<const Wait*> all(Seen seen) const {
        std::vector<const Wait*> out;
        for (const Wait& w : waits)
            if (w.seen == seen) out.push_back(&w);
        return out;
    }
};

// Plays the key script from start-up, handing the game one key at a time so
// that every key wait can be looked at. `more` may supply keys once the
// script is used up; returning nothing ends the run.
Played play(const std::string& keys, std::uint32_t seed,
            std::function<std::optional<std::string>(const Game&)> more = nullptr) {
    Played p;
    KeyList script = parseKeyNotation(keys);
    std::size_t next = 0;  // the next key of the script to give
    ScriptOptions options;
    options.seed = seed;
    options.program = [&](Game& g) {
        auto& host = static_cast<HeadlessHost&>(g.host);
        host.onKeyWait = [&] {
            if (g.screen.isOpen) p.waits.push_back({g.screen, g.state, classify(g.screen)});
        };
        host.keySource = [&]() -> std::optional<std::string> {
            if (next < script.size()) return script[next++];
            return more ? more(g) : std::nullopt;
        };
        g.afterTurn = [&] { p.turns.push_back({g.tally.rounds, g.state}); };
        runProgram(g);
    };
    p.run = runScript(options);
    p.unread = script.size() - next;
    return p;
}

std::string times(const std::string& key, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += key;
    return out;
}

// Options from the title: each entry moves to its line and sets it.
const std::string kComputersOnly = "o{Down}{Left}{Left}{Esc}";           // humanCount 0
const std::string kFlatLand = "o" + times("{Down}", 3) + times("{Left}", 11) + "{Esc}";  // hills 0
const std::string kOneRoundWins = "o" + times("{Down}", 5) + "{Left}{Esc}";                // roundsToWin 1

// "Jackpot" as player 1 gives both tanks 20000 to spend.
const std::string kRichPlayers = "sJackpot{Enter}{Enter}";
// A Nuke (row 11) straight up at power 1 comes down on the shooter's own
// turret: the shooter is destroyed, the other tank, at least 180 columns
// away, is far outside its radius of 50.
const std::string kNukeSelf = times("{Up}", 10) + "{Enter}90{Enter}1{Enter}";
// The Really Big Nuke (row 13), confirmed, the same way: its 300 rings reach
// every tank on flat land, so both are destroyed by the one shot.
const std::string kBigNukeSelf = times("{Up}", 12) + "{Enter}y90{Enter}1{Enter}";
// Round start prompt, the shot, then the round end line and the two
// scoreboard displays.
std::string roundOf(const std::string& shot) { return "x" + shot + "xxx"; }

// ---- the scoreboard ------------------------------------------------------

struct Score {
    int wins = 0, kills = 0, cash = 0;
};

// A scoreboard row as the rules lay it out: name from column 1, then the
// numbers with their sign blanks from columns 12, 20 and 29.
std::string scoreRow(const std::string& name, const Score& sc) {
    std::string row = name;
    row.resize(11, ' ');
    std::string wins = numberText(sc.wins) + " ";
    wins.resize(8, ' ');
    std::string kills = numberText(sc.kills) + " ";
    kills.resize(9, ' ');
    return fullRow(row + wins + kills + numberText(sc.cash) + " ");
}

void expectScoreboard(const Wait& w, const std::vector<std::string>& names, const std::vector<Score>& expected,
                      const std::string& when) {
    const Screen& s = w.screen;
    EXPECT_EQ(rowText(s, 5), fullRow(kHeading)) << when;
    EXPECT_EQ(rowColour(s, 5), 15) << when;
    EXPECT_TRUE(rowBlank(s, 6)) << when;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const int t = static_cast<int>(i) + 1;
        const int colour = t + 1;  // tanks 1..4 are drawn in 2..5
        EXPECT_EQ(rowText(s, t + 6), scoreRow(names[i], expected[i])) << when << ", tank " << t;
        for (int c = 1; c <= kTextColumns; ++c) {
            Cell cell = readCell(s, t + 6, c);
            if (cell.ch == ' ') continue;
            EXPECT_EQ(cell.colour, c <= static_cast<int>(names[i].size()) ? colour + 8 : colour)
                << when << ", tank " << t << " column " << c;
        }
    }
    for (int r = static_cast<int>(names.size()) + 7; r <= 25; ++r) EXPECT_TRUE(rowBlank(s, r)) << when << " row " << r;
}

// The numbers of one scoreboard row read back: wins, kills, cash.
Score readScore(const Screen& s, int t) {
    std::istringstream in(rowText(s, t + 6).substr(11));
    Score sc;
    in >> sc.wins >> sc.kills >> sc.cash;
    return sc;
}

// ---- two people ----------------------------------------------------------

// Plays rounds of the scripted shot in which the shooter destroys itself
// and checks every screen of each round against the rules: the other tank
// wins the round, the scoreboard shows the cash before and then after the
// round bonus, and the match ends on the final screen once a tank has
// roundsToWin wins.
struct SelfDestructMatch {
    const Played& p;
    std::vector<std::string> names{"Jackpot", "Quon"};
    std::vector<Score> score{{0, 0, 20000}, {0, 0, 20000}};
    std::size_t at = 0;  // index into the waits

    const Wait& next(Seen seen) {
        while (at < p.waits.size() && p.waits[at].seen != seen) ++at;
        if (at >= p.waits.size()) throw std::runtime_error("the match never showed the expected screen");
        return p.waits[at++];
    }

    // One round; `price` is the weapon's, `bothDie` for the Really Big Nuke.
    void round(int price, bool bothDie, const std::string& label) {
        const Wait& prompt = next(Seen::RoundPrompt);
        EXPECT_EQ(rowColour(prompt.screen, 2), 14) << label;
        const Wait& aim = next(Seen::WeaponLine);
        const int shooter = aim.state.currentTank;
        const int other = 3 - shooter;
        Score& sh = score[static_cast<std::size_t>(shooter - 1)];
        Score& ot = score[static_cast<std::size_t>(other - 1)];
        // The shooter pays for the weapon and is paid 50 for the turn,
        // destroyed or not.
        sh.cash += 50 - price;
        const Wait& end = next(Seen::RoundEnd);
        if (bothDie) {
            EXPECT_EQ(rowText(end.screen, 2), centred("It's a draw!")) << label;
            EXPECT_EQ(rowColour(end.screen, 2), 15) << label;
            sh.kills = 1;  // the other tank's destruction is the shooter's kill
        } else {
            EXPECT_EQ(rowText(end.screen, 2), centred(names[static_cast<std::size_t>(other - 1)] + " wins the round!"))
                << label;
            EXPECT_EQ(rowColour(end.screen, 2), other + 1 + 8) << label;
            ot.wins += 1;
            sh.kills = 0;  // destroying yourself credits nobody
        }
        ot.kills = 0;
        expectScoreboard(next(Seen::Scoreboard), names, score, label + ", before the bonus");
        // 500 each, 500 per kill, 500 for the survivor.
        sh.cash += 500 + 500 * sh.kills;
        ot.cash += 500 + (bothDie ? 0 : 500);
        const Wait& after = next(Seen::Scoreboard);
        expectScoreboard(after, names, score, label + ", after the bonus");
        // The line above the scoreboard stays while it is shown.
        EXPECT_EQ(rowText(after.screen, 2), rowText(end.screen, 2)) << label;
    }

    int leader() const { return score[0].wins >= score[1].wins ? 1 : 2; }
    bool won(int roundsToWin) const { return score[static_cast<std::size_t>(leader() - 1)].wins == roundsToWin; }

    // The final screen; any key but "q" or Escape goes back to the title.
    void finalScreen(bool backToTitle = true) {
        const Wait& fin = next(Seen::Final);
        const int w = leader();
        EXPECT_EQ(rowText(fin.screen, 8), centred(names[static_cast<std::size_t>(w - 1)] + " wins the game!"));
        EXPECT_EQ(rowColour(fin.screen, 8), w + 1 + 8);
        for (int r = 1; r <= 25; ++r) {
            if (r == 8) continue;
            EXPECT_TRUE(rowBlank(fin.screen, r)) << "row " << r;
        }
        if (backToTitle) next(Seen::Title);
    }
};

TEST(WholeMatch, TwoPeoplePlayToTheFinalScreenAndBackToTheTitle) {
    // Three rounds of keys and one for the final screen: a match of two
    // rounds leaves the rest to the title, where those keys only redraw it.
    std::string keys = kRichPlayers + times(roundOf(kNukeSelf), 3) + "x";
    Played p = play(keys, 11);
    SelfDestructMatch m{p};
    int rounds = 0;
    while (!m.won(2)) {
        ASSERT_LT(rounds, 3);
        m.round(4000, false, "round " + std::to_string(++rounds));
    }
    m.finalScreen();
    EXPECT_EQ(p.run->ended, RunEnd::WaitingForKey);
    EXPECT_EQ(p.waits.back().seen, Seen::Title);
    // Nothing but the title after the final screen.
    for (std::size_t i = m.at; i < p.waits.size(); ++i) EXPECT_EQ(p.waits[i].seen, Seen::Title);
}

TEST(WholeMatch, OneRoundToWinEndsAfterTheFirstRoundWithASurvivor) {
    // Escape on the final screen then ends the program, like "q".
    for (const char* last : {"{Esc}", "q"}) {
        Played p = play(kOneRoundWins + kRichPlayers + roundOf(kNukeSelf) + last + "x", 5);
        SelfDestructMatch m{p};
        m.round(4000, false, "the only round");
        EXPECT_TRUE(m.won(1));
        m.finalScreen(false);
        EXPECT_EQ(p.all(Seen::RoundEnd).size(), 1u);
        EXPECT_EQ(p.run->ended, RunEnd::ProgramEnd) << last;
        EXPECT_EQ(p.waits.back().seen, Seen::Final) << last;
        EXPECT_EQ(p.unread, 1u) << last;
    }
}

TEST(WholeMatch, ADrawEndsNoMatchAndAwardsNoWin) {
    // Round 1: one tank wins, and has roundsToWin - 1 wins. Round 2: one shot
    // destroys both, a draw, and round 3 begins all the same.
    Played p = play(kFlatLand + kRichPlayers + roundOf(kNukeSelf) + roundOf(kBigNukeSelf) + "x", 3);
    SelfDestructMatch m{p};
    m.round(4000, false, "round 1");
    m.round(10000, true, "round 2 (draw)");
    const Wait& third = m.next(Seen::RoundPrompt);
    EXPECT_EQ(third.state.tanks[1].wins + third.state.tanks[2].wins, 1);
    EXPECT_TRUE(p.all(Seen::Final).empty());
}

// ---- leaving a match -------------------------------------------------------

TEST(WholeMatch, EscapeOnTheWeaponLineEndsTheWholeProgram) {
    // A capital S starts the match as well.
    Played p = play("S{Enter}{Enter}x{Esc}s", 2);
    EXPECT_EQ(p.run->ended, RunEnd::ProgramEnd);
    ASSERT_FALSE(p.waits.empty());
    EXPECT_EQ(p.waits.back().seen, Seen::WeaponLine);
    const GameState& s = p.run->game.state;
    EXPECT_EQ(s.tanks[1].cash, 2000);
    EXPECT_EQ(s.tanks[2].cash, 2000);
    EXPECT_EQ(p.unread, 1u);  // the last "s" is never read
    for (std::uint8_t px : p.run->game.screen.pixels) ASSERT_EQ(px, 0);  // the program cleared the screen
}

TEST(WholeMatch, EscapeAtTheRoundPromptEndsTheMatchAfterAComputersTurn) {
    Played p = play(kComputersOnly + "s{Esc}", 4);
    EXPECT_EQ(p.run->ended, RunEnd::ProgramEnd);
    ASSERT_FALSE(p.waits.empty());
    EXPECT_EQ(p.waits.back().seen, Seen::RoundPrompt);
    const GameState& s = p.run->game.state;
    const int first = s.currentTank;
    // That tank's opening shot was fired (power 40), the other never played,
    // and the match ended before the turn was paid.
    EXPECT_EQ(s.tanks[static_cast<std::size_t>(first)].aiLastPower, 40);
    EXPECT_EQ(s.tanks[static_cast<std::size_t>(3 - first)].aiLastPower, 0);
    EXPECT_EQ(s.tanks[static_cast<std::size_t>(first)].cash, 2000);
    EXPECT_TRUE(p.turns.empty());
}

TEST(WholeMatch, EscapeThatDismissesTheWorkMessageEndsTheMatch) {
    // "Work" is one Down from the Baby Missile; its message waits for a key.
    Played p = play("s{Enter}{Enter}x{Down}{Enter}{Esc}", 6);
    EXPECT_EQ(p.run->ended, RunEnd::ProgramEnd);
    const Wait& aim = *p.all(Seen::WeaponLine).at(0);
    const int worker = aim.state.currentTank;
    const GameState& s = p.run->game.state;
    EXPECT_EQ(s.tanks[static_cast<std::size_t>(worker)].cash, 2050);  // the work's 50, no turn pay
    EXPECT_EQ(s.tanks[static_cast<std::size_t>(3 - worker)].cash, 2000);
    EXPECT_TRUE(p.turns.empty());
}

// ---- computers alone ---------------------------------------------------------

TEST(WholeMatch, ComputersPlayAWholeMatchAskingOnlyTheRoundAndMatchKeys) {
    // Three tanks, no people: only the round start prompt, the round end
    // line, the two scoreboard displays and the final screen wait for a key.
    const std::string options = "o{Right}{Down}{Left}{Left}{Esc}";
    Played p = play(options + "s", 9, [&](const Game& g) -> std::optional<std::string> {
        if (titleShowing(g.screen)) return std::nullopt;  // the match is over
        return std::string(" ");
    });
    ASSERT_EQ(p.run->ended, RunEnd::WaitingForKey);
    ASSERT_FALSE(p.turns.empty());

    // The waits of the match, from the first round prompt to the title.
    std::size_t i = 0;
    while (p.waits[i].seen != Seen::RoundPrompt) ++i;
    int rounds = 0;
    std::vector<int> wins(4, 0);
    const std::vector<std::string> names{"Zubel", "Quon", "Ferrik"};
    while (true) {
        ASSERT_EQ(p.waits[i++].seen, Seen::RoundPrompt);
        ++rounds;
        const Wait& end = p.waits[i++];
        ASSERT_EQ(end.seen, Seen::RoundEnd) << "round " << rounds;
        int winner = 0;
        for (int t = 1; t <= 3; ++t)
            if (rowText(end.screen, 2) == centred(names[static_cast<std::size_t>(t - 1)] + " wins the round!")) winner = t;
        if (winner == 0) {
            EXPECT_EQ(rowText(end.screen, 2), centred("It's a draw!"));
        }
        if (winner > 0) ++wins[static_cast<std::size_t>(winner)];
        const Wait& before = p.waits[i++];
        const Wait& after = p.waits[i++];
        ASSERT_EQ(before.seen, Seen::Scoreboard);
        ASSERT_EQ(after.seen, Seen::Scoreboard);
        for (int t = 1; t <= 3; ++t) {
            Score b = readScore(before.screen, t), a = readScore(after.screen, t);
            EXPECT_EQ(b.wins, wins[static_cast<std::size_t>(t)]) << "round " << rounds << " tank " << t;
            EXPECT_EQ(a.wins, b.wins);
            EXPECT_EQ(a.kills, b.kills);
            EXPECT_EQ(a.cash, std::min(32767, b.cash + 500 + 500 * b.kills + (t == winner ? 500 : 0)))
                << "round " << rounds << " tank " << t;
        }
        if (winner > 0 && wins[static_cast<std::size_t>(winner)] == 2) {
            const Wait& fin = p.waits[i++];
            ASSERT_EQ(fin.seen, Seen::Final);
            EXPECT_EQ(rowText(fin.screen, 8), centred(names[static_cast<std::size_t>(winner - 1)] + " wins the game!"));
            break;
        }
    }
    EXPECT_EQ(p.waits[i].seen, Seen::Title);
    EXPECT_EQ(i, p.waits.size() - 1);

    // Turns go round in index order, skipping destroyed tanks, and the wind
    // moves by at most one step per turn within -10..10.
    for (std::size_t k = 1; k < p.turns.size(); ++k) {
        const TurnRecord& prev = p.turns[k - 1];
        const TurnRecord& cur = p.turns[k];
        EXPECT_LE(std::abs(cur.state.wind), 10);
        if (cur.round != prev.round) continue;
        int expected = prev.state.currentTank;
        do expected = expected % 3 + 1;
        while (prev.state.tanks[static_cast<std::size_t>(expected)].dead != 0);
        EXPECT_EQ(cur.state.currentTank, expected) << "turn " << k;
        EXPECT_LE(std::abs(cur.state.wind - prev.state.wind), 1) << "turn " << k;
    }
}

// ---- who moves first -------------------------------------------------------

// The round's first value picks round(u * tankCount + 1) and the turn goes to
// the tank after it, so tank 1 also gets the draws of tankCount and
// tankCount + 1.
TEST(WholeMatch, FirstMoverFrequenciesOverManySeeds) {
    struct Case {
        int tanks;
        std::vector<double> chance;  // tanks 1..n
    };
    const Case cases[] = {{2, {3.0 / 4, 1.0 / 4}}, {3, {1.0 / 2, 1.0 / 6, 1.0 / 3}}, {4, {3.0 / 8, 1.0 / 8, 1.0 / 4, 1.0 / 4}}};
    const int runs = 3000;
    for (const Case& c : cases) {
        // Every tank a person, so the first turn waits on the weapon line.
        std::string keys = "o" + times("{Right}", c.tanks - 2) + "{Down}" + times("{Right}", c.tanks - 2) + "{Esc}s" +
                           times("{Enter}", c.tanks) + "x";
        std::vector<int> first(static_cast<std::size_t>(c.tanks) + 1, 0);
        int drift[3] = {0, 0, 0};
        for (int seed = 1; seed <= runs; ++seed) {
            KeyList script = parseKeyNotation(keys);
            std::vector<std::pair<int, int>> seen;  // currentTank and wind at every key wait
            ScriptOptions o;
            o.seed = static_cast<std::uint32_t>(seed);
            o.program = [&](Game& g) {
                auto& host = static_cast<HeadlessHost&>(g.host);
                host.onKeyWait = [&] { seen.emplace_back(g.state.currentTank, g.state.wind); };
                host.feedKeys(script);
                runProgram(g);
            };
            auto run = runScript(o);
            ASSERT_EQ(run->ended, RunEnd::WaitingForKey);
            ASSERT_GE(seen.size(), 2u);
            // The last wait is the first turn's weapon line, the one before
            // it the round start prompt, where currentTank is the drawn value.
            const auto [drawn, windAtPrompt] = seen[seen.size() - 2];
            const auto [mover, wind] = seen.back();
            ASSERT_GE(drawn, 1);
            ASSERT_LE(drawn, c.tanks + 1);
            EXPECT_EQ(mover, drawn >= c.tanks ? 1 : drawn + 1) << "seed " << seed;
            ++first[static_cast<std::size_t>(mover)];
            int d = wind - windAtPrompt;
            ASSERT_LE(std::abs(d), 1) << "seed " << seed;
            ++drift[d + 1];
        }
        for (int t = 1; t <= c.tanks; ++t) {
            const double p = c.chance[static_cast<std::size_t>(t - 1)];
            const double tolerance = 4.0 * std::sqrt(p * (1 - p) / runs);
            EXPECT_NEAR(first[static_cast<std::size_t>(t)] / static_cast<double>(runs), p, tolerance)
                << c.tanks << " tanks, tank " << t;
        }
        for (int d = 0; d < 3; ++d) {
            const double tolerance = 4.0 * std::sqrt((1.0 / 3) * (2.0 / 3) / runs);
            EXPECT_NEAR(drift[d] / static_cast<double>(runs), 1.0 / 3, tolerance) << "wind change " << d - 1;
        }
    }
}

// ---- the command line --------------------------------------------------------

using test::readWholeFile;

TEST(ScriptRunner, AbandonedMatchEndsTheProgramWithTheScoresUntouched) {
    test::ScratchDir dir;
    const std::string state = dir.file("state.json"), screen = dir.file("screen.pgm");
    const std::string command = std::string(VORX_SCRIPT_PATH) + " --seed 8 --keys 's{Enter}{Enter}x{Esc}' --state " +
                                state + " --screen " + screen;
    ASSERT_EQ(std::system(command.c_str()), 0);
    nlohmann::json j = nlohmann::json::parse(readWholeFile(state));
    EXPECT_EQ(j["ended"], "program-end");
    EXPECT_EQ(j["lastKey"], 27);  // Escape, by its code
    for (int t = 1; t <= 2; ++t) {
        EXPECT_EQ(j["tanks"][t]["cash"], 2000);
        EXPECT_EQ(j["tanks"][t]["wins"], 0);
    }
    std::string pgm = readWholeFile(screen);
    ASSERT_GE(pgm.size(), 64000u);
    for (std::size_t k = pgm.size() - 64000; k < pgm.size(); ++k) ASSERT_EQ(pgm[k], 0);
}

}  // namespace
}  // namespace vorx
