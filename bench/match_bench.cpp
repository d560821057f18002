// Whole all-computer matches on the headless host: how many matches the
// simulation plays per CPU second, and how much faster than real time it
// runs (simulated game time is the delay units waited x 10 ms).

#include <benchmark/benchmark.h>

#include "host/headless_host.h"
#include "key_mix.h"
#include "shell/shell.h"

using namespace vorx;

namespace {

// The title shows the hidden word in colour 16 on text row 20.
bool titleShowing(const Screen& s) {
    for (int y = 152; y < 160; ++y)
        for (int x = 0; x < 32; ++x)
            if (s.at(x, y) == 16) return true;
    return false;
}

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
        for (const auto& k : tools::optionKeys(opt)) host.pushKey(k);
        host.pushKey("s");
        bool started = false;
        // Only the round start, round end, scoreboard and final keys are
        // asked for; once the title is back the match is over.
        host.keySource = [&]() -> std::optional<std::string> {
            if (started && titleShowing(g.screen)) return std::nullopt;
            started = true;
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
