// The same game, to the pixel: a fixed set of whole runs of the program
// (seed and keys), each with a digest of its final screen (all 64,000
// palette indices) and of its final state (the runner's JSON), kept in a
// cases file. `record` plays new cases with the soak's planned matches and
// writes them; `check` plays every case of a file through the script runner
// again and reports each run whose screen or state differs. Any refactor or
// speed-up of game code must leave `check` silent. The page's build plays
// the same file under node (equivalence_node.js) against the same digests.
//
//   vorx-equivalence record FILE [--runs N] [--first-seed S]
//   vorx-equivalence check FILE [--jobs J]
//   vorx-equivalence launch-speeds [--angles]
//
// The file is gzip-compressed (the keys of a thousand runs are several
// megabytes of text); equivalence_cases.h has its lines. `launch-speeds`
// prints the digest of every launch speed the flight can store
// (launch_speeds.h), which the page's build must print alike; with
// --angles, each angle's cosine, sine and sums first, to find where two
// builds part.

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/common/key_notation.h"
#include "host/common/input_error.h"
#include "server/tls/secrets.h"
#include "equivalence_cases.h"
#include "key_mix.h"
#include "launch_speeds.h"
#include "match_driver.h"

using namespace vorx;

namespace {

using Case = tools::EquivalenceCase;

struct Digests {
    std::string screen, state;
};

Digests play(const Case& c) {
    auto run = tools::playCase(c);
    return {server::sha256Hex(tools::screenBytes(*run)), server::sha256Hex(tools::stateText(*run))};
}

// Run i's options are steered so that every border mode, hills 0, 55 and
// 100, two to four tanks, and people as well as computers all come up often.
tools::MatchPlan steeredPlan(std::uint32_t seed, std::uint64_t i) {
    tools::MatchPlan plan = tools::planMatch(seed);
    static const int hills[] = {0, 55, 100};
    for (std::size_t m = 0; m < plan.matches.size(); ++m) {
        auto& o = plan.matches[m];
        std::uint64_t k = i + m;
        o.borderSetting = static_cast<std::int16_t>(k % 3);
        o.hillsPercent = static_cast<std::int16_t>(hills[(k / 3) % 3]);
        o.tankCount = static_cast<std::int16_t>(2 + (k / 9) % 3);
        o.humanCount = std::min(o.humanCount, o.tankCount);
    }
    return plan;
}

int record(const std::string& file, std::uint64_t runs, std::uint32_t firstSeed) {
    std::ostringstream out;
    for (std::uint64_t i = 0; i < runs; ++i) {
        Case c;
        c.seed = firstSeed + static_cast<std::uint32_t>(i);
        tools::MatchOutcome m;
        tools::playPlannedMatch(steeredPlan(c.seed, i), c.budget, m);
        std::vector<std::string> keys(m.keys.begin(),
                                      m.keys.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(m.keysTaken, m.keys.size())));
        c.keys = writeKeyNotation(keys);
        Digests d = play(c);
        c.screen = d.screen;
        c.state = d.state;
        out << tools::equivalenceCaseLine(c) << '\n';
    }
    const std::string text = out.str();
    gzFile gz = gzopen(file.c_str(), "wb9");
    bool written = gz && gzwrite(gz, text.data(), static_cast<unsigned>(text.size())) == static_cast<int>(text.size());
    if (gz && gzclose(gz) != Z_OK) written = false;
    if (!written) {
        std::cerr << "vorx-equivalence: cannot write " << file << "\n";
        return 2;
    }
    std::cout << "recorded " << runs << " runs in " << file << "\n";
    return 0;
}

int check(const std::string& file, unsigned jobs) {
    gzFile gz = gzopen(file.c_str(), "rb");
    if (!gz) {
        std::cerr << "vorx-equivalence: cannot read " << file << "\n";
        return 2;
    }
    std::string text;
    char buf[65536];
    for (int n; (n = gzread(gz, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    const bool readAll = gzeof(gz);
    gzclose(gz);
    if (!readAll) {
        std::cerr << "vorx-equivalence: cannot read " << file << "\n";
        return 2;
    }
    std::vector<Case> cases;
    try {
        cases = tools::readEquivalenceCases(text, file);
    } catch (const InputError& e) {
        std::cerr << "vorx-equivalence: " << e.what() << "\n";
        return 2;
    }
    std::atomic<std::size_t> next{0}, differ{0};
    std::vector<std::string> reports(cases.size());
    auto worker = [&] {
        for (std::size_t i; (i = next++) < cases.size();) {
            try {
                Digests d = play(cases[i]);
                std::string r;
                if (d.screen != cases[i].screen) r += " screen";
                if (d.state != cases[i].state) r += " state";
                if (!r.empty()) reports[i] = "seed " + std::to_string(cases[i].seed) + ": differs in" + r;
            } catch (const std::exception& e) {
                reports[i] = "seed " + std::to_string(cases[i].seed) + ": " + e.what();
            }
            if (!reports[i].empty()) ++differ;
        }
    };
    std::vector<std::thread> pool;
    for (unsigned j = 0; j < std::max(1u, jobs); ++j) pool.emplace_back(worker);
    for (auto& t : pool) t.join();
    for (const auto& r : reports)
        if (!r.empty()) std::cout << r << "\n";
    std::cout << cases.size() - differ << " of " << cases.size() << " runs identical\n";
    return differ ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    auto usage = [] {
        std::cerr << "usage: vorx-equivalence record FILE [--runs N] [--first-seed S] | check FILE [--jobs J]"
                     " | launch-speeds [--angles]\n";
        return 2;
    };
    if (!a.empty() && a[0] == "launch-speeds") {
        if (a.size() > 2 || (a.size() == 2 && a[1] != "--angles")) return usage();
        std::cout << tools::launchSpeedReport(a.size() == 2);
        return 0;
    }
    if (a.size() < 2) return usage();
    std::uint64_t runs = 1000;
    std::uint32_t firstSeed = 1;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    try {
        for (std::size_t i = 2; i < a.size(); i += 2) {
            if (i + 1 >= a.size()) return usage();
            if (a[i] == "--runs") runs = std::stoull(a[i + 1]);
            else if (a[i] == "--first-seed") firstSeed = static_cast<std::uint32_t>(std::stoul(a[i + 1]));
            else if (a[i] == "--jobs") jobs = static_cast<unsigned>(std::stoul(a[i + 1]));
            else return usage();
        }
    } catch (const std::exception&) {
        return usage();
    }
    if (a[0] == "record") return record(a[1], runs, firstSeed);
    if (a[0] == "check") return check(a[1], jobs);
    return usage();
}
