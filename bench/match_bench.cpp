// Whole all-computer matches on the headless host: how many matches the
// simulation plays per CPU second, and how much faster than real time it
// runs (simulated game time is the delay units waited x 10 ms).

#include <benchmark/benchmark.h>

#include "host/script/headless_host.h"
#include "key_mix.h"
#include "match_driver.h"
#include "shell/shell.h"

using namespace vorx;

namespace {

void BM_AllComputerMatch(benchmark::State& state) {
    std::uint32_t seed = 1;
    double units = 0, turns = 0;
    for (auto _ : state) {
        HeadlessHost host;
        Game g(host);
        g.random.lockSeed(seed++);
        tools::MatchOptions opt;
        opt.tanks = static_cast<int>(state.range(0));
        opt.humans = 0;
        opt.rounds = 2;
        for (const auto& k : tools::startKeys(opt)) host.pushKey(k);
        // Only the round start, round end, scoreboard and final keys are
        // asked for; once the title is back the match is over.
        host.keySource = [&]() -> std::optional<std::string> {
            if (tools::titleShowing(g.screen)) return std::nullopt;
            return std::string(" ");
        };
        try {
            runProgram(g);
        } catch (const HostStop&) {
        }
        units += host.unitsWaited();
        turns += static_cast<double>(g.tally.turns);
    }
    state.counters["game_s_per_cpu_s"] = benchmark::Counter(units / 100.0, benchmark::Counter::kIsRate);
    state.counters["matches_per_cpu_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["turns_per_match"] = turns / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AllComputerMatch)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
