// Pacing through the real window host: a run of the game's animation delays
// (1 and 2 units, the screen changing before each, as in a flight or a
// blast) on SDL's offscreen and dummy video drivers. Delays keep to one
// timeline, so each is checked against its place on the run's schedule
// (the run's start plus the units so far x 10 ms). Reported per run:
//   error_pct    how much longer the whole run took than units x 10 ms
//   early        delays that ended before their time on the schedule (must be 0)
//   max_lag_us   the furthest any delay ended behind the schedule
//   shortest_pct the shortest delay from its call to its return, in % of
//                its own length (below 100 where it made up for the one before)
//   frames       frames shown during the run

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/screen.h"
#include "host/sdl/sdl_host.h"

using namespace vorx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDelays = 300;

void runDelays(benchmark::State& state, const char* driver, bool vsync) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    double totalError = 0, worstLag = 0, frames = 0, early = 0, runs = 0, shortest = 1e9;
    for (auto _ : state) {
        SdlHostOptions options;
        options.vsync = vsync;
        SdlHost host(options);
        Screen screen;
        openScreen(screen);
        int shown = 0;
        host.onFrameShown = [&](const SdlHost::FrameShown&) { ++shown; };
        host.waitDelay(5, screen);  // the window opens and shows its first frame
        // A pause longer than any catching up: the run starts a timeline of its own.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = 0;

        double scheduleMs = 0;
        auto start = Clock::now();
        for (int i = 0; i < kDelays; ++i) {
            double units = i % 3 == 0 ? 1 : 2;
            setPixel(screen, i % kScreenWidth, 100, 15);
            auto t0 = Clock::now();
            host.waitDelay(units, screen);
            auto t1 = Clock::now();
            scheduleMs += units * 10;
            double atMs = std::chrono::duration<double, std::milli>(t1 - start).count();
            if (atMs < scheduleMs) ++early;
            worstLag = std::max(worstLag, (atMs - scheduleMs) * 1000);
            shortest = std::min(shortest, std::chrono::duration<double, std::milli>(t1 - t0).count() / (units * 10) * 100);
        }
        double totalMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(totalMs / 1000);
        totalError += (totalMs - scheduleMs) / scheduleMs * 100;
        frames += shown;
        ++runs;
    }
    state.counters["error_pct"] = totalError / runs;
    state.counters["early"] = early;
    state.counters["max_lag_us"] = worstLag;
    state.counters["shortest_pct"] = shortest;
    state.counters["frames"] = frames / runs;
    state.counters["delays"] = kDelays;
}

void BM_DelaysOffscreen(benchmark::State& state) { runDelays(state, "offscreen", false); }
void BM_DelaysOffscreenVsync(benchmark::State& state) { runDelays(state, "offscreen", true); }
void BM_DelaysDummy(benchmark::State& state) { runDelays(state, "dummy", false); }
void BM_DelaysX11(benchmark::State& state) { runDelays(state, "x11", false); }

}  // namespace

BENCHMARK(BM_DelaysOffscreen)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelaysOffscreenVsync)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DelaysDummy)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // With a display (a desktop, or Xvfb), the same run in a real X window.
    if (getenv("DISPLAY") != nullptr)
        benchmark::RegisterBenchmark("BM_DelaysX11", BM_DelaysX11)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
