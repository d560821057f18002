// The replaying and recording host, here around the headless host: which
// keys the game gets, which it records, and how fast its delays run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screen.h"
#include "host/common/replay_file.h"
#include "host/common/replay_recorder.h"
#include "host/common/run_end.h"
#include "host/common/replay_host.h"
#include "host/script/headless_host.h"
#include "host/common/key_notation.h"
#include "host/script/script_output.h"
#include "host/script/script_runner.h"
#include "shell/shell.h"
#include "../script_files.h"

namespace vorx {
namespace {

TEST(ReplayHost, ReplayKeysFirstThenThePlayersWithTheirOwnPace) {
    HeadlessHost inner;
    Screen screen;
    ReplayHost host(inner, {"a", "b"}, 4.0);
    std::vector<std::string> taken;
    int overs = 0;
    host.onKeyTaken = [&](const std::string& k) { taken.push_back(k); };
    host.onReplayOver = [&] { ++overs; };

    inner.pushKey("p");  // pressed while the replay runs: ignored
    host.waitDelay(8, screen);
    EXPECT_DOUBLE_EQ(inner.unitsWaited(), 2);
    EXPECT_EQ(host.takeKey(), "a");
    EXPECT_EQ(inner.keysLeft(), 0u);
    host.waitForKey(screen, kFirstPlayer);  // a replay key is at hand: no waiting
    EXPECT_EQ(host.takeKey(), "b");
    EXPECT_TRUE(host.replaying());

    inner.pushKey("c");  // still the replay's time: the game has not asked yet
    EXPECT_EQ(host.takeKey(), "");
    EXPECT_FALSE(host.replaying());
    EXPECT_EQ(overs, 1);
    host.waitDelay(8, screen);
    EXPECT_DOUBLE_EQ(inner.unitsWaited(), 10);
    inner.pushKey("d");
    EXPECT_EQ(host.takeKey(), "d");
    EXPECT_EQ(host.takeKey(), "");
    EXPECT_EQ(overs, 1);
    EXPECT_EQ(taken, (std::vector<std::string>{"a", "b", "d"}));
}

TEST(ReplayHost, AnEmptyReplayHandsOverAtTheFirstKeyWait) {
    HeadlessHost inner;
    Screen screen;
    ReplayHost host(inner, {}, 16.0);
    int overs = 0;
    host.onReplayOver = [&] { ++overs; };
    inner.pushKey("x");  // pressed during the replay: dropped at the hand-over
    // So the inner host waits, and the headless one, out of keys, stops.
    EXPECT_THROW(host.waitForKey(screen, 3), HostStop);
    EXPECT_EQ(inner.asked(), 3) << "the inner host is told whose key it waits for";
    EXPECT_EQ(overs, 1);
    EXPECT_FALSE(host.replaying());
    inner.pushKey("y");
    EXPECT_EQ(host.takeKey(), "y");
}

// A run recorded through the host as the window records it, then played
// from the file by the runner: the same screen and state.
TEST(ReplayHost, ARecordedRunReplaysInTheRunnerToTheSameEnd) {
    test::ScratchDir dir;
    const std::string path = dir.file("run.replay");
    const std::string keys =
        "o{Down}{Left}{Down}{Right}{Down}{Right}{Right}{Down}{Right}{Esc}sAnn{Enter}x"
        "{Up}{Up}{Enter}50{Enter}60{Enter}x";
    HeadlessHost inner;
    inner.pushKeys(parseKeyNotation(keys));
    ReplayHost host(inner);
    Game game{host};
    game.random.lockSeed(2026);
    Replay start;
    start.seed = 2026;
    ReplayRecorder recorder(path, start);
    host.onKeyTaken = [&](const std::string& k) { recorder.add(k); };
    RunEnd ended = RunEnd::ProgramEnd;
    try {
        runProgram(game);
    } catch (const HostStop& stop) {
        ended = runEndOf(stop.reason);
    }
    ASSERT_EQ(ended, RunEnd::WaitingForKey);

    Replay replay = readReplayFile(path);
    EXPECT_EQ(replay.keys, parseKeyNotation(keys));
    ScriptOptions o;
    o.seed = replay.seed;
    o.keys = replay.keys;
    auto run = runScript(o);
    EXPECT_EQ(run->ended, RunEnd::WaitingForKey);
    EXPECT_EQ(run->game.screen.pixels, game.screen.pixels);
    EXPECT_EQ(stateJson(*run).dump(), stateJson(game, inner, ended).dump());
}

}  // namespace
}  // namespace vorx
