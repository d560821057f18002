#include "host/script/script_runner.h"

#include "shell/shell.h"

namespace vorx {

int scriptExitStatus(RunEnd end) { return end == RunEnd::Budget ? 3 : 0; }

std::unique_ptr<ScriptRun> runScript(const ScriptOptions& options) {
    auto run = std::make_unique<ScriptRun>();
    Game& g = run->game;
    // The program seeds itself from the clock at start-up; a locked seed
    // makes every run of the same script the same.
    g.random.lockSeed(options.seed);
    g.random.queueValues(options.randomValues);
    run->host.maxUnits = options.maxUnits;
    run->host.pushKeys(options.keys);
    run->host.onKeyTaken = options.onKeyTaken;
    try {
        if (options.program)
            options.program(g);
        else
            runProgram(g);
        run->ended = RunEnd::ProgramEnd;
    } catch (const HostStop& stop) {
        run->ended = runEndOf(stop.reason);
    }
    return run;
}

}  // namespace vorx
