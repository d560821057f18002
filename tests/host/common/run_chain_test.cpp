// A run put together from its plan: the one validator, the seed's source,
// speed's one meaning, the recording, and the host in front for a room.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/common/run_chain.h"
#include "host/common/state_json.h"
#include "host/script/headless_host.h"
#include "host/script/script_output.h"
#include "host/script/script_runner.h"
#include "../script_files.h"

namespace vorx {
namespace {

// Title, options unchanged, two people, the round prompt and one shot.
const std::string kOneShot = "sAnn{Enter}Bob{Enter}x{Enter}45{Enter}50{Enter}";

RunPlan givenSeed(std::uint32_t seed) {
    RunPlan plan;
    plan.seedSource = SeedSource::Given;
    plan.seed = seed;
    return plan;
}

// A new room on a server, or one joined by its link.
RoomPlan newRoom(const std::string& server = "http://127.0.0.1:1/") {
    RoomPlan r;
    r.create = true;
    r.server = server;
    return r;
}
RoomPlan joining(const std::string& link = "http://127.0.0.1:1/?room=ab") {
    RoomPlan r;
    r.link = link;
    return r;
}

Replay replayOf(std::uint32_t seed, const std::string& keys) {
    Replay r;
    r.seed = seed;
    r.keys = parseKeyNotation(keys);
    return r;
}

TEST(RunPlan, OneValidatorRefusesWhatCannotRunTogether) {
    struct Case {
        const char* what;
        std::function<void(RunPlan&)> change;
        const char* problem;  // a part of the one line, "" when the plan runs
    };
    const std::vector<Case> cases = {
        {"the clock's seed", [](RunPlan&) {}, ""},
        {"speed 0", [](RunPlan& p) { p.speed = 0; }, ""},
        {"the fastest", [](RunPlan& p) { p.speed = kFastestSpeed; }, ""},
        {"too slow", [](RunPlan& p) { p.speed = 0.2; }, "0 (no time) or from 0.25 to 16"},
        {"too fast", [](RunPlan& p) { p.speed = 16.5; }, "0 (no time) or from 0.25 to 16"},
        {"negative", [](RunPlan& p) { p.speed = -1; }, "0 (no time) or from 0.25 to 16"},
        {"not a number", [](RunPlan& p) { p.speed = std::nan(""); }, "0 (no time) or from 0.25 to 16"},
        {"a replay",
         [](RunPlan& p) {
             p.replay = replayOf(5, "s");
             p.seedSource = SeedSource::Replay;
             p.seed = 5;
         },
         ""},
        {"a replay and a seed",
         [](RunPlan& p) {
             p.replay = replayOf(5, "s");
             p.seedSource = SeedSource::Given;
             p.seed = 5;
         },
         "the replay has its own"},
        {"a replay on another seed",
         [](RunPlan& p) {
             p.replay = replayOf(5, "s");
             p.seedSource = SeedSource::Replay;
             p.seed = 6;
         },
         "not the replay's"},
        {"a replay and keys ahead",
         [](RunPlan& p) {
             p.replay = replayOf(5, "s");
             p.seedSource = SeedSource::Replay;
             p.seed = 5;
             p.keysAhead = {"x"};
         },
         "the replay holds the keys"},
        {"a replay's seed without one", [](RunPlan& p) { p.seedSource = SeedSource::Replay; }, "there is no replay"},
        {"a room's seed without one", [](RunPlan& p) { p.seedSource = SeedSource::Room; }, "there is no room"},
        {"a new room",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = newRoom();
             p.room->seed = 4;
             p.room->listed = true;
         },
         ""},
        {"a new room on a seat",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = newRoom();
             p.room->seat = 2;
         },
         "takes seat 1"},
        {"a new room without a server",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = newRoom("");
         },
         "server's address"},
        {"joining seat 4",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = joining();
             p.room->seat = 4;
         },
         ""},
        {"joining seat 5",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = joining();
             p.room->seat = 5;
         },
         "1, 2, 3 or 4"},
        {"watching on a seat",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = joining();
             p.room->seat = 2;
             p.room->watch = true;
         },
         "spectator takes no seat"},
        {"joining with a seed",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = joining();
             p.room->seed = 3;
         },
         "only a new room"},
        {"a room on a given seed",
         [](RunPlan& p) {
             p.room = joining();
             p.seedSource = SeedSource::Given;
         },
         "the room's seed"},
        {"a room and keys ahead",
         [](RunPlan& p) {
             p.seedSource = SeedSource::Room;
             p.room = joining();
             p.keysAhead = {"s"};
         },
         "no replay and no keys ahead"},
    };
    for (const Case& c : cases) {
        RunPlan plan;
        c.change(plan);
        std::string problem = planProblem(plan);
        EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what;
        if (std::string(c.problem).empty()) {
            EXPECT_EQ(problem, "") << c.what;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.what << ": " << problem;
            EXPECT_THROW(RunChain(plan, {}), PlanError) << c.what;
        }
    }
}

