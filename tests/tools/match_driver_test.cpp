#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/key_notation.h"
#include "match_driver.h"
#include "shell/shell.h"
#include "support/test_game.h"

namespace vorx {
namespace {

TEST(TitleShowingTest, TellsTheTitleFromTheGame) {
    ScriptOptions o;
    auto run = runScript(o);  // start-up, then the title waits for a key
    EXPECT_TRUE(tools::titleShowing(run->game.screen));

    // A round set up for two computer players: no title.
    o.keys = parseKeyNotation("o{Down}{Left}{Left}{Esc}s");
    run = runScript(o);
    EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
    EXPECT_FALSE(tools::titleShowing(run->game.screen));

    // The hidden word alone, without the logo, is the title's mark.
    test::TestGame tg;
    setColour(tg.screen(), 16);
    locate(tg.screen(), 20, 1);
    printText(tg.screen(), "VORX", true);
    EXPECT_TRUE(tools::titleShowing(tg.screen()));
    setPixel(tg.screen(), 31, 159, 3);  // a stray pixel in the word's cells
    EXPECT_FALSE(tools::titleShowing(tg.screen()));
}

// The soak's match and the replay vorx-script makes of its seed and keys
// are the same game: same keys read, same delays, same rounds, turns and
// shots, and the same end.
TEST(MatchDriverTest, AReplayPlaysTheSameMatch) {
    // Runs of one, two and three matches, and one of three planned that
    // ended the program after its first.
    for (std::uint32_t seed : {1u, 2u, 10u, 23u}) {
        tools::MatchPlan plan = tools::planMatch(seed);
        tools::MatchOutcome m;
        tools::playPlannedMatch(plan, 2000000, m);
        EXPECT_TRUE(m.failures.empty()) << seed << ": " << m.failures.front().what;
        EXPECT_GT(m.tally.turns, 0u) << seed;
        EXPECT_EQ(m.matches, seed == 23 ? 1 : static_cast<int>(plan.matches.size())) << seed;
        tools::Replay r = tools::replayRun(seed, m.keys, 2000000, &m.starts);
        EXPECT_TRUE(r.failures.empty()) << seed << ": " << r.failures.front().what;
        EXPECT_EQ(r.ended, m.ended) << seed;
        EXPECT_EQ(r.keysTaken, m.keysTaken) << seed;
        EXPECT_EQ(r.units, m.units) << seed;
        EXPECT_EQ(r.tally.rounds, m.tally.rounds) << seed;
        EXPECT_EQ(r.tally.turns, m.tally.turns) << seed;
        EXPECT_EQ(r.tally.shots, m.tally.shots) << seed;

        // vorx-script itself types every key ahead: the same game again.
        ScriptOptions typedAhead;
        typedAhead.seed = seed;
        typedAhead.keys = KeyList(m.keys.begin(), m.keys.end());
        typedAhead.maxUnits = 2000000;
        auto run = runScript(typedAhead);
        EXPECT_EQ(run->ended, m.ended) << seed;
        EXPECT_EQ(run->host.keysTaken(), m.keysTaken) << seed;
        EXPECT_EQ(run->host.unitsWaited(), m.units) << seed;
        EXPECT_EQ(run->game.tally.turns, m.tally.turns) << seed;
        EXPECT_EQ(run->game.tally.shots, m.tally.shots) << seed;
    }
}

TEST(MatchDriverTest, PlansCoverPeopleComputersSeveralMatchesAndEscapes) {
    int withPeople = 0, allComputer = 0, escaping = 0, severalMatches = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        tools::MatchPlan plan = tools::planMatch(seed);
        ASSERT_GE(plan.matches.size(), 1u);
        ASSERT_LE(plan.matches.size(), 3u);
        withPeople += plan.matches[0].humanCount > 0;
        allComputer += plan.matches[0].humanCount == 0;
        escaping += plan.escapeRate > 0;
        severalMatches += plan.matches.size() > 1;
    }
    EXPECT_GT(withPeople, 150);
    EXPECT_GT(allComputer, 30);
    EXPECT_GT(escaping, 20);
    EXPECT_LT(escaping, 100);
    EXPECT_GT(severalMatches, 50);
}

// A broken start or end of a later match is found where it shows, and the
// replay of the keys up to there shows the same.
TEST(MatchDriverTest, ChecksTheStartOfEveryMatch) {
    tools::MatchPlan plan = tools::planMatch(10);
    ASSERT_EQ(plan.matches.size(), 3u);
    tools::MatchOutcome m;
    tools::playPlannedMatch(plan, 2000000, m);
    ASSERT_TRUE(m.failures.empty());
    ASSERT_EQ(m.starts.size(), 3u);
    // Tell the replay that the second match was meant to have a different
    // number of rounds to win.
    std::vector<tools::MatchStart> starts = m.starts;
    starts[1].options.roundsToWin = static_cast<std::int16_t>(starts[1].options.roundsToWin % 5 + 1);
    tools::Replay r = tools::replayRun(plan.seed, m.keys, 2000000, &starts);
    ASSERT_FALSE(r.failures.empty());
    EXPECT_EQ(r.failures.front().what.rfind("at the start of match 2: options screen left", 0), 0u)
        << r.failures.front().what;
    EXPECT_EQ(r.failures.front().keysTaken, starts[1].keysAtStart);
}

}  // namespace
}  // namespace vorx
