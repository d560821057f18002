// The run's own clock: games on different machines, with different wall
// clocks and different hosts between them and the game, play alike from
// the same keys, even with the seed left to the clock.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "host/common/key_notation.h"
#include "host/common/replay_host.h"
#include "host/common/run_end.h"
#include "host/common/state_json.h"
#include "host/common/virtual_clock_host.h"
#include "host/script/headless_host.h"
#include "shell/shell.h"

namespace vorx {
namespace {

const std::string kMatch = "sAnn{Enter}Bob{Enter}x{Enter}45{Enter}50{Enter}{Enter}60{Enter}70{Enter}";

RunEnd runOn(Game& game) {
    try {
        runProgram(game);
        return RunEnd::ProgramEnd;
    } catch (const HostStop& stop) {
        return runEndOf(stop.reason);
    }
}

TEST(VirtualClockHost, MachinesWithOtherClocksAndHostsPlayTheSameGame) {
    // One machine near midnight with the keys typed on its own keyboard.
    HeadlessHost lateEdge;
    lateEdge.startTime = {23, 59, 58, 50};
    lateEdge.pushKeys(parseKeyNotation(kMatch));
    VirtualClockHost late(lateEdge);
    Game lateGame{late};
    RunEnd lateEnd = runOn(lateGame);

    // Another in the small hours, its keys coming from a replay that runs
    // eight times faster than the game's delays.
    HeadlessHost earlyEdge;
    earlyEdge.startTime = {3, 7, 11, 13};
    ReplayHost replay(earlyEdge, parseKeyNotation(kMatch), 8.0);
    VirtualClockHost early(replay);
    Game earlyGame{early};
    RunEnd earlyEnd = runOn(earlyGame);

    ASSERT_EQ(lateEnd, RunEnd::WaitingForKey);
    ASSERT_EQ(earlyEnd, lateEnd);
    ASSERT_GT(late.unitsWaited(), 100.0) << "the match never got to its shots";
    EXPECT_DOUBLE_EQ(early.unitsWaited(), late.unitsWaited());
    EXPECT_DOUBLE_EQ(earlyEdge.unitsWaited(), late.unitsWaited() / 8.0) << "the delays reach the edge as they are";
    EXPECT_EQ(earlyGame.screen.pixels, lateGame.screen.pixels);
    EXPECT_EQ(stateJson(earlyGame, early.unitsWaited(), runEndName(earlyEnd)).dump(),
              stateJson(lateGame, late.unitsWaited(), runEndName(lateEnd)).dump());

    // Without it, the edge's own clock seeds the game: the machines differ.
    HeadlessHost plainEdge;
    plainEdge.startTime = earlyEdge.startTime;
    plainEdge.pushKeys(parseKeyNotation(kMatch));
    Game plainGame{plainEdge};
    runOn(plainGame);
    EXPECT_NE(plainGame.screen.pixels, lateGame.screen.pixels);
}

TEST(VirtualClockHost, PassesKeysWaitsAndWhoIsAskedThrough) {
    HeadlessHost edge;
    VirtualClockHost host(edge);
    Screen screen;
    edge.pushKey("a");
    host.waitForKey(screen, 3);
    EXPECT_EQ(edge.asked(), 3);
    EXPECT_EQ(host.takeKey(), "a");
    EXPECT_EQ(host.takeKey(), "");
    host.waitDelay(250.5, screen);
    EXPECT_DOUBLE_EQ(edge.unitsWaited(), 250.5);
    TimeOfDay t = host.timeOfDay();
    EXPECT_EQ((std::array<int, 4>{t.hours, t.minutes, t.seconds, t.hundredths}), (std::array<int, 4>{12, 0, 2, 50}));
    host.consoleWrite("hi");
    host.bell();
    EXPECT_EQ(edge.console(), "hi");
    EXPECT_EQ(edge.bells(), 1);
    EXPECT_THROW(host.waitForKey(screen, 2), HostStop);
}

}  // namespace
}  // namespace vorx
