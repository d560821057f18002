#include "host/script/script_runner.h"

#include "host/common/run_chain.h"

namespace vorx {

int scriptExitStatus(RunEnd end) { return end == RunEnd::Budget ? 3 : 0; }

std::unique_ptr<ScriptRun> runScript(const ScriptOptions& options) {
    auto run = std::make_unique<ScriptRun>();
    // Every scripted run has a seed of its own (1 unless given), so every
    // run of the same script is the same. The script is the keyboard, and
    // the headless host keeps the run's clock: the game plays on it alone.
    RunPlan plan;
    plan.seedSource = SeedSource::Given;
    plan.seed = options.seed;
    ChainOptions chainOptions;
    chainOptions.edgeKeepsRunClock = true;
    RunChain chain(plan, chainOptions);
    if (&chain.build(run->host) != &run->game.host) throw PlanError("the runner's game must play on its own host");
    run->game.random.queueValues(options.randomValues);
    run->host.maxUnits = options.maxUnits;
    run->host.pushKeys(options.keys);
    run->host.onKeyTaken = options.onKeyTaken;
    run->ended = chain.run(run->game, options.program);
    return run;
}

}  // namespace vorx
