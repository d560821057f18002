/*
 * Runs whole scripts through runScript and checks why each run ended, what it consumed and what it
 * left on the screen and console. A script is a set of options: keys, a delay budget, a seed,
 * chosen random values and, in some tests, a small program that takes the place of the game's own.
 * The last two tests cover the parser for the random values file, both what it accepts and how its
 * errors begin.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/services.h"
#include "host/common/key_notation.h"
#include "host/common/input_error.h"
#include "host/script/script_runner.h"

namespace vorx {
namespace {

bool screenIsBlank(const Screen& s) {
    for (auto p : s.pixels)
        if (p != 0) return false;
    return true;
}

// In "xyq" the first two keys are read without ending the program, and the q then ends it. No keys
// left over shows that the whole script was read.
TEST(ScriptRun, QuitOnTheTitleEndsTheProgram) {
    for (const char* keys : {"q", "Q", "{Esc}", "xyq"}) {
        ScriptOptions o;
        o.keys = parseKeyNotation(keys);
        auto run = runScript(o);
        EXPECT_EQ(run->ended, RunEnd::ProgramEnd) << keys;
        EXPECT_EQ(run->host.keysLeft(), 0u) << keys;
        EXPECT_EQ(run->host.console(), "\nCompensating for fast cpus...\n");
        // The program clears the screen as it ends.
        EXPECT_TRUE(screenIsBlank(run->game.screen)) << keys;
    }
}

// Both keys are consumed, and the next wait finds none and stops the run. This counts as a normal
// end, with exit status 0 and the screen still open for inspection.
TEST(ScriptRun, RunningOutOfKeysStopsAtTheKeyWait) {
    ScriptOptions o;
    o.keys = parseKeyNotation("ab");
    auto run = runScript(o);
    EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
    EXPECT_EQ(run->game.state.lastKey, "b");
    EXPECT_TRUE(run->game.screen.isOpen);
    EXPECT_EQ(scriptExitStatus(run->ended), 0);

    // Keys after the end of the program are left unread.
    o.keys = parseKeyNotation("qab");
    EXPECT_EQ(runScript(o)->host.keysLeft(), 2u);
}

TEST(ScriptRun, TheBudgetStopsOnlyWhenMoreUnitsThanAllowedWereWaited) {
    struct Case {
        double maxUnits;
        int delaysOfTwo;  // before the program waits for a key
        RunEnd ended;
        double unitsWaited;
    };
    const Case cases[] = {
        {10, 5, RunEnd::WaitingForKey, 10},  // exactly the budget is allowed
        {10, 6, RunEnd::Budget, 12},         // the delay that passes it stops the run
        {0, 1, RunEnd::Budget, 2},
        {0, 0, RunEnd::WaitingForKey, 0},
        {10000000, 1000, RunEnd::WaitingForKey, 2000},
    };
    for (const Case& c : cases) {
        ScriptOptions o;
        o.maxUnits = c.maxUnits;
        // The lambda holds c by reference, which is fine because runScript calls it within this
        // loop pass. No keys are given, so waitKey ends the run unless a delay has already passed
        // the budget.
        o.program = [&](Game& g) {
            for (int i = 0; i < c.delaysOfTwo; ++i) delay(g, 2.0f);
            waitKey(g, kFirstPlayer);
        };
        auto run = runScript(o);
        EXPECT_EQ(run->ended, c.ended) << c.maxUnits << " " << c.delaysOfTwo;
        EXPECT_EQ(run->host.unitsWaited(), c.unitsWaited);
        // Running over the budget is told apart by exit status 3; waiting for a key gives 0.
        EXPECT_EQ(scriptExitStatus(run->ended), c.ended == RunEnd::Budget ? 3 : 0);
    }
}

TEST(ScriptRun, ChosenValuesComeFirstThenTheLockedSeed) {
    ScriptOptions o;
    o.seed = 7;
    // The last value is the largest single below 1, the upper end of what a draw may return.
    o.randomValues = {0.25f, 0.0f, 0.99999994f};
    std::vector<float> drawn;
    o.program = [&](Game& g) {
        // The program seeds itself from the clock; the script's seed holds.
        g.random.seed(12345);
        for (int i = 0; i < 5; ++i) drawn.push_back(randomUnit(g));
    };
    auto run = runScript(o);
    // A separate source with the same seed supplies the expected numbers. Draws four and five must
    // equal its first two, so the chosen values use up nothing from the seeded sequence, though
    // they do count as draws.
    RandomSource seeded;
    seeded.seed(7);
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[0], 0.25f);
    EXPECT_EQ(drawn[1], 0.0f);
    EXPECT_EQ(drawn[2], 0.99999994f);
    EXPECT_EQ(drawn[3], seeded.next());
    EXPECT_EQ(drawn[4], seeded.next());
    EXPECT_EQ(run->game.random.draws(), 5u);
    EXPECT_EQ(run->ended, RunEnd::ProgramEnd);
}

// The same options are passed twice, so any difference would have to come from outside the script,
// such as the clock.
TEST(ScriptRun, TheSameScriptGivesTheSameRun) {
    ScriptOptions o;
    o.keys = parseKeyNotation("xyz");
    auto a = runScript(o);
    auto b = runScript(o);
    EXPECT_EQ(a->game.screen.pixels, b->game.screen.pixels);
    EXPECT_EQ(a->game.random.draws(), b->game.random.draws());
}

TEST(RandomValuesFile, ReadsOneSingleValuePerLine) {
    struct Case {
        std::string text;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"", {}},
        {"\n\n", {}},
        {"0\n0.5\n0.999", {0.0f, 0.5f, 0.999f}},
        {"  0.25 \r\n\n\t1e-3\r\n", {0.25f, 0.001f}},
        {"+0.75\n-0\n.5\n", {0.75f, 0.0f, 0.5f}},
        // Rounded once to the nearest single: just below 1 is still below 1.
        {"0.99999996", {0.99999994f}},
        {"0.1\n0.3", {0.1f, 0.3f}},
        {"1e-60", {0.0f}},  // too small for a single
    };
    for (const Case& c : cases) {
        std::deque<float> got = parseRandomValues(c.text);
        EXPECT_EQ(std::vector<float>(got.begin(), got.end()), c.values) << c.text;
        // -0.0f equals 0.0f, so the comparison above cannot tell them apart. The sign bit shows
        // that "-0" was turned into a plain zero.
        for (float v : got) EXPECT_FALSE(std::signbit(v)) << c.text;
    }
}

TEST(RandomValuesFile, AValueOutsideTheUnitRangeOrNoNumberIsRejected) {
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"1", "v.txt:1: \"1\" is not"},
        {"0.5\n1.0", "v.txt:2: \"1.0\" is not"},
        {"-0.1", "v.txt:1:"},
        {"0.5\n\nabc", "v.txt:3: \"abc\""},
        {"0.5x", "v.txt:1:"},
        {"0.5 0.25", "v.txt:1:"},
        {"nan", "v.txt:1:"},
        {"inf", "v.txt:1:"},
        {"0x0.8", "v.txt:1:"},
        {"++0.5", "v.txt:1:"},
        {"2e-1\n5e-1\n1e0", "v.txt:3:"},
        {"0.99999999", "v.txt:1: \"0.99999999\" rounds to 1"},  // below 1 as a decimal, 1 as a single
        // The value as it was typed, cut short when long.
        {"0.5\x01", "v.txt:1: \"0.5\\x01\" is not"},
        {std::string(1000, '7'), "v.txt:1: \"" + std::string(40, '7') + "...\" is not"},
    };
    for (const Case& c : cases) {
        // The exception is caught by hand because its text is checked too. Reaching ADD_FAILURE
        // means the bad value was accepted.
        try {
            parseRandomValues(c.text, "v.txt");
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const InputError& e) {
            // Searching backwards from position 0 can match only at the start, so the result is 0
            // exactly when the message begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.line, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace vorx
