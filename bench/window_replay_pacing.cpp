// A replay shown in the window takes the time its delays say: a whole
// all-computer match (two tanks, one round to win, a fixed seed), from the
// start of the program until the game waits for a key the replay does not
// have, through the real SDL host and the replaying host, at --speed 1 and
// --speed 4. Reported per run:
//   runner_s     the script runner's delay units for the same replay x 10 ms,
//                divided by the speed: the time the replay should take
//   window_s     how long the window took (start-up and window opening included)
//   error_pct    how much longer (or, below 0, shorter) the window took
//   delay_units  the runner's delay units

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>

#include "core/host.h"
#include "host/common/key_notation.h"
#include "host/common/replay_host.h"
#include "host/script/script_runner.h"
#include "host/sdl/sdl_host.h"
#include "shell/shell.h"

using namespace vorx;
using Clock = std::chrono::steady_clock;

namespace {

// No people, no wind, flat land, one round to win; then the round's start,
// its end, the scoreboard twice and the final screen.
const char* const kMatch =
    "o{Down}{Left}{Left}{Down}{Left}{Down}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}{Left}"
    "{Down}{Down}{Left}{Esc}sxxxxx";
constexpr std::uint32_t kSeed = 2;

void showReplay(benchmark::State& state, const char* driver, double speed) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    ScriptOptions o;
    o.seed = kSeed;
    o.keys = parseKeyNotation(kMatch);
    double units = runScript(o)->host.unitsWaited();
    double expected = units * 0.01 / speed;
    double total = 0, runs = 0;
    for (auto _ : state) {
        SdlHost window;
        ReplayHost host(window, o.keys, speed);
        Clock::time_point end{};
        host.onReplayOver = [&] {
            end = Clock::now();
            throw HostStop{StopReason::WaitingForKey};
        };
        Game game{host};
        game.random.lockSeed(kSeed);
        auto start = Clock::now();
        try {
            runProgram(game);
        } catch (const HostStop&) {
        }
        double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++runs;
    }
    state.counters["runner_s"] = expected;
    state.counters["window_s"] = total / runs;
    state.counters["error_pct"] = (total / runs - expected) / expected * 100;
    state.counters["delay_units"] = units;
}

void BM_ReplayOffscreenSpeed1(benchmark::State& state) { showReplay(state, "offscreen", 1); }
void BM_ReplayOffscreenSpeed4(benchmark::State& state) { showReplay(state, "offscreen", 4); }
void BM_ReplayX11Speed1(benchmark::State& state) { showReplay(state, "x11", 1); }
void BM_ReplayX11Speed4(benchmark::State& state) { showReplay(state, "x11", 4); }

}  // namespace

BENCHMARK(BM_ReplayOffscreenSpeed1)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayOffscreenSpeed4)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // With a display (a desktop, or Xvfb), the same replay in a real X window.
    if (getenv("DISPLAY") != nullptr) {
        benchmark::RegisterBenchmark("BM_ReplayX11Speed1", BM_ReplayX11Speed1)
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ReplayX11Speed4", BM_ReplayX11Speed4)
            ->UseManualTime()
            ->Iterations(2)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
