// What the real window host costs the machine, in an X window (a desktop,
// or Xvfb, whose OpenGL is Mesa's software renderer): the CPU time of the
// whole process, every thread counted (the renderer's own threads too),
// from getrusage, and its resident memory from /proc. Run it on a 1920 x
// 1080 display, for example:
//   Xvfb :7 -screen 0 1920x1080x24 -nolisten tcp &  DISPLAY=:7 build/window_frames
// Reported:
//   BM_Frames960x720, BM_FramesFullscreen (whole:0 one pixel changes before
//   each frame, as in a flight; whole:1 all of the screen does)
//     cpu_ms_per_frame  CPU per frame shown
//     cpu_pct           % of one core while frames follow each other at 50 a second
//     width, height     the window's size in pixels
//   BM_ReallyBigNukeBlast  cpu_pct over the blast in real time, game_s its length
//   BM_TypingPrompt        cpu_pct over five seconds of a blinking caret
//   BM_ManyMatches/N       N whole all-computer matches in one window (delays
//     ten times shorter, the picture shown as usual): resident memory and the
//     heap in use at the title after the first match and after the last,
//     and the most resident memory seen (rss_peak_kb)
//   threads                the process's threads (with the window open)

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "core/draw.h"
#include "core/screen.h"
#include "core/tank_picture.h"
#include "host/sdl/sdl_host.h"
#include "key_mix.h"
#include "match/match.h"
#include "match_driver.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "weapons/weapon_table.h"
#include "weapons/weapons.h"

using namespace vorx;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kReallyBigNuke = weaponRow("Really Big Nuke");

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wallSeconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A field of /proc/self/status in kB (or a count, for Threads).
double procStatus(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1));
    return 0;
}

double heapInUseKb() {
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / 1024;
}

bool needDisplay(benchmark::State& state) {
    if (getenv("DISPLAY") != nullptr) return true;
    state.SkipWithError("needs an X display (DISPLAY), for example Xvfb");
    return false;
}

// Frames one after the other, each after the screen changed: delays of two
// units, longer than a refresh, so each delay shows one frame. The change is
// one pixel, as in a flight (state.range(0) == 0), or the whole screen.
void measureFrames(benchmark::State& state, SdlHost& host, Screen& screen) {
    const bool whole = state.range(0) != 0;
    int frames = 0;
    host.onFrameShown = [&](const SdlHost::FrameShown&) { ++frames; };
    for (int i = 0; i < 20; ++i) {
        setPixel(screen, i, 10, 15);
        host.waitDelay(2, screen);
    }
    double cpu = 0, wall = 0;
    int counted = 0;
    for (auto _ : state) {
        frames = 0;
        double cpu0 = cpuSeconds();
        auto t0 = Clock::now();
        for (int i = 0; i < 250; ++i) {
            if (whole) fillBox(screen, 0, 0, kScreenWidth - 1, kScreenHeight - 1, 1 + i % 15);
            else setPixel(screen, i % kScreenWidth, 20 + i / kScreenWidth, 1 + i % 15);
            host.waitDelay(2, screen);
        }
        cpu += cpuSeconds() - cpu0;
        wall += wallSeconds(t0);
        counted += frames;
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(host.window(), &w, &h);
    state.counters["cpu_ms_per_frame"] = cpu * 1000 / counted;
    state.counters["cpu_pct"] = cpu / wall * 100;
    state.counters["frames"] = counted;
    state.counters["width"] = w;
    state.counters["height"] = h;
    state.counters["threads"] = procStatus("Threads");
}

void BM_Frames960x720(benchmark::State& state) {
    if (!needDisplay(state)) return;
    SdlHost host;
    Screen screen;
    openScreen(screen);
    host.waitDelay(5, screen);
    SDL_SetWindowSize(host.window(), 960, 720);
    host.waitDelay(20, screen);
    measureFrames(state, host, screen);
}

void BM_FramesFullscreen(benchmark::State& state) {
    if (!needDisplay(state)) return;
    SdlHost host;
    Screen screen;
    openScreen(screen);
    host.waitDelay(5, screen);
    host.toggleFullscreen();
    host.waitDelay(30, screen);
    measureFrames(state, host, screen);
}

// A round's landscape with two tanks on it, drawn into the window.
struct WindowWorld {
    SdlHost host;
    Game game{host};

    WindowWorld() {
        GameState& s = game.state;
        setStartValues(s);
        loadWeaponTable(s);
        openScreen(game.screen);
        game.random.lockSeed(7);
        s.settings.tankCount = 2;
        s.aliveCount = 2;
        s.currentTank = 1;
        s.roundBorder = static_cast<std::int16_t>(BorderMode::Normal);
        generateLandscape(game, 10, 2);
        const int xs[] = {0, 40, 280};
        for (int t = 1; t <= 2; ++t) {
            Tank& tank = s.tanks[static_cast<std::size_t>(t)];
            tank.x = static_cast<std::int16_t>(xs[t]);
            tank.health = 100;
            tank.dead = 0;
            tank.y = 0;
            while (tank.y < 199 && readPixel(game.screen, tank.x, tank.y + 1) == 0) ++tank.y;
            drawTank(game, t, TankView::Drawn);
        }
        host.waitDelay(20, game.screen);
    }
};

void BM_ReallyBigNukeBlast(benchmark::State& state) {
    if (!needDisplay(state)) return;
    WindowWorld w;
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        w.game.state.selectedWeapon = kReallyBigNuke;
        double cpu0 = cpuSeconds();
        auto t0 = Clock::now();
        explode(w.game, 160, 150);
        cpu += cpuSeconds() - cpu0;
        wall += wallSeconds(t0);
    }
    state.counters["cpu_pct"] = cpu / wall * 100;
    state.counters["game_s"] = wall / static_cast<double>(state.iterations());
    state.counters["threads"] = procStatus("Threads");
}

