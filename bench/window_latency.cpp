// Key-to-frame latency through the real window host, on SDL's offscreen and
// dummy drivers (and in an X window when there is a display): keys arrive
// from another thread at random gaps of 5..60 ms (some faster than frames),
// the game waits for each, draws its effect and waits again. Measured from
// the moment a key is put into SDL's queue to the first frame that holds its
// effect: to when making that frame began (the wait for a due frame, at most
// one frame interval) and to when it was on its way to the display (adding
// what drawing and presenting the frame cost). Reported:
//   start_max_ms, start_max_frames   key to the frame's start, worst case
//   shown_mean_ms, shown_max_ms      key to the frame shown
//   frame_ms                         the frame interval

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "core/screen.h"
#include "host/sdl/sdl_host.h"

using namespace vorx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kKeys = 100;

void keyToFrame(benchmark::State& state, const char* driver) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    double worstStart = 0, worstShown = 0, sumShown = 0, count = 0, interval = 0;
    for (auto _ : state) {
        SdlHost host;
        Screen screen;
        openScreen(screen);
        interval = std::chrono::duration<double, std::milli>(host.frameInterval()).count();
        host.waitDelay(5, screen);  // open the window first

        std::vector<Clock::time_point> pushed(kKeys);
        std::vector<std::uint64_t> effect(kKeys, ~std::uint64_t{0});
        std::vector<double> toStart(kKeys, -1), toShown(kKeys, -1);
        int firstUnseen = 0;
        host.onFrameShown = [&](const SdlHost::FrameShown& f) {
            for (; firstUnseen < kKeys && effect[static_cast<std::size_t>(firstUnseen)] <= f.version; ++firstUnseen) {
                auto k = static_cast<std::size_t>(firstUnseen);
                toStart[k] = std::chrono::duration<double, std::milli>(f.started - pushed[k]).count();
                toShown[k] = std::chrono::duration<double, std::milli>(f.shown - pushed[k]).count();
            }
        };
        std::thread typist([&] {
            std::mt19937 gaps(7);
            std::uniform_int_distribution<int> gap(5, 60);
            for (int k = 0; k < kKeys; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(gap(gaps)));
                SDL_Event e{};
                e.type = SDL_TEXTINPUT;
                std::strcpy(e.text.text, "a");
                pushed[static_cast<std::size_t>(k)] = Clock::now();
                SDL_PushEvent(&e);
            }
        });
        for (int k = 0; k < kKeys; ++k) {
            std::string key = host.takeKey();
            while (key.empty()) {
                host.waitForKey(screen, kFirstPlayer);
                key = host.takeKey();
            }
            // The key's effect: one more mark on the screen.
            setPixel(screen, k, 50, 14);
            effect[static_cast<std::size_t>(k)] = screen.version;
        }
        typist.join();
        host.waitDelay(5, screen);  // the last key's frame
        for (std::size_t k = 0; k < toShown.size(); ++k) {
            if (toShown[k] < 0) continue;
            worstStart = std::max(worstStart, toStart[k]);
            worstShown = std::max(worstShown, toShown[k]);
            sumShown += toShown[k];
            ++count;
        }
    }
    state.counters["start_max_ms"] = worstStart;
    state.counters["start_max_frames"] = worstStart / interval;
    state.counters["shown_mean_ms"] = sumShown / count;
    state.counters["shown_max_ms"] = worstShown;
    state.counters["frame_ms"] = interval;
    state.counters["keys_seen"] = count;
}

void BM_KeyToFrameOffscreen(benchmark::State& state) { keyToFrame(state, "offscreen"); }
void BM_KeyToFrameDummy(benchmark::State& state) { keyToFrame(state, "dummy"); }
void BM_KeyToFrameX11(benchmark::State& state) { keyToFrame(state, "x11"); }

}  // namespace

BENCHMARK(BM_KeyToFrameOffscreen)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToFrameDummy)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // With a display (a desktop, or Xvfb), the same in a real X window.
    if (getenv("DISPLAY") != nullptr)
        benchmark::RegisterBenchmark("BM_KeyToFrameX11", BM_KeyToFrameX11)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
