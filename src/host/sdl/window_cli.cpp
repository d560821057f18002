#include "host/sdl/window_cli.h"

#include <charconv>

#include "host/common/argument_walk.h"
#include "host/common/input_quote.h"

namespace vorx {

namespace {

double speedValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !(v >= kSlowestReplay) ||
        !(v <= kFastestReplay))
        throw InputError("--speed needs a number from 0.25 to 16, not " + quoteInput(text));
    return v;
}

}  // namespace

std::string windowUsage() {
    return R"(Usage: vorx [--seed N] [--record FILE [--force]] [--replay FILE [--speed X]]
       vorx --help | --version

Plays VORX, the turn-based artillery game for two to four tanks, in a
window. The keys are listed on the manual page, vorx(6).

  --seed N         start the random source from N (0 to 4294967295) rather
                   than from the clock, so the same keys play the same game
  --record FILE    keep a replay of this run in FILE: its seed and every key
                   the game takes, written as each key is taken; an
                   existing FILE is kept unless --force is given
  --force          with --record: replace FILE once the game takes a key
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
    ArgumentWalk walk(args, {"--seed", "--record", "--replay", "--speed"}, {"--force"});
    while (std::optional<OptionValue> o = walk.next()) {
        const std::string &a = o->option, &v = o->value;
        if (a == "--seed") {
            cmd.seed = seedArgument(v);
        } else if (a == "--speed") {
            cmd.speed = speedValue(v);
        } else if (a == "--force") {
            cmd.force = true;
        } else {
            if (v.empty()) throw InputError(a + " needs a file name");
            (a == "--record" ? cmd.recordPath : cmd.replayPath) = v;
        }
    }
    cmd.help = walk.help();
    cmd.version = walk.version();
    if (walk.given("--replay") && walk.given("--seed"))
        throw InputError("--seed cannot be combined with --replay: the replay has its own seed");
    if (walk.given("--speed") && !walk.given("--replay")) throw InputError("--speed only applies to --replay");
    if (cmd.force && !walk.given("--record")) throw InputError("--force only applies to --record");
    return cmd;
}

}  // namespace vorx
