#pragma once
// Whole matches on the headless host for the soak, the fuzz targets and the
// match benchmark: a match planned from a seed, played from start-up with
// keys from the mix, watched at every key wait and after every turn, and
// replayed through the script runner exactly as vorx-script would.

#include <cstdint>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/headless_host.h"
#include "host/script/script_runner.h"
#include "key_mix.h"

namespace vorx::tools {

// The title is up: the hidden word stands in colour 16 on text row 20 and
// nothing else is drawn there.
bool titleShowing(const Screen& s);

// One broken fact and how far the run had got when it showed.
struct Failure {
    std::string what;
    std::uint64_t keysTaken = 0;  // keys the game had read by then
    double units = 0;             // delay units waited by then
    bool atKeyWait = false;       // seen while the game waited for a key
};

// Checks the facts of invariants.h on a running program: at every key wait
// once the screen is open, and after every turn. Keeps the first failures.
class Watch {
public:
    void attach(Game& g, HeadlessHost& host);
    // At the key wait after the start keys: the match is on, with these
    // options.
    void expectStart(const MatchOptions& options, std::size_t startKeyCount);
    // The match-end facts, when the run ended with the match over.
    void atEnd(const Game& g, const HeadlessHost& host, ScriptEnd ended);
    void note(const std::vector<std::string>& broken, const std::string& where, bool atKeyWait);
    const std::vector<Failure>& failures() const { return failures_; }

private:
    const Game* game_ = nullptr;
    const HeadlessHost* host_ = nullptr;
    std::vector<Failure> failures_;
    MatchOptions startOptions_;
    std::size_t startKeyCount_ = 0;
    bool startChecked_ = true;
};

// Options, the chance of Escape on one-key screens and the mix's seed, all
// drawn from the match's seed.
struct MatchPlan {
    std::uint32_t seed = 1;
    MatchOptions options;
    double escapeRate = 0;
};
MatchPlan planMatch(std::uint32_t seed);

// The options keys and "s": from start-up to the first screen of a match.
std::vector<std::string> startKeys(const MatchOptions& o);

struct MatchOutcome {
    std::vector<std::string> keys;  // every key handed to the game, in order
    std::vector<Failure> failures;
    ScriptEnd ended = ScriptEnd::ProgramEnd;
    bool abandoned = false;  // left with Escape before anyone won
    Game::Tally tally;
    std::uint64_t keysTaken = 0;
    double units = 0;
    const HeadlessHost* live = nullptr;  // while the match runs
};

// Plays the planned match from start-up until the title is back or the
// program ends, with at most `budget` delay units. The outcome is filled in
// as the match goes, so that a crash handler can still write it out.
void playPlannedMatch(const MatchPlan& plan, double budget, MatchOutcome& out);

// The run vorx-script makes of a seed, keys and budget, through the script
// runner, watched the same way. With the options of a planned match, its
// start and its end are checked too.
struct Replay {
    std::vector<Failure> failures;
    ScriptEnd ended = ScriptEnd::ProgramEnd;
    Game::Tally tally;
    std::uint64_t keysTaken = 0;
    double units = 0;
};
Replay replayRun(std::uint32_t seed, const std::vector<std::string>& keys, double maxUnits,
                 const MatchOptions* start = nullptr);

}  // namespace vorx::tools
