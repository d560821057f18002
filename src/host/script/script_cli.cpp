#include "host/script/script_cli.h"

#include <charconv>
#include <cmath>

#include "host/common/argument_walk.h"
#include "host/common/key_notation.h"
#include "host/common/replay_file.h"
#include "host/common/script_error.h"
#include "host/common/version.h"
#include "host/script/script_output.h"
#include "online/room_link.h"

namespace vorx {

namespace {

double secondsValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 3600)
        throw ScriptError("--linger needs a number of seconds from 0 to 3600, not \"" + text + "\"");
    return v;
}

double unitsValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                     std::chars_format::fixed | std::chars_format::scientific);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(v) || v < 0)
        throw ScriptError("--max-units needs a number of delay units, 0 or more, not \"" + text + "\"");
    return v;
}

// A paragraph of the help text, broken into lines of at most 76 characters
// at its blanks.
std::string wrapped(const std::string& text) {
    constexpr std::size_t kWidth = 76;
    std::string out, line;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out + line + "\n";
}

// One line on the error stream, whatever the message holds.
void complain(std::ostream& err, const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    err << "vorx-script: " << line << "\n";
}

}  // namespace

std::string scriptUsage() {
    return std::string(R"(Usage: vorx-script [--seed N] [--random FILE] [--keys TEXT | --keys-file FILE]
                   [--screen OUT.pgm] [--png OUT.png] [--state OUT.json] [--console OUT.txt]
                   [--max-units N] [--replay FILE] [--record FILE]
       vorx-script --new-room URL [--seed N] [--public] [--keys TEXT] [outputs]
       vorx-script --join LINK [--seat N | --watch] [--keys TEXT] [--linger SECONDS]
                   [outputs]
       vorx-script --help | --version

Runs the whole game from start-up without a window: the screen stays in
memory, the keys come from the script, and delays take no time but are
counted in delay units (hundredths of a second).

  --seed N           seed of the random source in place of the clock
                     (0 to 4294967295; default 1)
  --random FILE      values in [0, 1), one decimal per line, that the random
                     source returns first, in order, as single precision;
                     the seeded generator takes over when they run out
  --keys TEXT        the keys to press, in the key notation below
  --keys-file FILE   the keys from a file; its line breaks are ignored
  --screen OUT.pgm   write the screen's palette indices as a binary PGM
                     (P5, 320 x 200, maxval 255)
  --png OUT.png      write the screen in its colours as a 320 x 200 PNG
  --state OUT.json   write the game state as one JSON object: "ended"
                     ("program-end", "waiting-for-key" or "budget"),
                     "lastKey" (its character code, -1 when empty), the
                     game's fields by name, "settings", "tanks", "weapons",
                     "cursor", "colour", "delayUnits" and "randomDraws"
  --console OUT.txt  write what the program printed on its text console
  --max-units N      stop once more than N delay units have been waited
                     (default 10000000)
  --replay FILE      play a replay file: its seed and its keys (not with
                     --seed, --random, --keys or --keys-file)
  --record FILE      write the replay of the run: the seed and every key the
                     game took, to be watched with vorx --replay FILE
  --new-room URL     make a room on the server at URL (http://HOST:PORT/) and
                     play in seat 1; prints the room's link, then the rejoin
                     link with the seat's token (keep it to yourself)
  --join LINK        join the room of LINK (http://HOST:PORT/?room=CODE, with
                     &seat=N&token=T to take a seat back); prints the link and,
                     in a seat, its rejoin link
  --seat N           join in seat N (1 to 4); default the next free one
  --watch            join as a spectator
  --public           list the new room on the server's front page
  --linger SECONDS   in a room, end after this long without a new key while
                     the game waits for someone else (default 2; 0: never)
  -h, --help         show this text
  --version          show the version

)") + wrapped("Key notation: each character is the key that types it. Named keys go in braces: " +
                                  keyNameList(true) + ".") +
           R"({{ is a { key. Characters beyond ASCII are read as UTF-8 and typed as their
code page 437 key. To start a game with the default names and fire the first
shot at 45 degrees with power 70:
    vorx-script --keys 's{Enter}{Enter}{Enter}{Enter}45{Enter}70{Enter}'

The run ends when the program ends, when it waits for a key and the script
has none left, or when the delay budget is used up. In a room the keys are
typed at this client's own waits, each taking effect when the server sends
it back; a refused key is one line on standard error. The outputs are written
then. Exit status: 0 when the program ended or waited for a key, 3 when the
budget ran out, 2 for a bad argument or a file that cannot be read or written.
)";
}

