// The physics on the headless host: one Really Big Nuke blast (300 rings),
// settling after a typical Missile crater and after the worst case (the Big
// Nuke's band of 152 columns, the widest that settles, under an overhang),
// and one whole typical flight from launch to the last fall. Each world is
// put back as it was between runs outside the timed part.
// Delays take no time here and are only counted, so the CPU time measured
// is the computing the game does between its delays. game_s_per_cpu_s is
// the simulated game time (delay units x 10 ms) per CPU second: how many
// times over the delays outweigh the work they pace.

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>
#include <vector>

#include "core/draw.h"
#include "core/tank_picture.h"
#include "host/script/headless_host.h"
#include "match/match.h"
#include "shell/shell.h"
#include "weapons/weapon_table.h"
#include "weapons/weapons.h"

using namespace vorx;

namespace {

constexpr int kMissile = weaponRow("Missile"), kBigNuke = weaponRow("Big Nuke"),
              kReallyBigNuke = weaponRow("Really Big Nuke");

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
            while (tank.y < kScreenBottom && readPixel(game.screen, tank.x, tank.y + 1) == kSky) ++tank.y;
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
        state.PauseTiming();
        w.restore(start);
        w.game.state.selectedWeapon = kReallyBigNuke;
        state.ResumeTiming();
        explode(w.game, 160, 150);
        benchmark::DoNotOptimize(w.game.screen.pixels.data());
    }
    reportGameTime(state, w.host);
}
BENCHMARK(BM_ReallyBigNukeBlast)->Unit(benchmark::kMicrosecond);

// A settling takes about a microsecond, too little to stop the clock around
// each one: every timed run settles a batch of worlds made ready while the
// clock was stopped.
constexpr int kSettleBatch = 32;

void settleBatches(benchmark::State& state, const World& start, int x) {
    // How many columns of the band this settling changes (the same every run).
    World once;
    once.restore(start);
    settleTerrain(once.game, x);
    int moved = 0;
    for (int c = 0; c < kScreenWidth; ++c)
        for (int r = 0; r < kScreenHeight; ++r)
            if (once.game.screen.at(c, r) != start.game.screen.at(c, r)) {
                ++moved;
                break;
            }
    state.counters["columns_moved"] = moved;
    std::vector<std::unique_ptr<World>> batch;
    for (int i = 0; i < kSettleBatch; ++i) batch.push_back(std::make_unique<World>());
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& w : batch) w->restore(start);
        state.ResumeTiming();
        for (auto& w : batch) settleTerrain(w->game, x);
        benchmark::DoNotOptimize(batch.front()->game.screen.pixels.data());
    }
    state.counters["cpu_per_settle"] =
        benchmark::Counter(kSettleBatch, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_SettleMissileCrater(benchmark::State& state) {
    // The typical case: a Missile's crater where the shot met the ground,
    // open to the sky above; only the columns at its sides, where the
    // crater undercuts the slope, have ground to drop.
    World start;
    start.game.state.selectedWeapon = kMissile;
    int y = 0;
    while (y < 199 && readPixel(start.game.screen, 160, y + 1) == 0) ++y;
    explode(start.game, 160, y);
    settleBatches(state, start, 160);
}
BENCHMARK(BM_SettleMissileCrater)->Unit(benchmark::kMicrosecond);

void BM_SettleBigNukeBand(benchmark::State& state) {
    // The worst case: a Big Nuke crater under an overhang, a slab of ground
    // across the band above the crater, so every column has material to move.
    World start;
    start.game.state.selectedWeapon = kBigNuke;
    explode(start.game, 160, 170);
    fillBox(start.game.screen, 80, 60, 240, 80, 12);
    settleBatches(state, start, 160);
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
        state.PauseTiming();
        w.restore(start);
        state.ResumeTiming();
        fireWeapon(w.game);
        benchmark::DoNotOptimize(w.game.screen.pixels.data());
    }
    reportGameTime(state, w.host);
}
BENCHMARK(BM_TypicalFlight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
