// Plays many whole matches on the headless host: one run of the program per
// seed, with one match or a few in a row, each with random options and, for
// the people, random keys that mix play and abuse. Facts that must always
// hold are checked at every key wait, after every turn and when a match is
// left. Every failure and every run that goes past its delay budget (a
// possible endless match) is printed with its seed
// and a vorx-script command line that replays it, and that replay is run
// once more through the script runner to make sure it shows the same thing.
// A crash (under the sanitizers: the first report), or a match stuck for
// minutes without waiting, prints the replay of the match it happened in
// before the process ends.
//
//   vorx-soak [--runs N] [--first-seed S] [--budget UNITS] [--seconds T]
//             [--out DIR] [--script PATH]

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "host/common/key_notation.h"
#include "key_mix.h"
#include "match_driver.h"

using namespace vorx;

extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

struct Totals {
    std::uint64_t runs = 0, matches = 0, rounds = 0, turns = 0, shots = 0, keys = 0;
    std::uint64_t failures = 0, budgetStops = 0, abandoned = 0, replayMismatches = 0;
    double units = 0;
};

struct Config {
    std::uint64_t runs = 1000;
    std::uint32_t firstSeed = 1;
    double budget = 2000000;  // delay units: about 5.5 hours of game time
    double seconds = 0;       // 0: no time limit
    std::string outDir = ".";
    std::string script;  // vorx-script to name in replay lines
};

std::string keysFile(const Config& c, std::uint32_t seed) { return c.outDir + "/soak-" + std::to_string(seed) + ".keys"; }

std::string replayLine(const Config& c, std::uint32_t seed, const std::string& file, double maxUnits) {
    return c.script + " --seed " + std::to_string(seed) + " --keys-file " + file + " --max-units " +
           std::to_string(static_cast<long long>(maxUnits)) + " --state state.json --png screen.png";
}

// Writes the keys and returns the replay command line.
std::string writeReplay(const Config& c, std::uint32_t seed, const std::vector<std::string>& keys, double maxUnits) {
    std::string file = keysFile(c, seed);
    std::ofstream out(file);
    out << writeKeyNotation(keys) << "\n";
    if (!out.flush()) std::fprintf(stderr, "vorx-soak: cannot write %s\n", file.c_str());
    return replayLine(c, seed, file, maxUnits);
}

// The replay of the run going on, kept ready for a crash or a stuck match:
// the keys handed to the game so far, already in the runner's notation, in
// room reserved before the soak starts, and the lines around them written
// out at the start of the run. The handlers that use it only open, write
// and close files, which is all a signal handler may safely do.
class CrashReplay {
public:
    static constexpr std::size_t kRoom = 16u << 20;  // bytes of notation; a longer run says so

    CrashReplay() : keys_(kRoom) {}

