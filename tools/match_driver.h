#pragma once
// Whole matches on the headless host for the soak, the fuzz targets and the
// match benchmark: a run of the program planned from a seed (one match or a
// few in a row, as a player would play them), played from start-up with
// keys from the mix, watched at every key wait, after every turn and at the
// end of every match, and replayed through the script runner exactly as
// vorx-script would.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/script/headless_host.h"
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

// Where a match of the run begins: the keys read before its start keys
// (the options screen set to its options, then "s"), and after them, when
// the match waits for its first key.
struct MatchStart {
    Settings options;
    std::size_t keysBefore = 0;
    std::size_t keysAtStart = 0;
};

// Checks the facts of invariants.h on a running program: at every key wait
// once the screen is open, and after every turn; and, for the matches it
// is told of, that each one starts with its options and ends with a
// winner or an Escape. Keeps the first failures.
class Watch {
public:
    void attach(Game& g, HeadlessHost& host);
    void addStart(const MatchStart& start) { starts_.push_back(start); }
    // The match just left is over: the title is back, or the program ended.
    void matchOver(const Game& g);
    // When the run has ended: the last match's end, if it is over.
    void atEnd(const Game& g, const HeadlessHost& host, RunEnd ended);
    void note(const std::vector<std::string>& broken, const std::string& where, bool atKeyWait);
    const std::vector<Failure>& failures() const { return failures_; }
    int matchesStarted() const { return matchesStarted_; }

private:
    void checkStart(const Game& g, const MatchStart& start);

    const HeadlessHost* host_ = nullptr;
    std::vector<Failure> failures_;
    std::vector<MatchStart> starts_;
    std::size_t nextStart_ = 0;  // the first start not yet reached
    int matchesStarted_ = 0;
};

// The options of each match of the run, the chance of Escape on one-key
// screens and the mix's seed, all drawn from the run's seed.
struct MatchPlan {
    std::uint32_t seed = 1;
    std::vector<Settings> matches;
    double escapeRate = 0;
};
MatchPlan planMatch(std::uint32_t seed);

// The options keys and "s": from the title to the first screen of a match.
std::vector<std::string> startKeys(const Settings& o);

struct MatchOutcome {
    std::vector<std::string> keys;  // every key handed to the game, in order
    std::vector<MatchStart> starts;
    std::vector<Failure> failures;
    RunEnd ended = RunEnd::ProgramEnd;
    int matches = 0;         // matches started
    bool abandoned = false;  // the last one left with Escape before anyone won
    Game::Tally tally;
    std::uint64_t keysTaken = 0;
    double units = 0;
};

// Plays the planned matches from start-up, one after the other from the
// title, until the title is back after the last one or the program ends,
// with at most `budget` delay units. `onKey`, when given, sees every key as
// it is handed to the game.
void playPlannedMatch(const MatchPlan& plan, double budget, MatchOutcome& out,
                      const std::function<void(const std::string&)>& onKey = {});

// The run vorx-script makes of a seed, keys and budget, through the script
// runner, watched the same way (at every key wait). With the starts of a planned run, the
// starts and ends of its matches are checked too.
struct Replay {
    std::vector<Failure> failures;
    RunEnd ended = RunEnd::ProgramEnd;
    Game::Tally tally;
    std::uint64_t keysTaken = 0;
    double units = 0;
};
Replay replayRun(std::uint32_t seed, const std::vector<std::string>& keys, double maxUnits,
                 const std::vector<MatchStart>* starts = nullptr);

}  // namespace vorx::tools