// Speed means one thing: the keys given in advance play that much faster
// (0: in no time), and from the first key a person types the game keeps
// its own pace. The game's own count of units is the same at every speed.
TEST(RunChain, SpeedAppliesWhileTheKeysGivenInAdvancePlay) {
    const std::string ahead = kOneShot;
    const std::string live = "{Enter}60{Enter}70{Enter}";
    struct Played {
        double game = 0, edge = 0, edgeAfterAhead = -1;
        std::vector<std::uint8_t> pixels;
    };
    auto play = [&](bool asReplay, double speed) {
        RunPlan plan = givenSeed(9);
        if (asReplay) {
            plan.replay = replayOf(9, ahead);
            plan.seedSource = SeedSource::Replay;
        } else {
            plan.keysAhead = parseKeyNotation(ahead);
        }
        plan.speed = speed;
        HeadlessHost edge;
        edge.pushKeys(parseKeyNotation(live));  // typed meanwhile: dropped
        RunChain chain(plan);
        Game game{chain.build(edge)};
        Played p;
        chain.replayHost()->onReplayOver = [&] {
            p.edgeAfterAhead = edge.unitsWaited();
            edge.pushKeys(parseKeyNotation(live));  // typed now: they count
        };
        EXPECT_EQ(chain.run(game), RunEnd::WaitingForKey);
        p.game = chain.unitsWaited();
        p.edge = edge.unitsWaited();
        p.pixels.assign(game.screen.pixels.begin(), game.screen.pixels.end());
        return p;
    };
    const Played normal = play(true, 1.0);
    ASSERT_GT(normal.edgeAfterAhead, 20.0) << "the shot of the keys ahead took no time";
    ASSERT_GT(normal.edge - normal.edgeAfterAhead, 20.0) << "the live shot took no time";
    EXPECT_DOUBLE_EQ(normal.game, normal.edge);
    const double liveUnits = normal.edge - normal.edgeAfterAhead;
    for (bool asReplay : {true, false}) {
        for (double speed : {0.0, 0.25, 4.0, 16.0}) {
            SCOPED_TRACE((asReplay ? "replay at " : "keys ahead at ") + std::to_string(speed));
            const Played p = play(asReplay, speed);
            EXPECT_DOUBLE_EQ(p.game, normal.game);
            EXPECT_DOUBLE_EQ(p.edgeAfterAhead, speed == 0.0 ? 0.0 : normal.edgeAfterAhead / speed);
            EXPECT_DOUBLE_EQ(p.edge - p.edgeAfterAhead, liveUnits);
            EXPECT_EQ(p.pixels, normal.pixels);
        }
    }
}

// A run on a seed decided before it starts keeps its own time of day: on
// an edge whose clock says otherwise it ends in the runner's very state.
TEST(RunChain, ALockedRunIsTheRunnersWhateverTheEdgeClock) {
    HeadlessHost edge;
    edge.startTime = {23, 59, 59, 99};
    edge.pushKeys(parseKeyNotation(kOneShot));
    RunChain chain(givenSeed(31));
    Game game{chain.build(edge)};
    ASSERT_NE(&game.host, &edge) << "the edge's clock would reach the game";
    RunEnd ended = chain.run(game);

    ScriptOptions o;
    o.seed = 31;
    o.keys = parseKeyNotation(kOneShot);
    auto runner = runScript(o);
    EXPECT_EQ(ended, runner->ended);
    EXPECT_EQ(stateJson(game, chain.unitsWaited(), runEndName(ended)).dump(), stateJson(*runner).dump());
    EXPECT_EQ(game.screen.pixels, runner->game.screen.pixels);

    // The clock's seed is the clock's: nothing is locked or counted for it.
    RunChain loose(RunPlan{});
    EXPECT_EQ(loose.seed(), std::nullopt);
    HeadlessHost looseEdge;
    looseEdge.startTime = {7, 0, 0, 0};
    Game looseGame{loose.build(looseEdge)};
    loose.run(looseGame);
    EXPECT_FALSE(looseGame.random.seedLocked());
    EXPECT_EQ(looseGame.host.timeOfDay().hours, 7) << "an unlocked run keeps the edge's time of day";
}

