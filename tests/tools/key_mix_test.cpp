/*
 * Tests the key sequences and random options that drive whole matches by putting them through the
 * real parser and script runner. Keys from KeyMix must survive being written and parsed again, and
 * optionKeys must bring a running game to the wanted settings and back to the title. randomOptions
 * supplies cases for that test and is itself sampled for limits and coverage.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/keys.h"
#include "host/common/key_notation.h"
#include "host/script/script_runner.h"
#include "key_mix.h"
#include "match_driver.h"

namespace vorx {
namespace {

using tools::KeyContext;

std::vector<std::string> parsed(const std::string& text, bool ignoreBreaks = false) {
    auto keys = parseKeyNotation(text, ignoreBreaks);
    return {keys.begin(), keys.end()};
}

TEST(KeyMixTest, EveryKeyCanBeReplayedFromAKeysFile) {
    for (double escapeRate : {0.0, 0.5}) {
        tools::KeyMix mix(7, escapeRate);
        std::vector<std::string> keys;
        int choiceEscapes = 0;
        for (int i = 0; i < 30000; ++i) {
            // The context changes every 100 keys: i 0..99 gives 0, 100..199 gives 1, and 300 gives
            // 0 again. Over 30000 keys each context gets 10000.
            auto context = static_cast<KeyContext>(i / 100 % 3);
            std::string k = mix.next(context);
            ASSERT_FALSE(k.empty());
            ASSERT_NE(k, "\n");  // a keys file skips it (Enter is written {Enter})
            if (context == KeyContext::Choice && k == charKey(kEscape)) ++choiceEscapes;
            keys.push_back(k);
        }
        EXPECT_EQ(parsed(writeKeyNotation(keys), true), keys);
        // Escape on a one-key screen abandons the match: only when asked for.
        if (escapeRate == 0.0)
            EXPECT_EQ(choiceEscapes, 0);
        else
            EXPECT_GT(choiceEscapes, 1000);
    }
}

TEST(KeyMixTest, NamesIncludeTheHiddenOnes) {
    tools::KeyMix mix(3, 0.0);
    std::string line, names;
    int jackpots = 0, lines = 0;
    while (lines < 400) {
        std::string k = mix.next(KeyContext::Name);
        if (k == charKey(kEnter)) {
            // The name is compared before it is cleared; a match adds 1.
            jackpots += line == "Jackpot";
            line.clear();
            ++lines;
        } else if (k.size() == 1) {
            // Keys of more than one character add nothing to the name.
            line += k;
        }
    }
    EXPECT_GT(jackpots, 0);
}

// The option keys, played from start-up and then again from what they
// left, set exactly these settings and leave the title waiting for its
// next key.
TEST(OptionKeysTest, SetTheOptionsFromAnyValues) {
    // The first two rows hold every option at its lowest and at its highest value.
    std::vector<Settings> cases = {
        {2, 0, 0, 0, 1, 1}, {4, 4, 1, 100, 4, 5}, {3, 1, 1, 55, 2, 2}, {4, 0, 0, 5, 3, 3}, {2, 2, 1, 95, 4, 4}};
    std::mt19937 rng(11);
    for (int i = 0; i < 20; ++i) cases.push_back(tools::randomOptions(rng));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Settings& o = cases[i];
        ScriptOptions script;
        // With 25 cases, an offset of 7 always picks a different entry: case 1 is paired with case
        // 8, case 19 with case 1.
        auto before = tools::optionKeys(cases[(i + 7) % cases.size()]);
        auto keys = tools::optionKeys(o);
        // Odd cases first play the other entry's keys. That works only because each sequence ends
        // at the title, where the next one begins.
        if (i % 2) script.keys = KeyList(before.begin(), before.end());
        script.keys.append(KeyList(keys.begin(), keys.end()));
        auto run = runScript(script);
        const Settings& s = run->game.state.settings;
        EXPECT_TRUE(s == o) << o.tankCount << " " << o.humanCount << " " << o.windOn << " " << o.hillsPercent << " "
                            << o.borderSetting << " " << o.roundsToWin;
        EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
        EXPECT_TRUE(tools::titleShowing(run->game.screen));
    }
}

TEST(RandomOptionsTest, CoverEveryRange) {
    std::mt19937 rng(5);
    // The counters are indexed by the value itself, so hills needs 101 places for 0..100.
    std::vector<int> tanks(5), humans(5), wind(2), border(5), rounds(6), hills(101);
    for (int i = 0; i < 5000; ++i) {
        Settings o = tools::randomOptions(rng);
        // These range checks must stop the test before the counting below, which would otherwise
        // index outside the vectors.
        ASSERT_TRUE(o.tankCount >= 2 && o.tankCount <= 4);
        ASSERT_TRUE(o.humanCount >= 0 && o.humanCount <= o.tankCount);
        ASSERT_TRUE(o.hillsPercent >= 0 && o.hillsPercent <= 100 && o.hillsPercent % 5 == 0);
        ASSERT_TRUE(o.borderSetting >= 1 && o.borderSetting <= 4);
        ASSERT_TRUE(o.roundsToWin >= 1 && o.roundsToWin <= 5);
        ASSERT_TRUE(o.windOn == 0 || o.windOn == 1);
        ++tanks[o.tankCount], ++humans[o.humanCount], ++wind[o.windOn], ++border[o.borderSetting],
            ++rounds[o.roundsToWin], ++hills[o.hillsPercent];
    }
    for (int v = 2; v <= 4; ++v) EXPECT_GT(tanks[v], 0);
    for (int v = 0; v <= 4; ++v) EXPECT_GT(humans[v], 0);
    for (int v = 0; v <= 1; ++v) EXPECT_GT(wind[v], 0);
    for (int v = 1; v <= 4; ++v) EXPECT_GT(border[v], 0);
    for (int v = 1; v <= 5; ++v) EXPECT_GT(rounds[v], 0);
    // Only the two ends are demanded here; the steps of 5 between them are not required to turn
    // up.
    EXPECT_GT(hills[0], 0);
    EXPECT_GT(hills[100], 0);
}

}  // namespace
}  // namespace vorx
