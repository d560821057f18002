#include "match_driver.h"

#include <exception>
#include <memory>

#include "core/keys.h"
#include "invariants.h"
#include "shell/shell.h"

namespace vorx::tools {

namespace {

constexpr std::size_t kFailuresKept = 20;

std::string describe(const MatchOptions& o) {
    return std::to_string(o.tanks) + " tanks, " + std::to_string(o.humans) + " people, wind " +
           (o.windOn ? "on" : "off") + ", " + std::to_string(o.hills) + "% hills, border " + std::to_string(o.border) +
           ", " + std::to_string(o.rounds) + " rounds to win";
}

MatchOptions settingsOf(const GameState& s) {
    const Settings& st = s.settings;
    return {st.tankCount, st.humanCount, st.windOn, st.hillsPercent, st.borderSetting, st.roundsToWin};
}

bool matchOver(const Screen& s, ScriptEnd ended) {
    return ended == ScriptEnd::ProgramEnd || (ended == ScriptEnd::WaitingForKey && titleShowing(s));
}

}  // namespace

bool titleShowing(const Screen& s) {
    static const Screen word = [] {
        Screen w;
        openScreen(w);
        setColour(w, 16);
        locate(w, 20, 1);
        printText(w, "VORX", true);
        return w;
    }();
    for (int y = 152; y < 160; ++y)
        for (int x = 0; x < 32; ++x)
            if (s.at(x, y) != word.at(x, y)) return false;
    return true;
}

void Watch::attach(Game& g, HeadlessHost& host) {
    game_ = &g;
    host_ = &host;
    host.onKeyWait = [this, &g, &host] {
        if (!startChecked_ && host.keysTaken() == startKeyCount_) {
            startChecked_ = true;
            if (titleShowing(g.screen)) {
                note({"the match did not start"}, "at the start", true);
            } else {
                MatchOptions set = settingsOf(g.state);
                if (!(set == startOptions_))
                    note({"options screen left " + describe(set) + " for " + describe(startOptions_)}, "at the start",
                         true);
            }
        }
        if (g.screen.isOpen) note(checkAtKeyWait(g), "at a key wait", true);
    };
    g.afterTurn = [this, &g] { note(checkAfterTurn(g), "after turn " + std::to_string(g.tally.turns), false); };
}

void Watch::expectStart(const MatchOptions& options, std::size_t startKeyCount) {
    startOptions_ = options;
    startKeyCount_ = startKeyCount;
    startChecked_ = false;
}

void Watch::atEnd(const Game& g, const HeadlessHost& host, ScriptEnd ended) {
    host_ = &host;
    if (matchOver(g.screen, ended)) note(checkMatchEnd(g), "at the end", false);
}

void Watch::note(const std::vector<std::string>& broken, const std::string& where, bool atKeyWait) {
    for (const auto& b : broken) {
        if (failures_.size() >= kFailuresKept) return;
        failures_.push_back({where + ": " + b, host_ ? host_->keysTaken() : 0, host_ ? host_->unitsWaited() : 0,
                             atKeyWait});
    }
}

MatchPlan planMatch(std::uint32_t seed) {
    MatchPlan plan;
    plan.seed = seed;
    std::mt19937 choose(seed * 2654435761u + 1);
    plan.options = randomOptions(choose);
    // One match in seven may be abandoned: Escape now and then on the
    // screens that take one key.
    plan.escapeRate = std::uniform_int_distribution<int>(0, 6)(choose) == 0 ? 0.004 : 0.0;
    return plan;
}

std::vector<std::string> startKeys(const MatchOptions& o) {
    std::vector<std::string> k = optionKeys(o);
    k.push_back("s");
    return k;
}

void playPlannedMatch(const MatchPlan& plan, double budget, MatchOutcome& out) {
    HeadlessHost host;
    Game g(host);
    g.random.lockSeed(plan.seed);
    KeyMix mix(plan.seed ^ 0x5eedu, plan.escapeRate);
    out = MatchOutcome{};
    out.live = &host;
    out.keys = startKeys(plan.options);
    Watch watch;
    watch.attach(g, host);
    watch.expectStart(plan.options, out.keys.size());
    for (const auto& k : out.keys) host.pushKey(k);
    host.maxUnits = budget;
    host.keySource = [&]() -> std::optional<std::string> {
        if (titleShowing(g.screen)) return std::nullopt;  // the match is over
        KeyContext context = KeyContext::Choice;
        if (g.screen.caretOn) context = g.tally.rounds == 0 ? KeyContext::Name : KeyContext::Number;
        std::string k = mix.next(context);
        out.keys.push_back(k);
        return k;
    };
    try {
        runProgram(g);
        out.ended = ScriptEnd::ProgramEnd;
    } catch (const HostStop& stop) {
        out.ended = stop.reason == StopReason::Budget ? ScriptEnd::Budget : ScriptEnd::WaitingForKey;
    } catch (const std::exception& e) {
        watch.note({std::string("exception: ") + e.what()}, "in the game", false);
        out.ended = ScriptEnd::ProgramEnd;
    }
    watch.atEnd(g, host, out.ended);
    out.abandoned = out.ended == ScriptEnd::ProgramEnd && keyIs(g.state, kEscape);
    if (out.abandoned) {
        for (int t = 1; t <= g.state.settings.tankCount; ++t)
            if (g.state.tanks[static_cast<std::size_t>(t)].wins == g.state.settings.roundsToWin) out.abandoned = false;
    }
    out.failures = watch.failures();
    out.tally = g.tally;
    out.keysTaken = host.keysTaken();
    out.units = host.unitsWaited();
    out.live = nullptr;
}

Replay replayRun(std::uint32_t seed, const std::vector<std::string>& keys, double maxUnits,
                 const MatchOptions* start) {
    ScriptOptions options;
    options.seed = seed;
    options.keys.assign(keys.begin(), keys.end());
    options.maxUnits = maxUnits;
    Watch watch;
    options.program = [&](Game& g) {
        watch.attach(g, static_cast<HeadlessHost&>(g.host));
        if (start) watch.expectStart(*start, startKeys(*start).size());
        runProgram(g);
    };
    Replay r;
    try {
        std::unique_ptr<ScriptRun> run = runScript(options);
        r.ended = run->ended;
        r.tally = run->game.tally;
        r.keysTaken = run->host.keysTaken();
        r.units = run->host.unitsWaited();
        // A planned match ends the run; any other run may hold several
        // matches or none.
        if (start) watch.atEnd(run->game, run->host, run->ended);
    } catch (const std::exception& e) {
        watch.note({std::string("exception: ") + e.what()}, "in the game", false);
    }
    r.failures = watch.failures();
    return r;
}

}  // namespace vorx::tools
