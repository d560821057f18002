// Plays many whole matches on the headless host from random seeds, with
// random options and, for the people, random keys that mix play and abuse.
// Facts that must always hold are checked at every key wait and after every
// turn. Every failure and every match that runs past its delay budget is
// printed with a vorx-script command line that replays it.
//
//   vorx-soak [--matches N] [--first-seed S] [--budget UNITS] [--out DIR]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/headless_host.h"
#include "invariants.h"
#include "key_mix.h"
#include "shell/shell.h"

using namespace vorx;

namespace {

struct Totals {
    std::uint64_t matches = 0, rounds = 0, turns = 0, shots = 0, keys = 0;
    std::uint64_t failures = 0, budgetStops = 0, escapes = 0;
    double units = 0;
};

// The title is showing when the hidden word sits in colour 16 on text row 20.
bool titleShowing(const Screen& s) {
    int set = 0;
    for (int y = 152; y < 160; ++y)
        for (int x = 0; x < 32; ++x) {
            int p = s.at(x, y);
            if (p != 0 && p != 16) return false;
            set += p == 16;
        }
    return set > 0;
}

struct MatchRun {
    std::vector<std::string> keys;
    std::vector<std::string> failures;
    std::string ended;
};

MatchRun playOne(std::uint32_t seed, double budget, Totals& totals) {
    MatchRun run;
    HeadlessHost host;
    Game g(host);
    g.random.lockSeed(seed);
    std::mt19937 choose(seed * 2654435761u + 1);
    tools::MatchOptions opt = tools::randomOptions(choose);
    double escapeRate = std::uniform_int_distribution<int>(0, 9)(choose) == 0 ? 0.002 : 0.0;
    tools::KeyMix mix(seed ^ 0x5eedu, escapeRate);

    std::vector<std::string> prefix = tools::optionKeys(opt);
    prefix.push_back("s");
    for (const auto& k : prefix) host.pushKey(k);
    run.keys = prefix;
    host.maxUnits = budget;
    bool started = false;
    host.keySource = [&]() -> std::optional<std::string> {
        if (started && titleShowing(g.screen)) return std::nullopt;  // the match is over
        started = true;
        std::string k = mix.next();
        run.keys.push_back(k);
        return k;
    };
    auto note = [&](const std::vector<std::string>& broken, const char* where) {
        for (const auto& b : broken) run.failures.push_back(std::string(where) + ": " + b);
    };
    host.onKeyWait = [&] {
        if (started) note(tools::checkAtKeyWait(g), "at a key wait");
    };
    g.afterTurn = [&] { note(tools::checkAfterTurn(g), "after a turn"); };
    try {
        runProgram(g);
        run.ended = "program-end";
    } catch (const HostStop& stop) {
        run.ended = stop.reason == StopReason::Budget ? "budget" : "waiting-for-key";
    }
    totals.rounds += g.tally.rounds;
    totals.turns += g.tally.turns;
    totals.shots += g.tally.shots;
    totals.keys += host.keysTaken();
    totals.units += host.unitsWaited();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t matches = 1000;
    std::uint32_t firstSeed = 1;
    double budget = 2000000;  // delay units: about 5.5 hours of game time
    std::string outDir = ".";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "vorx-soak: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--matches") matches = std::stoull(value());
        else if (a == "--first-seed") firstSeed = static_cast<std::uint32_t>(std::stoul(value()));
        else if (a == "--budget") budget = std::stod(value());
        else if (a == "--out") outDir = value();
        else {
            std::cerr << "usage: vorx-soak [--matches N] [--first-seed S] [--budget UNITS] [--out DIR]\n";
            return 2;
        }
    }
    Totals totals;
    std::clock_t cpu0 = std::clock();
    for (std::uint64_t m = 0; m < matches; ++m) {
        auto seed = static_cast<std::uint32_t>(firstSeed + m);
        MatchRun run = playOne(seed, budget, totals);
        ++totals.matches;
        bool budgetStop = run.ended == "budget";
        totals.budgetStops += budgetStop;
        if (run.failures.empty() && !budgetStop) continue;
        totals.failures += !run.failures.empty();
        std::string file = outDir + "/soak-" + std::to_string(seed) + ".keys";
        std::ofstream(file) << tools::keyNotation(run.keys);
        std::cout << (budgetStop ? "BUDGET" : "FAIL") << " seed " << seed << " (" << run.ended << ")\n";
        for (std::size_t i = 0; i < run.failures.size() && i < 5; ++i) std::cout << "  " << run.failures[i] << "\n";
        std::cout << "  replay: vorx-script --seed " << seed << " --keys-file " << file << " --max-units "
                  << static_cast<long long>(budget) << " --state state.json --png screen.png\n";
    }
    double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("matches %llu, rounds %llu, turns %llu, shots %llu, keys %llu, failures %llu, budget stops %llu, "
                "game time %.0f s, CPU %.1f s\n",
                static_cast<unsigned long long>(totals.matches), static_cast<unsigned long long>(totals.rounds),
                static_cast<unsigned long long>(totals.turns), static_cast<unsigned long long>(totals.shots),
                static_cast<unsigned long long>(totals.keys), static_cast<unsigned long long>(totals.failures),
                static_cast<unsigned long long>(totals.budgetStops), totals.units / 100.0, cpu);
    return totals.failures == 0 ? 0 : 1;
}
