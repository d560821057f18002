// The physics on the headless host: one Really Big Nuke blast (300 rings),
// one settling of the Big Nuke's band (152 columns, the widest that
// settles), and one whole typical flight from launch to the last fall.
// Delays take no time here and are only counted, so the CPU time measured
// is the computing the game does between its delays. game_s_per_cpu_s is
// the simulated game time (delay units x 10 ms) per CPU second: how many
// times over the delays outweigh the work they pace.

#include <benchmark/benchmark.h>

#include <limits>

#include "core/draw.h"
#include "core/tank_picture.h"
#include "host/script/headless_host.h"
#include "match/match.h"
#include "shell/shell.h"
#include "weapons/weapons.h"

using namespace vorx;

namespace {

constexpr int kMissile = 2, kBigNuke = 12, kReallyBigNuke = 13;

// A round as setupRound leaves it, without waiting for the start key: a
// landscape of the default roughness, two tanks set onto the ground.
struct World {
    HeadlessHost host;
    Game game{host};

    World() {
        host.maxUnits = std::numeric_limits<double>::infinity();
        GameState& s = game.state;
        setStartValues(s);
        loadWeaponTable(s);
        openScreen(game.screen);
        game.random.lockSeed(7);
        s.settings.tankCount = 2;
        s.aliveCount = 2;
        s.currentTank = 1;
        s.roundBorder = static_cast<std::int16_t>(BorderMode::Normal);
        s.wind = 3;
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
    }

    // Put the world back as it was, keeping the host's count of units.
    void restore(const World& from) {
        game.state = from.game.state;
        game.screen = from.game.screen;
    }
};

void reportGameTime(benchmark::State& state, const HeadlessHost& host) {
    state.counters["game_s_per_cpu_s"] = benchmark::Counter(host.unitsWaited() / 100.0, benchmark::Counter::kIsRate);
    state.counters["delay_units"] = host.unitsWaited() / static_cast<double>(state.iterations());
}

void BM_ReallyBigNukeBlast(benchmark::State& state) {
    World start;
    World w;
    for (auto _ : state) {
        w.restore(start);
        w.game.state.selectedWeapon = kReallyBigNuke;
        explode(w.game, 160, 150);
        benchmark::DoNotOptimize(w.game.screen.pixels.data());
    }
    reportGameTime(state, w.host);
}
BENCHMARK(BM_ReallyBigNukeBlast)->Unit(benchmark::kMicrosecond);

void BM_SettleBigNukeBand(benchmark::State& state) {
    // A Big Nuke crater under an overhang: a slab of ground across the band
    // above the crater, so every column has material to move.
    World start;
    start.game.state.selectedWeapon = kBigNuke;
    explode(start.game, 160, 170);
    fillBox(start.game.screen, 80, 60, 240, 80, 12);
    World w;
    for (auto _ : state) {
        w.restore(start);
        settleTerrain(w.game, 160);
        benchmark::DoNotOptimize(w.game.screen.pixels.data());
    }
    // Settling has no delay of its own; in a shot it sits between two
    // rounds of falls, each at least one delay unit (10 ms) per tank.
}
BENCHMARK(BM_SettleBigNukeBand)->Unit(benchmark::kMicrosecond);

void BM_TypicalFlight(benchmark::State& state) {
    World start;
    start.game.state.selectedWeapon = kMissile;
    // Tank 1 at 40 hits tank 2 at 280 on the hill opposite, which then
    // falls into the crater.
    start.game.state.aimAngle = 55;
    start.game.state.aimPower = 65;
    World w;
    for (auto _ : state) {
        w.restore(start);
        fireWeapon(w.game);
        benchmark::DoNotOptimize(w.game.screen.pixels.data());
    }
    reportGameTime(state, w.host);
}
BENCHMARK(BM_TypicalFlight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
