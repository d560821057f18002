#include "match_driver.h"

#include <deque>
#include <exception>
#include <memory>

#include "core/keys.h"
#include "host/common/run_chain.h"
#include "invariants.h"
#include "shell/shell.h"

namespace vorx::tools {

namespace {

constexpr std::size_t kFailuresKept = 20;

std::string describe(const Settings& o) {
    return std::to_string(o.tankCount) + " tanks, " + std::to_string(o.humanCount) + " people, wind " +
           (o.windOn ? "on" : "off") + ", " + std::to_string(o.hillsPercent) + "% hills, border " +
           std::to_string(o.borderSetting) + ", " + std::to_string(o.roundsToWin) + " rounds to win";
}

bool runLeftMatch(const Screen& s, RunEnd ended) {
    return ended == RunEnd::ProgramEnd || (ended == RunEnd::WaitingForKey && titleShowing(s));
}

}  // namespace

bool titleShowing(const Screen& s) {
    // Drawn once with the screen's own routines, then compared pixel by pixel. Text row 20 covers
    // pixel rows (20 - 1) * 8 = 152 to 159, and four letters of 8 pixels cover columns 0 to 31.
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
    host_ = &host;
    host.onKeyWait = [this, &g, &host] {
        const MatchStart* start = nextStart_ < starts_.size() ? &starts_[nextStart_] : nullptr;
        if (start && host.keysTaken() >= start->keysAtStart) {
            ++nextStart_;
            checkStart(g, *start);
        }
        if (g.screen.isOpen) note(checkAtKeyWait(g), "at a key wait", true);
        // Back on the title before the next match's start keys: the last
        // match is over.
        start = nextStart_ < starts_.size() ? &starts_[nextStart_] : nullptr;
        // `start` was fetched again because the check above may have moved nextStart_ on. If the
        // next match has keysBefore 120, only a wait at exactly 120 keys closes the last one;
        // nextStart_ > 0 rules out the title before the first match.
        if (start && nextStart_ > 0 && host.keysTaken() == start->keysBefore) matchOver(g);
    };
    g.afterTurn = [this, &g] { note(checkAfterTurn(g), "after turn " + std::to_string(g.tally.turns), false); };
}

void Watch::checkStart(const Game& g, const MatchStart& start) {
    // With the title still up the start keys did not take. The match stays uncounted, so the label
    // adds 1, and atEnd looks for no match end if none ever started.
    if (titleShowing(g.screen)) {
        note({"the match did not start"}, "at the start of match " + std::to_string(matchesStarted_ + 1), true);
        return;
    }
    ++matchesStarted_;
    const Settings& set = g.state.settings;
    if (set != start.options)
        note({"options screen left " + describe(set) + " for " + describe(start.options)},
             "at the start of match " + std::to_string(matchesStarted_), true);
}

void Watch::matchOver(const Game& g) {
    note(checkMatchEnd(g), "at the end of match " + std::to_string(matchesStarted_), false);
}

void Watch::atEnd(const Game& g, const HeadlessHost& host, RunEnd ended) {
    host_ = &host;
    if (matchesStarted_ > 0 && runLeftMatch(g.screen, ended)) matchOver(g);
}

void Watch::note(const std::vector<std::string>& broken, const std::string& where, bool atKeyWait) {
    for (const auto& b : broken) {
        // The first failure stays at the front, and the counts are read at this moment, so note
        // has to be called when the fault shows.
        if (failures_.size() >= kFailuresKept) return;
        failures_.push_back({where + ": " + b, host_ ? host_->keysTaken() : 0, host_ ? host_->unitsWaited() : 0,
                             atKeyWait});
    }
}

MatchPlan planMatch(std::uint32_t seed) {
    MatchPlan plan;
    plan.seed = seed;
    // The product wraps modulo 2^32, so any seed will do: 0 gives 1. The order of the draws is
    // part of the plan; an extra draw in between would shift the later ones for the same seed.
    std::mt19937 choose(seed * 2654435761u + 1);
    // Most runs play one match; some play two or three in a row, which
    // carry the options, the X-Missile, a Slayer's damage and the names of
    // the computer players from one match to the next.
    int r = std::uniform_int_distribution<int>(0, 9)(choose);
    int count = r < 7 ? 1 : r < 9 ? 2 : 3;
    for (int m = 0; m < count; ++m) plan.matches.push_back(randomOptions(choose));
    // One run in seven may be abandoned: Escape now and then on the
    // screens that take one key.
    plan.escapeRate = std::uniform_int_distribution<int>(0, 6)(choose) == 0 ? 0.004 : 0.0;
    return plan;
}

std::vector<std::string> startKeys(const Settings& o) {
    std::vector<std::string> k = optionKeys(o);
    k.push_back("s");
    return k;
}

void playPlannedMatch(const MatchPlan& plan, double budget, MatchOutcome& out,
                      const std::function<void(const std::string&)>& onKey) {
    HeadlessHost host;
    // The run put together as the runner's: the seed locked, the headless
    // host keeping the run's clock.
    RunChain chain(seededPlan(plan.seed), edgeClockOptions());
    Game g(chain.build(host));
    KeyMix mix(plan.seed ^ 0x5eedu, plan.escapeRate);
    out = MatchOutcome{};
    Watch watch;
    watch.attach(g, host);
    std::size_t next = 0;             // the next planned match
    std::deque<std::string> pending;  // its start keys
    std::uint64_t roundsBefore = 0;   // rounds of the run before this match
    auto begin = [&] {
        roundsBefore = g.tally.rounds;
        const Settings& options = plan.matches[next++];
        std::vector<std::string> keys = startKeys(options);
        MatchStart start{options, out.keys.size(), out.keys.size() + keys.size()};
        watch.addStart(start);
        out.starts.push_back(start);
        pending.insert(pending.end(), keys.begin(), keys.end());
    };
    begin();
    host.maxUnits = budget;
    host.keySource = [&]() -> std::optional<std::string> {
        if (pending.empty() && titleShowing(g.screen)) {
            // A match is over.
            if (next >= plan.matches.size()) return std::nullopt;
            watch.matchOver(g);
            begin();
        }
        std::string k;
        if (!pending.empty()) {
            k = pending.front();
            pending.pop_front();
        } else {
            KeyContext context = KeyContext::Choice;
            // Names are typed before the match's first round.
            if (g.screen.caretOn) context = g.tally.rounds == roundsBefore ? KeyContext::Name : KeyContext::Number;
            k = mix.next(context);
        }
        out.keys.push_back(k);
        if (onKey) onKey(k);
        return k;
    };
    try {
        out.ended = chain.run(g);
    } catch (const std::exception& e) {
        watch.note({std::string("exception: ") + e.what()}, "in the game", false);
        out.ended = RunEnd::ProgramEnd;
    }
    watch.atEnd(g, host, out.ended);
    out.matches = watch.matchesStarted();
    out.abandoned = out.ended == RunEnd::ProgramEnd && keyIs(g.state, kEscape);
    if (out.abandoned) {
        for (int t = 1; t <= g.state.settings.tankCount; ++t)
            if (g.state.tanks[static_cast<std::size_t>(t)].wins == g.state.settings.roundsToWin) out.abandoned = false;
    }
    out.failures = watch.failures();
    out.tally = g.tally;
    out.keysTaken = host.keysTaken();
    out.units = host.unitsWaited();
}

Replay replayRun(std::uint32_t seed, const std::vector<std::string>& keys, double maxUnits,
                 const std::vector<MatchStart>* starts) {
    ScriptOptions options;
    options.seed = seed;
    options.maxUnits = maxUnits;
    Watch watch;
    // The keys go in one at a time, so that the watch sees every key wait.
    options.program = [&](Game& g) {
        auto& host = static_cast<HeadlessHost&>(g.host);
        host.feedKeys({keys.begin(), keys.end()});
        watch.attach(g, host);
        if (starts)
            for (const MatchStart& s : *starts) watch.addStart(s);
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
        if (starts) watch.atEnd(run->game, run->host, run->ended);
    } catch (const std::exception& e) {
        watch.note({std::string("exception: ") + e.what()}, "in the game", false);
    }
    r.failures = watch.failures();
    return r;
}

}  // namespace vorx::tools
