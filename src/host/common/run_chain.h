#pragma once
// The one way a run is put together and run, from its plan (run_plan.h):
//
//   RunChain chain(plan, options);  // plan checked, seed decided, recording opened
//   Game game{chain.build(edge)};   // the hosts in front of the edge host
//   RunEnd end = chain.run(game);   // seed locked, program run, stop read
//
// From the edge host out (the game talks to the last): the replaying host
// when there is a replay, keys ahead or a recording; then the online host
// when the run is in a room; then the run's clock, which counts the game's
// delay units and, for a run other machines must agree with, is its time
// of day. An edge host that keeps the run's clock itself (the headless
// one) and needs nothing else in front is the game's host as it is.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/game.h"
#include "host/common/replay_file.h"
#include "host/common/replay_host.h"
#include "host/common/replay_recorder.h"
#include "host/common/run_end.h"
#include "host/common/run_plan.h"
#include "host/common/virtual_clock_host.h"

namespace vorx {

// The host in front of the chain in an online run. It knows the room's
// seed once it has reached the room.
class FrontHost : public Host {
public:
    // The game it serves, before the run starts (and again after a restart).
    virtual void attach(Game&) {}
    // Waits (on the inner host) until the room's seed is known.
    virtual std::uint32_t roomSeed() = 0;
};

// Thrown by the host in front from inside a wait when the run must be
// played again from its start (an online client out of step): the chain
// starts the program afresh on the same game, which catches up again.
struct RunRestart {};

struct ChainOptions {
    // The recording's program line, "vorx 0.1.0".
    std::string program;
    // The edge keeps the time of day of its own delays (the headless host).
    bool edgeKeepsRunClock = false;
    // Makes the online host in front of `inner`; needed for a room.
    std::function<std::unique_ptr<FrontHost>(Host& inner)> front;
    // Hears every key the game takes, the ones played ahead and the
    // person's (the page keeps them for its links and saved replays).
    std::function<void(const std::string& key)> onKeyTaken;
};

// The options of a run on an edge host that keeps the run's clock itself
// and needs nothing more (the headless host of the tools).
inline ChainOptions edgeClockOptions() {
    ChainOptions options;
    options.edgeKeepsRunClock = true;
    return options;
}

// A plan that cannot run; the message is one line.
struct PlanError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class RunChain {
public:
    // Checks the plan (PlanError), decides the seed of a recorded run that
    // has none, and opens the recording when the seed is known (ReplayError
    // when the file cannot be made): so everything that can be refused is
    // refused before the edge host opens a window.
    RunChain(RunPlan plan, ChainOptions options = {});
    ~RunChain();
    RunChain(const RunChain&) = delete;
    RunChain& operator=(const RunChain&) = delete;

    // Builds the hosts in front of `edge` and returns the one for the game.
    Host& build(Host& edge);

    // Locks the seed (a room's is asked of the online host first, and its
    // recording opened then), runs `program` (the whole program when
    // empty) on `game`, built on build()'s host, and says how it ended.
    RunEnd run(Game& game, const std::function<void(Game&)>& program = {});

    const RunPlan& plan() const { return plan_; }
    // The seed the run is locked to; none when the program takes it from
    // the clock, or a room's before the run has reached the room.
    std::optional<std::uint32_t> seed() const;
    // The delay units the game has waited (before any speed is applied).
    // When the edge keeps the run's clock and nothing stands in front of
    // it, the edge counts them: this is 0.
    double unitsWaited() const;
    // Null when the chain has none.
    ReplayHost* replayHost() { return replay_.get(); }
    FrontHost* frontHost() { return front_.get(); }

    // The recording could not be written on: it stops, the game goes on.
    std::function<void(const std::string& problem)> onRecordingStopped;

private:
    void openRecording();
    void record(const std::string& key);

    RunPlan plan_;
    ChainOptions options_;
    Host* edge_ = nullptr;
    std::unique_ptr<ReplayRecorder> recorder_;
    std::unique_ptr<ReplayHost> replay_;
    std::unique_ptr<FrontHost> front_;
    std::unique_ptr<VirtualClockHost> clock_;
};

}  // namespace vorx