ScriptCommand parseCommandLine(const std::vector<std::string>& args) {
    ScriptCommand cmd;
    ArgumentWalk<ScriptError> walk(args,
                                   {"--seed", "--random", "--keys", "--keys-file", "--screen", "--png", "--state",
                                    "--console", "--max-units", "--replay", "--record", "--new-room", "--join", "--seat",
                                    "--linger"},
                                   {"--watch", "--public"});
    RoomPlan room;
    double linger = 2.0;
    while (std::optional<OptionValue> o = walk.next()) {
        const std::string &a = o->option, &v = o->value;
        if (a == "--new-room" || a == "--join") {
            if (walk.given("--new-room") && walk.given("--join"))
                throw ScriptError("--new-room and --join cannot both be given");
            online::RoomLink link;
            try {
                link = online::parseRoomLink(v);
            } catch (const online::RoomLinkError& e) {
                throw ScriptError(a + ": " + e.what());
            }
            if (a == "--new-room") {
                if (!link.room.empty()) throw ScriptError("--new-room needs the server's address, not a room's link");
                room.create = true;
                room.server = v;
            } else {
                if (link.room.empty()) throw ScriptError("--join needs a room's link, http://HOST:PORT/?room=CODE");
                room.link = v;
            }
        } else if (a == "--seat") {
            if (v.size() != 1 || v[0] < '1' || v[0] > '4') throw ScriptError("--seat needs 1, 2, 3 or 4, not \"" + v + "\"");
            room.seat = v[0] - '0';
        } else if (a == "--watch") {
            room.watch = true;
        } else if (a == "--public") {
            room.listed = true;
        } else if (a == "--linger") {
            linger = secondsValue(v);
        } else if (a == "--seed") {
            cmd.options.seed = seedArgument<ScriptError>(v);
        } else if (a == "--random") {
            cmd.options.randomValues = parseRandomValues(readFile(v));
        } else if (a == "--keys" || a == "--keys-file") {
            if (walk.given("--keys") && walk.given("--keys-file"))
                throw ScriptError("--keys and --keys-file cannot both be given");
            cmd.options.keys = a == "--keys" ? parseKeyNotation(v) : parseKeyNotation(readFile(v), true);
        } else if (a == "--replay") {
            try {
                Replay replay = readReplayFile(v);
                cmd.options.seed = replay.seed;
                cmd.options.keys = std::move(replay.keys);
            } catch (const ReplayError& e) {
                throw ScriptError(e.what());
            }
        } else if (a == "--record") {
            if (v.empty()) throw ScriptError(a + " needs a file name");
            cmd.recordPath = v;
        } else if (a == "--max-units") {
            cmd.options.maxUnits = unitsValue(v);
        } else {
            if (v.empty()) throw ScriptError(a + " needs a file name");
            (a == "--screen" ? cmd.screenPath : a == "--png" ? cmd.pngPath : a == "--state" ? cmd.statePath
                                                                                             : cmd.consolePath) = v;
        }
    }
    cmd.help = walk.help();
    cmd.version = walk.version();
    const bool online = walk.given("--new-room") || walk.given("--join");
    for (const char* roomOnly : {"--seat", "--watch", "--public", "--linger"})
        if (walk.given(roomOnly) && !online) throw ScriptError(std::string(roomOnly) + " is for a room: with --new-room or --join");
    if (online) {
        for (const char* other : {"--random", "--replay", "--record"})
            if (walk.given(other))
                throw ScriptError(std::string("an online room cannot be combined with ") + other +
                                  " (the room's own file is its replay)");
        if (room.create) {
            for (const char* other : {"--seat", "--watch"})
                if (walk.given(other)) throw ScriptError(std::string("--new-room takes seat 1: no ") + other);
            if (walk.given("--seed")) room.seed = cmd.options.seed;
        } else {
            if (walk.given("--public")) throw ScriptError("--public is for --new-room");
            if (walk.given("--seed")) throw ScriptError("--join plays the room's seed: no --seed");
            if (room.seat && room.watch) throw ScriptError("--seat and --watch cannot both be given");
        }
        ScriptRoom r;
        r.plan = room;
        r.lingerSeconds = linger;
        cmd.options.room = std::move(r);
    }
    // A replay is a whole run in itself: its seed and keys take no others.
    if (walk.given("--replay"))
        for (const char* other : {"--seed", "--random", "--keys", "--keys-file"})
            if (walk.given(other)) throw ScriptError(std::string("--replay cannot be combined with ") + other);
    // A key the replay file cannot hold is refused before the run, not after.
    if (!cmd.recordPath.empty()) {
        if (!cmd.options.randomValues.empty())
            throw ScriptError("--record cannot be combined with --random: a replay holds only the seed and the keys");
        try {
            for (const std::string& k : cmd.options.keys) replayKeyText(k);
        } catch (const ReplayError& e) {
            throw ScriptError(std::string("--record: ") + e.what());
        }
    }
    return cmd;
}

int scriptMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LineOpener& openLine) {
    ScriptCommand cmd;
    try {
        cmd = parseCommandLine(args);
    } catch (const ScriptError& e) {
        complain(err, e.what());
        return 2;
    }
    if (cmd.help) {
        out << scriptUsage();
        return 0;
    }
    if (cmd.version) {
        out << "vorx-script " << kVersion << "\n" << kCopyrightNotice << "\n";
        return 0;
    }
    if (cmd.options.room) {
        if (!openLine) {
            complain(err, "this runner cannot play online");
            return 2;
        }
        ScriptRoom& room = *cmd.options.room;
        room.openLine = openLine;
        room.onWelcome = [&out](const std::string& link, const std::string& rejoin) {
            out << link << "\n";
            if (!rejoin.empty()) out << rejoin << "\n";
            out.flush();
        };
        room.onRefused = [&err](std::uint64_t at, int seat, const std::string& reason) {
            complain(err, "seat " + std::to_string(seat) + ": the key sent at key " + std::to_string(at) +
                              " was refused: " + reason);
        };
    }
    std::unique_ptr<ScriptRun> run = runScript(cmd.options);
    int status = scriptExitStatus(run->ended);
    if (!run->roomError.empty()) {
        complain(err, "the room server refused: " + run->roomError);
        status = 2;
    }
    // Every output asked for is attempted, even when an earlier one failed;
    // the first failure is the one reported.
    auto attempt = [&](const std::string& path, auto write) {
        if (path.empty()) return;
        try {
            write(path);
        } catch (const ScriptError& e) {
            if (status != 2) complain(err, e.what());
            status = 2;
        }
    };
    attempt(cmd.screenPath, [&](const std::string& p) { writeFile(p, pgmImage(run->game.screen)); });
    attempt(cmd.pngPath, [&](const std::string& p) { writePng(run->game.screen, p); });
    attempt(cmd.statePath, [&](const std::string& p) { writeFile(p, stateJson(*run).dump(2) + "\n"); });
    attempt(cmd.consolePath, [&](const std::string& p) { writeFile(p, run->host.console()); });
    attempt(cmd.recordPath, [&](const std::string& p) {
        Replay replay;
        replay.seed = cmd.options.seed;
        replay.created = utcTimestamp();
        replay.program = "vorx-script " + std::string(kVersion);
        // Only the keys the game took: the rest of a script never reached it.
        auto taken = static_cast<std::ptrdiff_t>(run->host.keysTaken());
        replay.keys.assign(cmd.options.keys.begin(), cmd.options.keys.begin() + taken);
        writeFile(p, replayText(replay));
    });
    return status;
}

}  // namespace vorx
