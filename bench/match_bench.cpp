// Whole matches on the headless host, from start-up to the title again: the
// CPU a turn costs and how much faster than real time the game runs
// (simulated game time is the delay units waited x 10 ms).
//
// The workload is fixed: every iteration plays the same matches (the same
// seeds and options, all four border modes, flat and hilly ground), and
// the iteration counts are fixed too, so every run of this program plays
// exactly the same game and two builds can be compared on it. Repetitions
// give a median and a spread. Run it as it is, or one case at a time:
//
//   build/match_bench --benchmark_filter=Computers/2
//
// Counters: cpu_per_turn (CPU seconds per turn), game_s_per_cpu_s,
// turns (per iteration, the same every time: a change in it means the game
// played differently).

#include <benchmark/benchmark.h>

#include <deque>

#include "host/script/headless_host.h"
#include "key_mix.h"
#include "match_driver.h"
#include "shell/options.h"
#include "shell/shell.h"

using namespace vorx;

namespace {

// The same runs every iteration: one match per border mode and hill
// setting, two rounds to win, wind on.
struct Workload {
    int tanks = 2;
    int humans = 0;
};

constexpr int kBorders[] = {1, 2, 3, 4};
constexpr int kHills[] = {0, 55, 100};
constexpr double kBudget = 2000000;  // delay units, as the soak allows a run

struct Played {
    double units = 0;
    std::uint64_t turns = 0;
};

// One whole match from start-up. The people's keys come from the soak's
// key mix (play and abuse), seeded from the match's seed, so they are the
// same keys every time.
Played playMatch(std::uint32_t seed, const Settings& options) {
    HeadlessHost host;
    Game g(host);
    host.maxUnits = kBudget;
    g.random.lockSeed(seed);
    tools::KeyMix mix(seed ^ 0x5eedu, 0.0);
    std::deque<std::string> pending;
    for (auto& k : tools::startKeys(options)) pending.push_back(k);
    bool started = false;
    host.keySource = [&]() -> std::optional<std::string> {
        if (!pending.empty()) {
            std::string k = pending.front();
            pending.pop_front();
            return k;
        }
        // Once the title is back the match is over.
        if (tools::titleShowing(g.screen)) {
            if (started) return std::nullopt;
        } else {
            started = true;
        }
        tools::KeyContext context = tools::KeyContext::Choice;
        if (g.screen.caretOn) context = g.tally.rounds == 0 ? tools::KeyContext::Name : tools::KeyContext::Number;
        return mix.next(context);
    };
    try {
        runProgram(g);
    } catch (const HostStop&) {
    }
    return {host.unitsWaited(), g.tally.turns};
}

void playWorkload(benchmark::State& state, const Workload& w) {
    double units = 0, turns = 0;
    for (auto _ : state) {
        std::uint32_t seed = 1;
        std::uint64_t turnsNow = 0;
        for (int border : kBorders) {
            for (int hills : kHills) {
                Settings o = startSettings();
                o.tankCount = static_cast<std::int16_t>(w.tanks);
                o.humanCount = static_cast<std::int16_t>(w.humans);
                o.windOn = kOn;
                o.hillsPercent = static_cast<std::int16_t>(hills);
                o.borderSetting = static_cast<std::int16_t>(border);
                o.roundsToWin = 2;
                Played p = playMatch(seed++, o);
                units += p.units;
                turnsNow += p.turns;
            }
        }
        turns += static_cast<double>(turnsNow);
        state.counters["turns"] = static_cast<double>(turnsNow);
    }
    state.counters["cpu_per_turn"] =
        benchmark::Counter(turns, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["game_s_per_cpu_s"] = benchmark::Counter(units / 100.0, benchmark::Counter::kIsRate);
}

void BM_Computers(benchmark::State& state) { playWorkload(state, {static_cast<int>(state.range(0)), 0}); }
// Two of the tanks are people typing the key mix's keys: names, angles and
// powers typed with mistakes and edits, the weapon line and tank moves.
void BM_PeopleAndComputers(benchmark::State& state) { playWorkload(state, {static_cast<int>(state.range(0)), 2}); }

BENCHMARK(BM_Computers)->Arg(2)->Arg(4)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeopleAndComputers)->Arg(2)->Arg(4)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
