// Recorded matches shown by the real window host (SDL's offscreen driver)
// through the replaying host, fast: they end on the very screen and state
// the script runner recorded for them.
#include <gtest/gtest.h>

#ifdef VORX_WITH_SDL_HOST

#include <stdlib.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

#include "host/common/replay_file.h"
#include "host/common/run_end.h"
#include "host/common/replay_host.h"
#include "host/script/headless_host.h"
#include "host/script/script_output.h"
#include "host/sdl/sdl_host.h"
#include "script_files.h"
#include "shell/shell.h"

namespace vorx {
namespace {

struct Shown {
    Screen screen;
    nlohmann::json state;
    double seconds = 0;
};

// Plays a replay in the window at `speed`; stops where the replay's keys
// run out, as the runner does.
Shown showInWindow(const Replay& replay, double speed) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlHost window;
    ReplayHost host(window, replay.keys, speed);
    host.onReplayOver = [] { throw HostStop{StopReason::WaitingForKey}; };
    Game game{host};
    game.random.lockSeed(replay.seed);
    RunEnd ended = RunEnd::ProgramEnd;
    auto start = std::chrono::steady_clock::now();
    try {
        runProgram(game);
    } catch (const HostStop& stop) {
        ended = runEndOf(stop.reason);
    }
    Shown s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.screen = game.screen;
    HeadlessHost none;  // the window counts no delay units
    s.state = nlohmann::json::parse(stateJson(game, none, ended).dump());
    return s;
}

TEST(SdlReplay, RecordedMatchesEndOnTheRunnersScreenAndState) {
    for (const char* name : {"people_utilities_draw", "escape_at_round_prompt", "person_vs_computer"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string(VORX_SOURCE_DIR) + "/tests/replays/" + name;
        Replay replay = readReplayFile(base + ".replay");
        Shown shown = showInWindow(replay, 16.0);
        nlohmann::json expected = nlohmann::json::parse(test::readWholeFile(base + ".state.json"));
        // Everything but the delay units, which only the runner counts.
        expected.erase("delayUnits");
        shown.state.erase("delayUnits");
        EXPECT_EQ(shown.state, expected) << nlohmann::json::diff(expected, shown.state).dump();

        ScriptOptions o;
        o.seed = replay.seed;
        o.keys = replay.keys;
        EXPECT_EQ(shown.screen.pixels, runScript(o)->game.screen.pixels);
    }
}

}  // namespace
}  // namespace vorx

#endif
