#pragma once
// One scripted run of the game on the headless host: the seed is fixed,
// chosen random values come first, keys come from the script, and the run
// stops when the program ends, when it waits for a key the script does not
// have, or when it has waited more delay units than the budget allows.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/game.h"
#include "host/common/key_list.h"
#include "host/common/run_end.h"
#include "host/common/run_chain.h"
#include "host/common/run_plan.h"
#include "online/room_link.h"
#include "online/room_options.h"
#include "online/transport.h"
#include "host/script/headless_host.h"

namespace vorx {

// The runner's exit status for the way a run ended: 0, 0 and 3 (a run in a
// room that gave up on its server ends with 4; see scriptMain).
int scriptExitStatus(RunEnd end);

// What the runner needs to play in an online room: the room, how long a
// client not asked for keys waits for news, how its line is kept, and a way
// to open a line to a server (the program gives one; the runner itself has
// no network).
struct ScriptRoom {
    RoomPlan plan;
    double lingerSeconds = 2.0;
    online::LineOptions line;
    // Throws InputError for authorities that cannot be read.
    std::function<std::unique_ptr<online::Transport>(const online::RoomLink& server, const online::LineOptions& line)>
        openLine;
    // Told a line for standard error when the line to the server is lost
    // and when it is back.
    std::function<void(const std::string& line)> onLineNews;
    // Told once, when the room has welcomed the client: its link, and the
    // rejoin link with the seat's token (for the seat's holder only).
    std::function<void(const std::string& link, const std::string& rejoinLink)> onWelcome;
    // A key of this client's the room refused: sent at `at` accepted keys.
    std::function<void(std::uint64_t at, int seat, const std::string& reason)> onRefused;
};

struct ScriptOptions {
    std::uint32_t seed = 1;
    std::deque<float> randomValues;  // returned first, in order
    KeyList keys;                    // as parseKeyNotation gives them
    double maxUnits = kDefaultDelayBudget;  // the run stops once more were waited
    // Told every key the game takes, as it takes it (a recording).
    std::function<void(const std::string&)> onKeyTaken;
    // What runs on the host; empty means the whole program from start-up.
    std::function<void(Game&)> program;
    // Play in an online room (the keys are this client's to type).
    std::optional<ScriptRoom> room;
};

// The host and the game after the run, for the outputs to be taken from.
struct ScriptRun {
    ScriptRun() = default;
    // An online run: its game plays on the chain's hosts in front of the
    // headless one, the line to the room held here as long as they are.
    ScriptRun(RunPlan plan, ChainOptions options, std::unique_ptr<online::Transport> roomLine)
        : line(std::move(roomLine)), chain(std::make_unique<RunChain>(std::move(plan), std::move(options))),
          game(chain->build(host)) {}

    HeadlessHost host;
    std::unique_ptr<online::Transport> line;
    std::unique_ptr<RunChain> chain;
    Game game{host};
    RunEnd ended = RunEnd::ProgramEnd;
    // An online run's delay units as the room counts them (the headless
    // host waits none of the catch-up).
    std::optional<double> roomUnits;
    // Why an online run could not reach its room (the server refused it, or
    // refused to take it back: a room it no longer has); empty otherwise.
    std::string roomError;
    // Why its line could not be opened (the server's certificate does not
    // verify); empty otherwise.
    std::string lineError;
    // Why it gave up on a server it could not reach for the time it was
    // given; empty when it did not.
    std::string gaveUp;
};

std::unique_ptr<ScriptRun> runScript(const ScriptOptions& options);

// The values of a random-values file: one decimal number in [0, 1) per line
// (blank lines are skipped), each rounded once to single precision. Throws
// InputError from `source` at the line of the first value it cannot use,
// including a value so close to 1 that it would round up to 1.
std::deque<float> parseRandomValues(std::string_view text, const std::string& source = "random values");

}  // namespace vorx
