/*
 * Turns a plan into a running game in three steps that must come in this order: the constructor
 * settles the seed, build() stacks the hosts and run() drives the program through them. Each key
 * the replay host hands on comes back through a callback to record(), which feeds the recorder.
 * plan_ is updated on the way, so later steps read the settled seed from it.
 */
#include "host/common/run_chain.h"

#include <random>

#include "shell/shell.h"

namespace vorx {

RunChain::RunChain(RunPlan plan, ChainOptions options) : plan_(std::move(plan)), options_(std::move(options)) {
    if (std::string problem = planProblem(plan_); !problem.empty()) throw PlanError(problem);
    if (plan_.room && !options_.front) throw PlanError("this program cannot play online");
    // A recording must name its seed; the clock's would do as well as any.
    if (!plan_.recordPath.empty() && plan_.seedSource == SeedSource::Clock) {
        // With the source no longer Clock, run() locks this seed and ownClock() turns true, so the
        // recorded run also takes its time of day from its delays.
        plan_.seedSource = SeedSource::Chosen;
        plan_.seed = std::random_device{}();
    }
    if (!plan_.recordPath.empty() && plan_.seedSource != SeedSource::Room) openRecording();
}

RunChain::~RunChain() = default;

std::optional<std::uint32_t> RunChain::seed() const {
    if (plan_.seedSource == SeedSource::Clock) return std::nullopt;
    if (plan_.seedSource == SeedSource::Room && !plan_.room->seed) return std::nullopt;
    return plan_.seed;
}

// The start holds no keys, so a file already at the path stays until the first key is taken; keys
// played ahead get in through record().
void RunChain::openRecording() {
    Replay start;
    start.seed = plan_.seed;
    start.created = utcTimestamp();
    start.program = options_.program;
    recorder_ = std::make_unique<ReplayRecorder>(plan_.recordPath, start);
}

void RunChain::record(const std::string& key) {
    if (!recorder_) return;
    try {
        recorder_->add(key);
    } catch (const ReplayError& e) {
        // The game goes on; the replay keeps what it had.
        recorder_.reset();
        if (onRecordingStopped) onRecordingStopped(e.what());
    }
}

Host& RunChain::build(Host& edge) {
    edge_ = &edge;
    Host* host = &edge;
    KeyList ahead = plan_.replay ? plan_.replay->keys : plan_.keysAhead;
    if (!ahead.empty() || plan_.replay) {
        replay_ = std::make_unique<ReplayHost>(*host, std::move(ahead), plan_.speed);
    } else if (!plan_.recordPath.empty() || options_.onKeyTaken) {
        replay_ = std::make_unique<ReplayHost>(*host);
    }
    if (replay_) {
        if (!plan_.recordPath.empty() || options_.onKeyTaken)
            replay_->onKeyTaken = [this](const std::string& key) {
                record(key);
                if (options_.onKeyTaken) options_.onKeyTaken(key);
            };
        host = replay_.get();
    }
    if (plan_.room) {
        front_ = options_.front(*host);
        host = front_.get();
    }
    // A clock-keeping edge with just a given seed is returned as it is; add a recording and the
    // replay host stands in front, so a clock is made too.
    if (!options_.edgeKeepsRunClock || host != &edge) {
        clock_ = std::make_unique<VirtualClockHost>(*host, plan_.ownClock());
        host = clock_.get();
    }
    return *host;
}

double RunChain::unitsWaited() const { return clock_ ? clock_->unitsWaited() : 0.0; }

RunEnd RunChain::run(Game& game, const std::function<void(Game&)>& program) {
    // The outer try also covers the wait for the room's seed, so a stop there ends the run like
    // one in play.
    try {
        if (front_) {
            front_->attach(game);
            plan_.seed = front_->roomSeed();
            plan_.room->seed = plan_.seed;
            if (!plan_.recordPath.empty() && !recorder_) openRecording();
        }
        while (true) {
            // The program seeds itself from the clock at start-up; a locked
            // seed makes that a no-op, so the same keys play the same game.
            if (plan_.seedSource != SeedSource::Clock) game.random.lockSeed(plan_.seed);
            try {
                if (program)
                    program(game);
                else
                    runProgram(game);
                return RunEnd::ProgramEnd;
            } catch (const RunRestart&) {
                // Everything the game holds starts afresh; the hosts stay.
                game.state = GameState{};
                game.screen = Screen{};
                // The lock goes with the old source, which is why the seed is locked inside the
                // loop.
                game.random = RandomSource{};
                game.tally = {};
                if (front_) front_->attach(game);
                if (clock_) clock_->restart();
                if (recorder_) {
                    // The recording starts again too: it holds the run as played.
                    recorder_.reset();
                    // The new recorder works beside the file now at the path and replaces it only
                    // when a key is taken again.
                    openRecording();
                }
            }
        }
    } catch (const HostStop& stop) {
        return runEndOf(stop.reason);
    }
}

}  // namespace vorx
