#pragma once
// One scripted run of the game on the headless host: the seed is fixed,
// chosen random values come first, keys come from the script, and the run
// stops when the program ends, when it waits for a key the script does not
// have, or when it has waited more delay units than the budget allows.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/game.h"
#include "host/common/key_list.h"
#include "host/common/run_end.h"
#include "host/script/headless_host.h"

namespace vorx {

// The runner's exit status for the way a run ended: 0, 0 and 3.
int scriptExitStatus(RunEnd end);

struct ScriptOptions {
    std::uint32_t seed = 1;
    std::deque<float> randomValues;  // returned first, in order
    KeyList keys;                    // as parseKeyNotation gives them
    double maxUnits = kDefaultDelayBudget;  // the run stops once more were waited
    // Told every key the game takes, as it takes it (a recording).
    std::function<void(const std::string&)> onKeyTaken;
    // What runs on the host; empty means the whole program from start-up.
    std::function<void(Game&)> program;
};

// The host and the game after the run, for the outputs to be taken from.
struct ScriptRun {
    HeadlessHost host;
    Game game{host};
    RunEnd ended = RunEnd::ProgramEnd;
};

std::unique_ptr<ScriptRun> runScript(const ScriptOptions& options);

// The values of a random-values file: one decimal number in [0, 1) per line
// (blank lines are skipped), each rounded once to single precision. Throws
// InputError from `source` at the line of the first value it cannot use,
// including a value so close to 1 that it would round up to 1.
std::deque<float> parseRandomValues(std::string_view text, const std::string& source = "random values");

}  // namespace vorx
