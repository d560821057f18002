#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/script/script_keys.h"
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
    EXPECT_EQ(run->ended, ScriptEnd::WaitingForKey);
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
    for (std::uint32_t seed : {1u, 2u, 5u, 12u}) {
        tools::MatchPlan plan = tools::planMatch(seed);
        tools::MatchOutcome m;
        tools::playPlannedMatch(plan, 2000000, m);
        EXPECT_TRUE(m.failures.empty()) << seed << ": " << m.failures.front().what;
        EXPECT_GT(m.tally.turns, 0u) << seed;
        tools::Replay r = tools::replayRun(seed, m.keys, 2000000, &plan.options);
        EXPECT_TRUE(r.failures.empty()) << seed;
        EXPECT_EQ(r.ended, m.ended) << seed;
        EXPECT_EQ(r.keysTaken, m.keysTaken) << seed;
        EXPECT_EQ(r.units, m.units) << seed;
        EXPECT_EQ(r.tally.rounds, m.tally.rounds) << seed;
        EXPECT_EQ(r.tally.turns, m.tally.turns) << seed;
        EXPECT_EQ(r.tally.shots, m.tally.shots) << seed;
    }
}

TEST(MatchDriverTest, PlansCoverPeopleComputersAndEscapes) {
    int withPeople = 0, allComputer = 0, escaping = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        tools::MatchPlan plan = tools::planMatch(seed);
        withPeople += plan.options.humans > 0;
        allComputer += plan.options.humans == 0;
        escaping += plan.escapeRate > 0;
    }
    EXPECT_GT(withPeople, 150);
    EXPECT_GT(allComputer, 30);
    EXPECT_GT(escaping, 20);
    EXPECT_LT(escaping, 100);
}

}  // namespace
}  // namespace vorx
