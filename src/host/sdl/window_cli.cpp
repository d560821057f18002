/*
 * Turns the program's arguments into a WindowCommand, or throws InputError with a message for the
 * user. One loop takes the options as the walk hands them out, offering each first to the shared
 * room and line parsers and then to the cases here. Rules about which options go together wait
 * until the loop has ended, so they hold whatever order the arguments came in. The result carries
 * a room only when --new-room or --join was given.
 */
#include "host/sdl/window_cli.h"

#include <charconv>

#include "host/common/argument_walk.h"
#include "host/common/input_quote.h"
#include "online/room_options.h"

namespace vorx {

namespace {

// The whole text has to be one plain decimal number: from_chars stops at the first character it
// cannot use, so "2x" leaves ptr short of the end, and the fixed format leaves the exponent of
// "1e1" unread in the same way. The range is tested as !(v >= low) rather than v < low because
// from_chars also accepts "nan", for which both comparisons are false; written this way it is
// refused. The two limits themselves are allowed.
double speedValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !(v >= kSlowestReplay) ||
        !(v <= kFastestReplay))
        throw InputError("--speed needs a number from 0.25 to 16, not " + quoteInput(text));
    return v;
}

}  // namespace

// The numbers in this text are typed out by hand, so a change to kSlowestReplay or kFastestReplay
// has to be made here and in the message of speedValue too.
std::string windowUsage() {
    return R"(Usage: vorx [--seed N] [--record FILE [--force]] [--replay FILE [--speed X]]
       vorx --new-room URL [--seed N] [--public]
            [--ca FILE] [--reconnect-for S]
       vorx --join LINK [--seat N | --watch] [--ca FILE] [--reconnect-for S]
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
  --new-room URL   make a room on the room server at URL (http://HOST:PORT/,
                   or https:// for one that serves TLS) and play in seat 1;
                   prints the room's link for the others, then your own
                   link back to the seat (keep it)
  --join LINK      play in the room of LINK (http://HOST:PORT/?room=CODE),
                   in the next free seat
  --seat N         with --join: in seat N (1 to 4)
  --watch          with --join: only watch
  --public         with --new-room: list the room on the server's front page
  --ca FILE        with an https:// server: trust the PEM certificates of
                   FILE (a private authority) in place of the system's
  --reconnect-for S
                   try a lost server again for S seconds, then give up
                   (default 60; 0: for ever)
  -h, --help       show this text
  --version        show the version

F12 saves the screen as a PNG in $XDG_PICTURES_DIR (else ~/Pictures, else
the current folder). Alt+Enter or F11 switches to the whole screen.
vorx-script --replay FILE plays a replay without a window. In a room the
title shows the line to the server: connecting, connected or reconnecting.
Exit status: 0 when the game ends or the window is closed, 2 for a bad
argument or file, a room server that refused the window or one whose
certificate does not verify, 4 when the window gave up on a lost server,
1 for any other failure; each but 0 with one line on standard error.
)";
}

WindowCommand parseWindowCommandLine(const std::vector<std::string>& args) {
    WindowCommand cmd;
    // Options that take a value stand in the first list, plain switches in the second; a new
    // option needs its entry here as well as its handling in the loop.
    ArgumentWalk walk(args, {"--seed", "--record", "--replay", "--speed", "--new-room", "--join", "--seat", "--ca",
                             "--reconnect-for"},
                                        {"--force", "--watch", "--public"});
    RoomPlan room;
    while (std::optional<OptionValue> o = walk.next()) {
        const std::string &a = o->option, &v = o->value;
        if (online::takeRoomOption(a, v, walk.given("--new-room") && walk.given("--join"), room)) continue;
        if (online::takeLineOption(a, v, cmd.line)) continue;
        if (a == "--seed") {
            cmd.seed = seedArgument(v);
        } else if (a == "--speed") {
            cmd.speed = speedValue(v);
        } else if (a == "--force") {
            cmd.force = true;
        } else {
            // Only --record and --replay are expected to get this far. Whatever is not --record is
            // stored as the replay path, so a new option needs its own branch above.
            if (v.empty()) throw InputError(a + " needs a file name");
            (a == "--record" ? cmd.recordPath : cmd.replayPath) = v;
        }
    }
    cmd.help = walk.help();
    cmd.version = walk.version();
    if (walk.given("--replay") && walk.given("--seed"))
        throw InputError("--seed cannot be combined with --replay: the replay has its own seed");
    // Asks the walk rather than cmd.speed, whose default of 1.0 looks the same as an explicit
    // --speed 1.
    if (walk.given("--speed") && !walk.given("--replay")) throw InputError("--speed only applies to --replay");
    if (cmd.force && !walk.given("--record")) throw InputError("--force only applies to --record");
    const bool online = walk.given("--new-room") || walk.given("--join");
    if (!walk.given("--join") && (walk.given("--seat") || walk.given("--watch")))
        throw InputError("--seat and --watch only apply to --join");
    if (!walk.given("--new-room") && walk.given("--public")) throw InputError("--public only applies to --new-room");
    // The local room exists in either case, so a null pointer is what marks a game without a
    // server.
    online::checkLineOptions(cmd.line, online ? &room : nullptr);
    if (online) {
        for (const char* other : {"--record", "--replay"})
            if (walk.given(other))
                throw InputError(std::string("an online room cannot be combined with ") + other +
                                       " (the room's own file is its replay)");
        if (walk.given("--join") && walk.given("--seed"))
            throw InputError("--join plays the room's seed: no --seed");
        if (room.seat && room.watch) throw InputError("--seat and --watch cannot both be given");
        // A seed together with --join was refused above, so this one can only belong to
        // --new-room.
        if (cmd.seed) room.seed = *cmd.seed;
        cmd.room = room;
    }
    return cmd;
}

}  // namespace vorx