// The headless host keeps the run's clock itself: with nothing else to do,
// the chain leaves the game on it, as the runner's tests expect.
TEST(RunChain, TheHeadlessHostAloneIsTheGamesHost) {
    HeadlessHost edge;
    ChainOptions options;
    options.edgeKeepsRunClock = true;
    RunChain chain(givenSeed(2), options);
    EXPECT_EQ(&chain.build(edge), &edge);
    EXPECT_EQ(chain.replayHost(), nullptr);
}

// A recording needs a seed it can name: a run left to the clock gets one
// chosen for it, and the file replays in the runner to the same end.
TEST(RunChain, ARecordedRunNamesItsSeedAndReplaysToTheSameEnd) {
    test::ScratchDir dir;
    RunPlan plan;
    plan.recordPath = dir.file("run.replay");
    RunChain chain(plan);
    ASSERT_TRUE(chain.seed().has_value());
    EXPECT_EQ(chain.plan().seedSource, SeedSource::Chosen);
    HeadlessHost edge;
    edge.pushKeys(parseKeyNotation(kOneShot));
    Game game{chain.build(edge)};
    RunEnd ended = chain.run(game);

    Replay recorded = readReplayFile(plan.recordPath);
    EXPECT_EQ(recorded.seed, *chain.seed());
    EXPECT_EQ(recorded.keys, parseKeyNotation(kOneShot));
    ScriptOptions o;
    o.seed = recorded.seed;
    o.keys = recorded.keys;
    auto runner = runScript(o);
    EXPECT_EQ(stateJson(game, chain.unitsWaited(), runEndName(ended)).dump(), stateJson(*runner).dump());

    // A file that cannot be made is refused before any host exists.
    plan.recordPath = dir.file("no/such/folder/run.replay");
    EXPECT_THROW(RunChain{plan}, ReplayError);
}

// An online run: the host in front learns the room's seed; the run is
// locked to it and its recording opened with it.
TEST(RunChain, ARoomsSeedComesFromTheHostInFront) {
    struct Front : FrontHost {
        explicit Front(Host& in) : inner(in) {}
        Host& inner;
        int asked = 0;
        std::uint32_t roomSeed() override { return 4242; }
        std::string takeKey() override { return inner.takeKey(); }
        void waitForKey(const Screen& s, int who) override {
            asked = who;
            inner.waitForKey(s, who);
        }
        void waitDelay(double units, const Screen& s) override { inner.waitDelay(units, s); }
        TimeOfDay timeOfDay() override { return inner.timeOfDay(); }
        void consoleWrite(std::string_view t) override { inner.consoleWrite(t); }
        void bell() override { inner.bell(); }
    };
    test::ScratchDir dir;
    RunPlan plan;
    plan.seedSource = SeedSource::Room;
    plan.room = joining();
    plan.recordPath = dir.file("room.replay");
    EXPECT_THROW(RunChain{plan}, PlanError) << "a program without an online host";

    ChainOptions options;
    options.front = [](Host& inner) { return std::make_unique<Front>(inner); };
    RunChain chain(plan, options);
    EXPECT_EQ(chain.seed(), std::nullopt);
    HeadlessHost edge;
    edge.pushKeys(parseKeyNotation("sAnn{Enter}"));
    Game game{chain.build(edge)};
    EXPECT_EQ(chain.run(game), RunEnd::WaitingForKey);
    EXPECT_EQ(chain.seed(), 4242u);
    EXPECT_TRUE(game.random.seedLocked());
    EXPECT_EQ(static_cast<Front*>(chain.frontHost())->asked, 2) << "the second name is asked of player 2";
    Replay recorded = readReplayFile(plan.recordPath);
    EXPECT_EQ(recorded.seed, 4242u);
    EXPECT_EQ(recorded.keys, parseKeyNotation("sAnn{Enter}"));

    ScriptOptions o;
    o.seed = 4242;
    o.keys = parseKeyNotation("sAnn{Enter}");
    EXPECT_EQ(game.screen.pixels, runScript(o)->game.screen.pixels);
}

}  // namespace
}  // namespace vorx
