/*
 * Turns a command line into a ScriptCommand, plays the run it describes and leaves the results in
 * files and an exit status. parseCommandLine walks the options, reads the files they name, then
 * checks the combinations that depend on the whole line. scriptMain calls it, tries the output
 * paths, opens the replay recorder, hooks up the callbacks and calls runScript, and writes the
 * outputs from the finished run. An InputError from any of these stages is caught in scriptMain
 * and becomes one line through complain. The parser's checks and the trial of the paths both go
 * through outputs.
 */
#include "host/script/script_cli.h"

#include <charconv>
#include <cmath>

#include "host/common/argument_walk.h"
#include "host/common/input_file.h"
#include "host/common/input_quote.h"
#include "host/common/key_notation.h"
#include "host/common/output_file.h"
#include "host/common/replay_file.h"
#include "host/common/replay_recorder.h"
#include "host/common/input_error.h"
#include "host/common/version.h"
#include "host/script/script_output.h"
#include "online/room_options.h"

namespace vorx {

namespace {

// Takes fixed notation only: 1.5 passes, but 1e2 is read as 1 and refused because ptr stops at the
// e. from_chars skips no blanks and takes no plus sign, so " 5" and "+5" are refused too.
double secondsValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // from_chars also reads "nan" and "inf". NaN is neither below 0 nor above 3600, so only
    // isfinite keeps it out.
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(v) || v < 0 || v > 3600)
        throw InputError("--linger needs a number of seconds from 0 to 3600, not " + quoteInput(text));
    return v;
}

// Unlike secondsValue this takes an exponent as well: 2.5e3 is 2500. The only upper limit is the
// range of a double: 1e999 sets ec and is refused.
double unitsValue(const std::string& text) {
    double v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v,
                                     std::chars_format::fixed | std::chars_format::scientific);
    if (text.empty() || ec != std::errc{} || ptr != text.data() + text.size() || !std::isfinite(v) || v < 0)
        throw InputError("--max-units needs a number of delay units, 0 or more, not " + quoteInput(text));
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
        // The 1 is the blank before the word: a line of 70 and a word of 5 make 76 and fit, a word
        // of 6 makes 77 and starts a new line. A word longer than kWidth stands uncut on its own
        // line, since an empty line takes any word.
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            out += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        // Steps over the blank. After the last word end is text.size(), so start passes it and the
        // loop ends.
        start = end + 1;
    }
    // The loop adds a line to out only when the next word does not fit, so the last one is still
    // in line here.
    return out + line + "\n";
}

// One line on the error stream, whatever the message holds.
void complain(std::ostream& err, const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    // Not flushed here: callers whose line must show while something is still going on flush the
    // stream themselves.
    err << "vorx-script: " << line << "\n";
}

}  // namespace