void BM_TypingPrompt(benchmark::State& state) {
    if (!needDisplay(state)) return;
    SdlHost host;
    Screen screen;
    openScreen(screen);
    locate(screen, 5, 2);
    printText(screen, "Power: ", false);
    screen.caretOn = true;
    screen.caretRow = 5;
    screen.caretColumn = 9;
    host.waitDelay(20, screen);
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        std::thread typist([] {
            std::this_thread::sleep_for(std::chrono::seconds(5));
            SDL_Event e{};
            e.type = SDL_TEXTINPUT;
            e.text.text[0] = '7';
            SDL_PushEvent(&e);
        });
        double cpu0 = cpuSeconds();
        auto t0 = Clock::now();
        host.waitForKey(screen, kFirstPlayer);
        cpu += cpuSeconds() - cpu0;
        wall += wallSeconds(t0);
        typist.join();
        while (!host.takeKey().empty()) {
        }
    }
    state.counters["cpu_pct"] = cpu / wall * 100;
    state.counters["threads"] = procStatus("Threads");
}

// The window with keys from a plan instead of a keyboard: at every key wait
// the next match's options and "s" on the title, any key elsewhere (only the
// computers play), and "q" on the title after the last match. Delays are
// ten times shorter so that many matches fit into a run.
class PlannedWindow : public SdlHost {
public:
    explicit PlannedWindow(int matches) : matchesLeft_(matches) {}
    std::function<void()> onTitle;  // each time a match is over

    std::string takeKey() override {
        SdlHost::takeKey();  // keeps the window answering; real keys are ignored
        if (keys_.empty()) return "";
        std::string k = std::move(keys_.front());
        keys_.pop_front();
        return k;
    }
    void waitForKey(const Screen& screen, int) override {
        SdlHost::waitDelay(0.1, screen);  // the window shows the screen and answers
        if (!keys_.empty()) return;
        if (!tools::titleShowing(screen)) {
            keys_.push_back("x");
            return;
        }
        if (started_ && onTitle) onTitle();
        if (matchesLeft_-- <= 0) {
            keys_.push_back("q");
            return;
        }
        Settings o = startSettings();
        o.tankCount = 4;
        o.humanCount = 0;
        o.roundsToWin = 1;
        for (auto& k : tools::startKeys(o)) keys_.push_back(k);
        started_ = true;
    }
    void waitDelay(double units, const Screen& screen) override { SdlHost::waitDelay(units / 10, screen); }

private:
    int matchesLeft_;
    bool started_ = false;
    std::deque<std::string> keys_;
};

void BM_ManyMatches(benchmark::State& state) {
    if (!needDisplay(state)) return;
    const int matches = static_cast<int>(state.range(0));
    double rssFirst = 0, rssLast = 0, heapFirst = 0, heapLast = 0, threads = 0;
    for (auto _ : state) {
        PlannedWindow host(matches);
        Game game{host};
        int over = 0;
        host.onTitle = [&] {
            ++over;
            if (over == 1) {
                rssFirst = procStatus("VmRSS");
                heapFirst = heapInUseKb();
            }
            rssLast = procStatus("VmRSS");
            heapLast = heapInUseKb();
            threads = procStatus("Threads");
        };
        runProgram(game);
        state.counters["matches"] = over;
    }
    state.counters["rss_first_kb"] = rssFirst;
    state.counters["rss_last_kb"] = rssLast;
    state.counters["rss_peak_kb"] = procStatus("VmHWM");
    state.counters["heap_first_kb"] = heapFirst;
    state.counters["heap_last_kb"] = heapLast;
    state.counters["threads"] = threads;
}

}  // namespace

BENCHMARK(BM_Frames960x720)->ArgName("whole")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesFullscreen)->ArgName("whole")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReallyBigNukeBlast)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypingPrompt)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyMatches)->Arg(12)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
