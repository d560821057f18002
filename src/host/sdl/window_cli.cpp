#include "host/sdl/window_cli.h"

#include <charconv>
#include <cmath>
#include <set>

namespace vorx {

namespace {

std::uint32_t seedValue(const std::string& text) {
    std::uint32_t v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size())
        throw WindowUsageError("--seed needs a whole number from 0 to 4294967295, not \"" + text + "\"");
    return v;
}

double speedValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !(v >= kSlowestReplay) ||
        !(v <= kFastestReplay))
        throw WindowUsageError("--speed needs a number from 0.25 to 16, not \"" + text + "\"");
    return v;
}

}  // namespace

std::string windowUsage() {
    return R"(Usage: vorx [--seed N] [--record FILE] [--replay FILE [--speed X]]
       vorx --help | --version

Plays VORX, the turn-based artillery game for two to four tanks, in a
window. The keys are listed on the manual page, vorx(6).

  --seed N         start the random source from N (0 to 4294967295) rather
                   than from the clock, so the same keys play the same game
  --record FILE    keep a replay of this run in FILE: its seed and every key
                   the game takes, written as each key is taken
  --replay FILE    show a recorded run at its own pace; your keys are
                   ignored until its keys run out, then the game is yours
  --speed X        with --replay: X times as fast, from 0.25 to 16
  -h, --help       show this text
  --version        show the version

F12 saves the screen as a PNG in $XDG_PICTURES_DIR (else ~/Pictures, else
the current folder). Alt+Enter or F11 switches to the whole screen.
vorx-script --replay FILE plays a replay without a window.
)";
}

WindowCommand parseWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommand cmd;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            cmd.help = true;
            continue;
        }
        if (a == "--version") {
            cmd.version = true;
            continue;
        }
        static const std::set<std::string> withValue = {"--seed", "--record", "--replay", "--speed"};
        if (!withValue.count(a)) {
            if (a.rfind("-", 0) == 0) throw WindowUsageError("unknown option " + a + " (see --help)");
            throw WindowUsageError("unexpected argument \"" + a + "\" (see --help)");
        }
        if (i + 1 >= args.size()) throw WindowUsageError(a + " needs a value (see --help)");
        if (!seen.insert(a).second) throw WindowUsageError(a + " is given twice");
        const std::string& v = args[++i];
        if (a == "--seed") {
            cmd.seed = seedValue(v);
        } else if (a == "--speed") {
            cmd.speed = speedValue(v);
        } else {
            if (v.empty()) throw WindowUsageError(a + " needs a file name");
            (a == "--record" ? cmd.recordPath : cmd.replayPath) = v;
        }
    }
    if (seen.count("--replay") && seen.count("--seed"))
        throw WindowUsageError("--seed cannot be combined with --replay: the replay has its own seed");
    if (seen.count("--speed") && !seen.count("--replay")) throw WindowUsageError("--speed only applies to --replay");
    return cmd;
}

}  // namespace vorx