// The list of key names comes from keyNameList and is broken by wrapped; the raw strings around it
// are broken by hand. Defaults and limits in the text are typed in, such as the 2 seconds and the
// 3600 limit's option --linger, so a change in the parser has to be repeated here.
std::string scriptUsage() {
    return std::string(R"(Usage: vorx-script [--seed N] [--random FILE] [--keys TEXT | --keys-file FILE]
                   [--screen OUT.pgm] [--png OUT.png] [--state OUT.json] [--console OUT.txt]
                   [--max-units N] [--replay FILE] [--record FILE [--force]]
       vorx-script --new-room URL [--seed N] [--public] [--keys TEXT]
                   [--ca FILE] [--reconnect-for S] [outputs]
       vorx-script --join LINK [--seat N | --watch] [--keys TEXT] [--linger SECONDS]
                   [--ca FILE] [--reconnect-for S] [outputs]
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
                     game takes, saved as it is taken, to be watched with
                     vorx --replay FILE; not a file the run reads
  --force            with --record: replace FILE if it exists (it is
                     replaced only once the game takes a key)
  --new-room URL     make a room on the server at URL (http://HOST:PORT/, or
                     https:// for one that serves TLS) and play in seat 1;
                     prints the room's link, then the rejoin link with the
                     seat's token (keep it to yourself)
  --join LINK        join the room of LINK (http://HOST:PORT/?room=CODE, with
                     &seat=N&token=T to take a seat back); prints the link and,
                     in a seat, its rejoin link
  --seat N           join in seat N (1 to 4); default the next free one
  --watch            join as a spectator
  --public           list the new room on the server's front page
  --linger SECONDS   in a room, end after this long without a new key while
                     the line is up and the game waits for someone else
                     (default 2; 0: never)
  --ca FILE          with an https:// server: trust the PEM certificates of
                     FILE (a private authority, or the server's own) in place
                     of the system's authorities
  --reconnect-for S  when the server is lost (or cannot be reached at all),
                     try again for S seconds before giving up (default 60;
                     0: for ever)
  -h, --help         show this text
  --version          show the version

)") + wrapped("Key notation: each character is the key that types it. Named keys go in braces: " +
                                  keyNameList(true) + ".") +
           R"({{ is a { key. Characters beyond ASCII are read as UTF-8 and typed as their
code page 437 key. To start a game with the default names and fire the first
shot at 45 degrees with power 70:
    vorx-script --keys 's{Enter}{Enter}{Enter}{Enter}45{Enter}70{Enter}'

A replay, key or random values file is a regular file or a pipe of at most
8 MiB. Every output is checked before the run starts. The run ends when the
program ends, when it waits for a key and the script has none left, or when
the delay budget is used up. The outputs are written then. In a room the
keys are typed at this client's own waits, each taking effect when the
server sends it back; a refused key is one line on standard error. A lost
server is one line ("lost the server at URL: reconnecting"), and so is its
return ("back on the server at URL"); the run goes on where it was. An
https:// server whose certificate does not verify is never spoken to.

Exit status: 0 when the program ended or waited for a key, 3 when the budget
ran out, 2 for a bad argument, a file that cannot be read or written, a room
server that refused the client (a room it no longer has too) or one whose
certificate does not verify, 4 when the client gave up on a server it could
not reach for the --reconnect-for time (one line, "gave up: ..."). The
outputs are written in every case but 2 for an argument or a file.
)";
}