    // Normal context: at the start of each run.
    void begin(const Config& c, std::uint32_t seed) {
        length_ = 0;
        keyCount_ = 0;
        overflow_ = false;
        path_ = keysFile(c, seed);
        header_ = " seed " + std::to_string(seed) + " after ";
        footer_ = " keys\n  replay: " + replayLine(c, seed, path_, c.budget) + "\n";
        armed_ = true;
    }
    // Normal context: every key as the game is handed it.
    void add(const std::string& key) {
        const std::string text = writeKeyNotation({key});
        const std::size_t at = length_.load(std::memory_order_relaxed);
        if (at + text.size() + 1 > keys_.size()) {
            overflow_ = true;
            return;
        }
        std::copy(text.begin(), text.end(), keys_.begin() + static_cast<std::ptrdiff_t>(at));
        keyCount_.store(keyCount_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
        length_.store(at + text.size(), std::memory_order_release);
    }
    void end() { armed_ = false; }

    // Any context, a signal handler's included: open, write and close only.
    void write(const char* what) const noexcept {
        if (!armed_) return;
        const std::size_t length = length_.load(std::memory_order_acquire);
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            writeAll(fd, keys_.data(), length);
            writeAll(fd, "\n", 1);
            ::close(fd);
        }
        char count[24];
        writeText(2, what);
        writeAll(2, header_.data(), header_.size());
        writeText(2, decimal(keyCount_.load(std::memory_order_acquire), count));
        writeAll(2, footer_.data(), footer_.size());
        if (fd < 0) writeText(2, "  (the keys file could not be written)\n");
        if (overflow_) writeText(2, "  (the run's keys did not all fit: the file holds the first ones)\n");
    }

private:
    static void writeAll(int fd, const char* data, std::size_t size) noexcept {
        while (size > 0) {
            ssize_t n = ::write(fd, data, size);
            if (n <= 0) return;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    static void writeText(int fd, const char* text) noexcept { writeAll(fd, text, std::strlen(text)); }
    // The digits of n, written backwards from the end of buf.
    static const char* decimal(std::uint64_t n, char (&buf)[24]) noexcept {
        char* p = buf + sizeof buf - 1;
        *p = '\0';
        do {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        return p;
    }

    std::vector<char> keys_;
    std::atomic<std::size_t> length_{0};
    std::atomic<std::uint64_t> keyCount_{0};
    volatile bool overflow_ = false;
    volatile bool armed_ = false;
    std::string path_, header_, footer_;
};

CrashReplay gCrashReplay;

void reportCrash() { gCrashReplay.write("CRASH"); }

// A match that neither waits nor ends: the delay budget cannot see a loop
// without delays, so a watchdog ends the process with the replay.
constexpr unsigned kStuckSeconds = 300;
void onStuck(int) {
    gCrashReplay.write("STUCK");
    std::_Exit(1);
}

void onSignal(int sig) {
    reportCrash();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string siblingScript(const char* argv0) {
    std::string self = argv0;
    std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1)) + "vorx-script";
}

// A failure or a budget stop: written out, printed, and replayed once more.
void report(const Config& c, const tools::MatchPlan& plan, const tools::MatchOutcome& m, Totals& totals) {
    const std::uint32_t seed = plan.seed;
    const bool budgetStop = m.ended == RunEnd::Budget;
    std::vector<std::string> keys = m.keys;
    double maxUnits = c.budget;
    if (!m.failures.empty()) {
        // Up to the first failure: a replay that stops where it showed.
        const tools::Failure& f = m.failures.front();
        keys.resize(std::min<std::size_t>(keys.size(), f.keysTaken));
        if (!f.atKeyWait) maxUnits = f.units;
        std::cout << "FAIL seed " << seed << " after " << f.keysTaken << " keys, " << static_cast<long long>(f.units)
                  << " delay units\n";
        for (std::size_t i = 0; i < m.failures.size() && i < 5; ++i) std::cout << "  " << m.failures[i].what << "\n";
    } else {
        std::cout << "BUDGET seed " << seed << ": still playing after " << static_cast<long long>(c.budget)
                  << " delay units (match " << m.matches << ", " << m.tally.rounds << " rounds, " << m.tally.turns << " turns, " << m.keys.size()
                  << " keys): a possible endless match\n";
    }
    const bool stopsAtDelay = !m.failures.empty() && !m.failures.front().atKeyWait;
    std::cout << (stopsAtDelay ? "  replay (it stops at the first delay after that point): " : "  replay: ")
              << writeReplay(c, seed, keys, maxUnits) << "\n";
    tools::Replay r = tools::replayRun(seed, keys, maxUnits, &m.starts);
    bool same = budgetStop && m.failures.empty() ? r.ended == RunEnd::Budget
                                                 : !r.failures.empty() && r.failures.front().what == m.failures.front().what;
    if (same) {
        std::cout << "  the replay through the script runner shows the same\n";
    } else {
        ++totals.replayMismatches;
        std::cout << "  REPLAY DIFFERS: it ended " << runEndName(r.ended) << " with "
                  << (r.failures.empty() ? std::string("no failure") : r.failures.front().what) << "\n";
    }
    std::cout.flush();
}

}  // namespace

int main(int argc, char** argv) {
    Config c;
    c.script = siblingScript(argv[0]);
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "vorx-soak: " << a << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (a == "--runs") c.runs = std::stoull(value());
            else if (a == "--first-seed") c.firstSeed = static_cast<std::uint32_t>(std::stoul(value()));
            else if (a == "--budget") c.budget = std::stod(value());
            else if (a == "--seconds") c.seconds = std::stod(value());
            else if (a == "--out") c.outDir = value();
            else if (a == "--script") c.script = value();
            else throw std::invalid_argument(a);
        } catch (const std::exception&) {
            std::cerr << "usage: vorx-soak [--runs N] [--first-seed S] [--budget UNITS] [--seconds T] [--out DIR] "
                         "[--script PATH]\n";
            return 2;
        }
    }
    std::error_code made;
    std::filesystem::create_directories(c.outDir, made);
    if (__sanitizer_set_death_callback) {
        __sanitizer_set_death_callback(reportCrash);
    } else {
        for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS}) std::signal(sig, onSignal);
    }

    std::signal(SIGALRM, onStuck);

    Totals totals;
    const std::clock_t cpu0 = std::clock();
    const auto wall0 = std::chrono::steady_clock::now();
    tools::MatchOutcome m;
    for (std::uint64_t i = 0; i < c.runs; ++i) {
        if (c.seconds > 0 &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count() >= c.seconds)
            break;
        auto seed = static_cast<std::uint32_t>(c.firstSeed + i);
        gCrashReplay.begin(c, seed);
        alarm(kStuckSeconds);
        const tools::MatchPlan plan = tools::planMatch(seed);
        tools::playPlannedMatch(plan, c.budget, m, [](const std::string& key) { gCrashReplay.add(key); });
        alarm(0);
        gCrashReplay.end();
        ++totals.runs;
        totals.matches += static_cast<std::uint64_t>(m.matches);
        totals.rounds += m.tally.rounds;
        totals.turns += m.tally.turns;
        totals.shots += m.tally.shots;
        totals.keys += m.keysTaken;
        totals.units += m.units;
        totals.abandoned += m.abandoned;
        const bool budgetStop = m.ended == RunEnd::Budget;
        totals.budgetStops += budgetStop;
        totals.failures += !m.failures.empty();
        if (!m.failures.empty() || budgetStop) report(c, plan, m, totals);
        if (totals.runs % 500 == 0)
            std::cerr << "vorx-soak: " << totals.runs << " runs, " << totals.failures << " failures\n";
    }
    double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("soak: seeds %u..%u runs %llu matches %llu abandoned %llu rounds %llu turns %llu shots %llu keys %llu "
                "failures %llu budget-stops %llu replay-mismatches %llu game-seconds %.0f cpu-seconds %.1f\n",
                c.firstSeed, static_cast<unsigned>(c.firstSeed + totals.runs - 1),
                static_cast<unsigned long long>(totals.runs), static_cast<unsigned long long>(totals.matches), static_cast<unsigned long long>(totals.abandoned),
                static_cast<unsigned long long>(totals.rounds), static_cast<unsigned long long>(totals.turns),
                static_cast<unsigned long long>(totals.shots), static_cast<unsigned long long>(totals.keys),
                static_cast<unsigned long long>(totals.failures), static_cast<unsigned long long>(totals.budgetStops),
                static_cast<unsigned long long>(totals.replayMismatches), totals.units / 100.0, cpu);
    return totals.failures == 0 && totals.replayMismatches == 0 ? 0 : 1;
}