ScriptCommand parseCommandLine(const std::vector<std::string>& args, const WaitNotice& notice) {
    ScriptCommand cmd;
    // The first list holds the options that take a value, the second those that stand alone. A new
    // option needs a branch in the loop too: one that nothing there recognises ends in the last
    // else and sets recordPath.
    ArgumentWalk walk(args,
                                   {"--seed", "--random", "--keys", "--keys-file", "--screen", "--png", "--state",
                                    "--console", "--max-units", "--replay", "--record", "--new-room", "--join", "--seat",
                                    "--linger", "--ca", "--reconnect-for"},
                                   {"--force", "--watch", "--public"});
    // Room, line and linger are gathered apart and reach cmd.options only for an online run.
    // runScript tells the two kinds of run apart by whether options.room is set.
    RoomPlan room;
    online::LineOptions line;
    double linger = 2.0;
    // The files the run reads, which no output may name.
    std::vector<NamedFile> inputs;
    while (std::optional<OptionValue> o = walk.next()) {
        const std::string &a = o->option, &v = o->value;
        // The room and line readers are asked first and answer true for an option they have taken,
        // so the chain below sees only the rest.
        if (online::takeRoomOption(a, v, walk.given("--new-room") && walk.given("--join"), room)) continue;
        if (online::takeLineOption(a, v, line)) continue;
        if (a == "--linger") {
            linger = secondsValue(v);
        } else if (a == "--seed") {
            cmd.options.seed = seedArgument(v);
        } else if (a == "--random") {
            // Read during parsing, so a bad value is reported with its file and line before
            // anything is played.
            cmd.options.randomValues = parseRandomValues(readInputFile(v, "random values file", notice), shownPath(v));
            inputs.push_back({a, v});
        } else if (a == "--keys" || a == "--keys-file") {
            // Asked at both options, so the conflict is found at the latest when the second one
            // comes up, before its value replaces the first one's keys.
            if (walk.given("--keys") && walk.given("--keys-file"))
                throw InputError("--keys and --keys-file cannot both be given");
            if (a == "--keys") {
                cmd.options.keys = parseKeyNotation(v, false, "--keys");
            } else {
                // With line breaks ignored, a file holding s{Enter} and a final line break gives
                // two keys, not three.
                cmd.options.keys = parseKeyNotation(readInputFile(v, "key file", notice), true, shownPath(v));
                inputs.push_back({a, v});
            }
        } else if (a == "--replay") {
            // Sets the same two fields as --seed and --keys. The check after the loop refuses
            // those options beside it, so the order on the line cannot decide which value wins.
            Replay replay = readReplayFile(v, notice);
            cmd.options.seed = replay.seed;
            cmd.options.keys = std::move(replay.keys);
            inputs.push_back({a, v});
        } else if (a == "--force") {
            cmd.force = true;
        } else if (a == "--max-units") {
            cmd.options.maxUnits = unitsValue(v);
        } else {
            // An empty path means "not wanted" in ScriptCommand, so an empty name let through
            // would drop the output without a word. The chain below picks the member to set, and
            // its last arm is --record.
            if (v.empty()) throw InputError(a + " needs a file name");
            (a == "--screen" ? cmd.screenPath : a == "--png" ? cmd.pngPath : a == "--state" ? cmd.statePath
                                                   : a == "--console" ? cmd.consolePath : cmd.recordPath) = v;
        }
    }
    // Only noted here: scriptMain acts on both flags after the checks below have passed.
    cmd.help = walk.help();
    cmd.version = walk.version();
    const bool online = walk.given("--new-room") || walk.given("--join");
    // Without this check a room option would be accepted in an offline run and have no effect.
    for (const char* roomOnly : {"--seat", "--watch", "--public", "--linger"})
        if (walk.given(roomOnly) && !online)
            throw InputError(std::string(roomOnly) + " is for a room: with --new-room or --join");
    // A null plan stands for a run without a room.
    online::checkLineOptions(line, online ? &room : nullptr);
    if (online) {
        // --max-units is not refused: a room run hands it to its host as well.
        for (const char* other : {"--random", "--replay", "--record"})
            if (walk.given(other))
                throw InputError(std::string("an online room cannot be combined with ") + other +
                                  " (the room's own file is its replay)");
        if (room.create) {
            for (const char* other : {"--seat", "--watch"})
                if (walk.given(other)) throw InputError(std::string("--new-room takes seat 1: no ") + other);
            // Copied only when given; otherwise room.seed is left alone and the offline default
            // does not reach the plan.
            if (walk.given("--seed")) room.seed = cmd.options.seed;
        } else {
            if (walk.given("--public")) throw InputError("--public is for --new-room");
            if (walk.given("--seed")) throw InputError("--join plays the room's seed: no --seed");
            if (room.seat && room.watch) throw InputError("--seat and --watch cannot both be given");
        }
        ScriptRoom r;
        r.plan = room;
        r.lingerSeconds = linger;
        // Comes before line is copied into r, so that whatever is filled in there reaches the run.
        online::readAuthorities(line, notice);
        r.line = line;
        cmd.options.room = std::move(r);
    }
    // A replay is a whole run in itself: its seed and keys take no others.
    if (walk.given("--replay"))
        for (const char* other : {"--seed", "--random", "--keys", "--keys-file"})
            if (walk.given(other)) throw InputError(std::string("--replay cannot be combined with ") + other);
    if (cmd.force && cmd.recordPath.empty()) throw InputError("--force only applies to --record");
    // --record is passed over because checkRecordTarget below gets the same inputs, together with
    // the force flag.
    for (const auto& [option, path] : outputs(cmd))
        if (option != "--record") checkNotAnInput(option, path, inputs);
    // A key the replay file cannot hold is refused before the run, not after.
    if (!cmd.recordPath.empty()) {
        checkRecordTarget("--record", cmd.recordPath, cmd.force, inputs);
        if (!cmd.options.randomValues.empty())
            throw InputError("--record cannot be combined with --random: a replay holds only the seed and the keys");
        // replayKeyText is called only for what it throws; its result is dropped. The error is
        // thrown again with --record as its source, so the message names the option that makes the
        // key a problem.
        try {
            for (const std::string& k : cmd.options.keys) replayKeyText(k);
        } catch (const InputError& e) {
            throw InputError("--record", e.problem());
        }
    }
    return cmd;
}

// Leaves out the empty paths: with --png a.png and --state b.json the result is those two pairs,
// in that order. The replay is listed too, although it is written during the run, so that its path
// is tried with the others.
std::vector<NamedFile> outputs(const ScriptCommand& cmd) {
    std::vector<NamedFile> named;
    for (const auto& [option, path] : {NamedFile{"--screen", cmd.screenPath}, NamedFile{"--png", cmd.pngPath},
                                       NamedFile{"--state", cmd.statePath}, NamedFile{"--console", cmd.consolePath},
                                       NamedFile{"--record", cmd.recordPath}})
        if (!path.empty()) named.push_back({option, path});
    return named;
}

// What fails before the game starts returns 2 at once, without reaching the writes at the end.
// After the run a failure only changes the status, and the remaining outputs are still attempted.
int scriptMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const LineOpener& openLine) {
    ScriptCommand cmd;
    try {
        // Called when a pipe has to be waited for, so the line is flushed to show during the wait
        // and not after it.
        cmd = parseCommandLine(args, [&](const std::string& line) {
            complain(err, line);
            err.flush();
        });
    } catch (const InputError& e) {
        complain(err, e.what());
        return 2;
    }
    // Help wins when both flags are set. Both texts go to out, as they are the result asked for.
    if (cmd.help) {
        out << scriptUsage();
        return 0;
    }
    if (cmd.version) {
        out << "vorx-script " << kVersion << "\n" << kCopyrightNotice << "\n";
        return 0;
    }
    // Every output is tried before the run, and every one that cannot be
    // written is named: a long run is not played for nothing.
    std::vector<std::string> unwritable;
    for (const auto& [option, path] : outputs(cmd))
        if (std::optional<std::string> problem = outputProblem(path))
            unwritable.push_back(option + " " + shownPath(path) + ": " + *problem);
    std::unique_ptr<ReplayRecorder> recorder;
    // No recorder is opened for a run that is about to be refused. If opening it fails, that joins
    // the list like any other path.
    if (unwritable.empty() && !cmd.recordPath.empty()) {
        Replay start;
        start.seed = cmd.options.seed;
        start.created = utcTimestamp();
        start.program = "vorx-script " + std::string(kVersion);
        try {
            recorder = std::make_unique<ReplayRecorder>(cmd.recordPath, start);
        } catch (const InputError& e) {
            unwritable.push_back("--record " + std::string(e.what()));
        }
    }
    // Used before the run and after it, as it reads unwritable by reference. Entries A and B give
    // the line "cannot write A; B".
    auto cannotWrite = [&] {
        std::string line = "cannot write ";
        for (std::size_t i = 0; i < unwritable.size(); ++i) line += (i ? "; " : "") + unwritable[i];
        complain(err, line);
        return 2;
    };
    if (!unwritable.empty()) return cannotWrite();

    // Each key the game takes is in the replay before the game goes on.
    std::optional<std::string> recordingFailed;
    // The callback runs inside runScript and refers to recorder and recordingFailed, which live in
    // this function and so outlast the run.
    if (recorder)
        cmd.options.onKeyTaken = [&](const std::string& key) {
            // After a failure the keys keep arriving here and are passed over.
            if (!recorder) return;
            try {
                recorder->add(key);
            } catch (const InputError& e) {
                // The run goes on; the replay keeps what it had.
                recordingFailed = "--record " + std::string(e.what());
                // Recording stops at the first failure: going on after a lost key would leave a
                // gap, and the replay would play a different game.
                recorder.reset();
            }
        };
    if (cmd.options.room) {
        // Calling an empty std::function throws std::bad_function_call, so a missing opener is
        // reported before the run needs it.
        if (!openLine) {
            complain(err, "this runner cannot play online");
            return 2;
        }
        // A reference into cmd.options, so the callbacks set here are the ones runScript sees.
        ScriptRoom& room = *cmd.options.room;
        room.openLine = openLine;
        // rejoin is empty when the client has no seat or no token, as for a spectator. The flush
        // lets the link be passed on while the game is still waiting for others.
        room.onWelcome = [&out](const std::string& link, const std::string& rejoin) {
            out << link << "\n";
            if (!rejoin.empty()) out << rejoin << "\n";
            out.flush();
        };
        room.onLineNews = [&err](const std::string& line) {
            complain(err, line);
            err.flush();
        };
        // A refusal is only reported: it neither ends the run nor changes the exit status.
        room.onRefused = [&err](std::uint64_t at, int seat, const std::string& reason) {
            complain(err, "seat " + std::to_string(seat) + ": the key sent at key " + std::to_string(at) +
                              " was refused: " + reason);
        };
    }
    std::unique_ptr<ScriptRun> run;
    // Trouble with the room during play comes back in roomError, lineError or gaveUp, with a run
    // whose outputs can still be written. An InputError leaves no run to show.
    try {
        run = runScript(cmd.options);
    } catch (const InputError& e) {
        // The --ca file's certificates, read when the line is made.
        complain(err, e.what());
        return 2;
    }
    // Ends the recording before the other outputs are written; does nothing if a failure has
    // already dropped the recorder.
    recorder.reset();
    // 3 when the budget ran out, else 0. A run cut short by its room is marked WaitingForKey,
    // which gives 0 here, so the three checks below have to raise the status.
    int status = scriptExitStatus(run->ended);
    if (!run->roomError.empty()) {
        complain(err, "the room server refused: " + run->roomError);
        status = 2;
    }
    if (!run->lineError.empty()) {
        complain(err, run->lineError);
        status = 2;
    }
    if (!run->gaveUp.empty()) {
        complain(err, "gave up: " + run->gaveUp);
        status = 4;
    }
    // Every output asked for is attempted, even when an earlier one failed.
    if (recordingFailed) unwritable.push_back(*recordingFailed);
    // Skips an output that was not asked for and notes a failed write, so the next one still gets
    // its turn. The replay has no call below, since it was written key by key.
    auto attempt = [&](const std::string& option, const std::string& path, auto write) {
        if (path.empty()) return;
        try {
            write(path);
        } catch (const InputError& e) {
            unwritable.push_back(option + " " + e.what());
        }
    };
    // The image is built inside the lambda, so only when its path is set.
    attempt("--screen", cmd.screenPath, [&](const std::string& p) { writeFile(p, pgmImage(run->game.screen)); });
    attempt("--png", cmd.pngPath, [&](const std::string& p) { writePng(run->game.screen, p); });
    // dump(2) indents by two blanks and ends without a line break, which is added here.
    attempt("--state", cmd.statePath, [&](const std::string& p) { writeFile(p, stateJson(*run).dump(2) + "\n"); });
    attempt("--console", cmd.consolePath, [&](const std::string& p) { writeFile(p, run->host.console()); });
    // The list was empty when the run began, so its entries are failures since then. They outweigh
    // the run's own status: a spent budget with an unwritable PNG returns 2, not 3.
    if (!unwritable.empty()) return cannotWrite();
    return status;
}

}  // namespace vorx
