// The script runner as other tools use it: a separate program, its files
// and its exit statuses.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/palette.h"
#include "host/common/key_notation.h"
#include "host/script/script_cli.h"
#include "host/script/script_runner.h"
#include "script_files.h"
#include "support/key_list_print.h"

extern char** environ;

namespace vorx {
namespace {

using nlohmann::json;

struct Outcome {
    int status = -1;
    std::string out, err;
};

class ScriptCli : public ::testing::Test {
protected:
    test::ScratchDir dir;

    // Runs the built runner with these arguments, without a shell in between,
    // so braces and quotes reach it as written.
    Outcome run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {VORX_SCRIPT_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string outPath = dir.file("stdout.txt"), errPath = dir.file("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        Outcome o;
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return o;
        }
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        o.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        o.out = test::readWholeFile(outPath);
        o.err = test::readWholeFile(errPath);
        return o;
    }

    json state(const std::string& path) { return json::parse(test::readWholeFile(path)); }
};

// The PGM's pixels, checked against the header the runner promises.
std::string pgmPixels(const std::string& pgm) {
    const std::string header = "P5\n320 200\n255\n";
    EXPECT_EQ(pgm.substr(0, header.size()), header);
    EXPECT_EQ(pgm.size(), header.size() + 64000);
    return pgm.size() > header.size() ? pgm.substr(header.size()) : std::string();
}

TEST_F(ScriptCli, QuitOnTheTitle) {
    const std::string st = dir.file("s.json"), pgm = dir.file("s.pgm"), con = dir.file("c.txt");
    Outcome o = run({"--keys", "q", "--state", st, "--screen", pgm, "--console", con});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    json j = state(st);
    EXPECT_EQ(j["ended"], "program-end");
    EXPECT_EQ(j["lastKey"], 'q');
    for (const char* name : {"currentTank", "aliveCount", "wind", "roundBorder", "selectedWeapon", "aimAngle",
                             "aimPower", "shotsLeft", "damageFactor", "startCash", "startHealth", "speedFactor",
                             "cursor", "colour", "delayUnits", "randomDraws"})
        EXPECT_TRUE(j.contains(name)) << name;
    // The start-up values.
    EXPECT_EQ(j["settings"], (json{{"tankCount", 2}, {"humanCount", 2}, {"windOn", 1}, {"hillsPercent", 55},
                                   {"borderSetting", 1}, {"roundsToWin", 2}}));
    EXPECT_EQ(j["damageFactor"], 10);
    // The virtual clock stands still during calibration: 10 / 0.0001.
    EXPECT_EQ(j["speedFactor"], 100000.0);
    ASSERT_EQ(j["tanks"].size(), 5u);
    const char* names[] = {"", "Zubel", "Quon", "Ferrik", "Tolva"};
    for (int t = 1; t <= 4; ++t) {
        EXPECT_EQ(j["tanks"][t]["defaultName"], names[t]);
        EXPECT_EQ(j["tanks"][t]["colour"], t + 1);
    }
    ASSERT_EQ(j["weapons"].size(), static_cast<std::size_t>(kWeaponCount + 1));
    EXPECT_EQ(j["weapons"][0]["name"], "");
    for (int w = 1; w <= kWeaponCount; ++w) EXPECT_NE(j["weapons"][w]["name"], "") << w;
    // Program end clears the screen and leaves the cursor at the top left.
    EXPECT_EQ(j["cursor"], (json{{"row", 1}, {"column", 1}}));
    EXPECT_EQ(j["delayUnits"], 0);
    EXPECT_EQ(pgmPixels(test::readWholeFile(pgm)), std::string(64000, '\0'));
    EXPECT_EQ(test::readWholeFile(con), "\nCompensating for fast cpus...\n");
}

TEST_F(ScriptCli, OutOfKeysLeavesTheTitleOnScreen) {
    const std::string st = dir.file("s.json"), pgm = dir.file("s.pgm"), png = dir.file("s.png");
    Outcome o = run({"--seed", "3", "--keys", "ab", "--state", st, "--screen", pgm, "--png", png});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    json j = state(st);
    EXPECT_EQ(j["ended"], "waiting-for-key");
    EXPECT_EQ(j["lastKey"], 'b');

    // The same script run in this process draws the same screen.
    ScriptOptions opts;
    opts.seed = 3;
    opts.keys = parseKeyNotation("ab");
    auto local = runScript(opts);
    const std::string pixels = pgmPixels(test::readWholeFile(pgm));
    ASSERT_EQ(pixels.size(), 64000u);
    EXPECT_EQ(pixels, std::string(local->game.screen.pixels.begin(), local->game.screen.pixels.end()));
    EXPECT_EQ(j["randomDraws"], local->game.random.draws());

    // Each showing of the title draws two values for every pixel of the
    // hidden word, which stays in colour 16 on text row 20.
    int hidden = 0;
    for (int y = 152; y < 160; ++y)
        for (int x = 0; x < 32; ++x) hidden += static_cast<unsigned char>(pixels[y * 320 + x]) == 16;
    EXPECT_EQ(j["randomDraws"], 3 * 2 * hidden);  // three showings: start, after "a", after "b"

    test::RgbImage img = test::readPngRgb(png);
    ASSERT_TRUE(img.ok);
    ASSERT_EQ(img.width, 320u);
    ASSERT_EQ(img.height, 200u);
    const auto& palette = displayPalette();
    int wrong = 0;
    for (unsigned y = 0; y < 200; ++y)
        for (unsigned x = 0; x < 320; ++x) {
            const Rgb& want = palette[static_cast<unsigned char>(pixels[y * 320 + x])];
            wrong += img.at(x, y)[0] != want.r || img.at(x, y)[1] != want.g || img.at(x, y)[2] != want.b;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(ScriptCli, ChosenRandomValuesShapeTheFirstLogoBlock) {
    const std::string pgm = dir.file("s.pgm");
    const std::string values = dir.write("values.txt", "0.25\n0.5\n");
    Outcome o = run({"--random", values, "--screen", pgm});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string pixels = pgmPixels(test::readWholeFile(pgm));
    ASSERT_EQ(pixels.size(), 64000u);
    auto at = [&](int x, int y) { return static_cast<unsigned char>(pixels[y * 320 + x]); };
    // The first set pixel of the hidden word, in the logo's loop order.
    int fi = -1, fj = -1;
    for (int i = 0; i < 8 && fi < 0; ++i)
        for (int j = 0; j < 32 && fi < 0; ++j)
            if (at(j, 152 + i) != 0) fi = i, fj = j;
    ASSERT_GE(fi, 0) << "the hidden word left no pixel in rows 152..159";
    // Its block draws 0.25 for the size, floor(0.25 * 5) - 2 = -1, and 0.5
    // for the colour, floor(0.5 * 7 + 9) = 12: an outer box in 4 from
    // (10j + 2, 10i + 24) and the inner one in 12. No later block reaches
    // the outer corner or the centre.
    EXPECT_EQ(at(10 * fj + 2, 10 * fi + 24), 4);
    EXPECT_EQ(at(10 * fj + 8, 10 * fi + 30), 12);
}

TEST_F(ScriptCli, KeysFileIgnoresLineBreaks) {
    struct Case {
        std::string file;
        const char* ended;
        int lastKey;
    };
    const Case cases[] = {
        {"x\r\n", "waiting-for-key", 'x'},
        {"\nab\n{Esc}\n", "program-end", 27},
        {"{{\n", "waiting-for-key", '{'},
    };
    for (const Case& c : cases) {
        const std::string st = dir.file("s.json");
        Outcome o = run({"--keys-file", dir.write("keys.txt", c.file), "--state", st});
        EXPECT_EQ(o.status, 0) << o.err;
        json j = state(st);
        EXPECT_EQ(j["ended"], c.ended) << c.file;
        EXPECT_EQ(j["lastKey"], c.lastKey) << c.file;
    }
}

TEST_F(ScriptCli, BadArgumentsAndUnreadableFilesExitWithTwo) {
    const std::string keys = dir.write("keys.txt", "q");
    const std::string badValues = dir.write("bad.txt", "0.5\n1.5\n");
    const std::string badKeys = dir.write("badkeys.txt", "{Nope}");
    const std::string missing = dir.file("missing.txt");
    const std::string replay = dir.write("r.replay", "VORX replay 1\nseed 3\nkeys\nq\n");
    const std::string badReplay = dir.write("bad.replay", "VORX replay 1\nseed 3\nkeys\n{Nope}\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"stray"},
        {"--seed"},
        {"--seed", "abc"},
        {"--seed", "-1"},
        {"--seed", "4294967296"},
        {"--seed", "1.5"},
        {"--max-units", "-5"},
        {"--max-units", "lots"},
        {"--keys", "{Nope}"},
        {"--keys", "{Enter"},
        {"--keys", "a", "--keys", "b"},
        {"--keys", "a", "--keys-file", keys},
        {"--keys-file", missing},
        {"--keys-file", badKeys},
        {"--keys-file", dir.file("")},  // a folder
        {"--random", missing},
        {"--random", badValues},
        {"--state"},
        {"--screen", ""},
        {"--replay", missing},
        {"--replay", badReplay},
        {"--replay", replay, "--seed", "4"},
        {"--seed", "4", "--replay", replay},
        {"--replay", replay, "--keys", "q"},
        {"--replay", replay, "--keys-file", keys},
        {"--replay", replay, "--random", dir.write("v.txt", "0.5\n")},
        {"--record", ""},
        {"--record", dir.file("rec.replay"), "--random", dir.write("w.txt", "0.5\n")},
        {"--record", dir.file("rec.replay"), "--keys", "a\nq"},  // a line feed has no place in a replay
        // How a room's line is kept: only in a room, --ca only over TLS.
        {"--reconnect-for", "5"},
        {"--ca", keys},
        {"--new-room", "http://127.0.0.1:1/", "--reconnect-for", "-1"},
        {"--new-room", "http://127.0.0.1:1/", "--reconnect-for", "soon"},
        {"--new-room", "http://127.0.0.1:1/", "--reconnect-for", "86401"},
        {"--new-room", "http://127.0.0.1:1/", "--ca", keys},
        {"--new-room", "https://127.0.0.1:1/", "--ca", missing},
        {"--new-room", "https://127.0.0.1:1/", "--ca", ""},
        {"--new-room", "https://127.0.0.1:1/", "--ca", keys},  // no certificate in it
    };
    const std::string st = dir.file("s.json");
    for (const auto& args : cases) {
        std::vector<std::string> all = args;
        all.insert(all.begin(), {"--state", st});
        if (args.size() == 1 && args[0] == "--state") all = args;
        Outcome o = run(all);
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(o.status, 2) << shown;
        // One line, naming the runner.
        EXPECT_EQ(o.err.rfind("vorx-script: ", 0), 0u) << shown << o.err;
        EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << shown << o.err;
        EXPECT_FALSE(std::filesystem::exists(st)) << shown << "ran anyway";
    }
}

// Every output is tried before the run, and every one that cannot be
// written is named on the one line; the run is not played, so nothing is
// written, and the check leaves no file behind.
TEST_F(ScriptCli, OutputsThatCannotBeWrittenAreAllNamedBeforeTheRun) {
    const std::string st = dir.file("s.json"), folder = dir.file("sub");
    std::filesystem::create_directory(folder);
    Outcome o = run({"--keys", "q", "--png", dir.file("none/s.png"), "--screen", dir.file("none/s.pgm"),
                     "--state", st, "--console", folder, "--record", dir.file("none/r.replay")});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "vorx-script: cannot write --screen " + dir.file("none/s.pgm") +
                         ": No such file or directory; --png " + dir.file("none/s.png") +
                         ": No such file or directory; --console " + folder + ": is a folder; --record " +
                         dir.file("none/r.replay") + ": No such file or directory\n");
    EXPECT_FALSE(std::filesystem::exists(st));
    // Only the folder made above and the runner's own two output files.
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<std::string>{"sub", "stdout.txt", "stderr.txt"}));
}

// The budget cannot be reached through the program yet (nothing on the
// title waits), so the way the values reach the run is checked here, and
// the budget itself with runScript.
TEST_F(ScriptCli, EveryValueReachesTheRun) {
    const std::string values = dir.write("v.txt", "0.5\n0.125\n");
    ScriptCommand c = parseCommandLine({"--seed", "4294967295", "--random", values, "--keys", "a{Up}", "--screen",
                                        "a.pgm", "--png", "b.png", "--state", "c.json", "--console", "d.txt",
                                        "--max-units", "2.5"});
    EXPECT_FALSE(c.help);
    EXPECT_EQ(c.options.seed, 4294967295u);
    EXPECT_EQ(c.options.randomValues, (std::deque<float>{0.5f, 0.125f}));
    EXPECT_EQ(c.options.keys, (KeyList{"a", std::string("\0H", 2)}));
    EXPECT_EQ(c.options.maxUnits, 2.5);
    EXPECT_EQ(c.screenPath, "a.pgm");
    EXPECT_EQ(c.pngPath, "b.png");
    EXPECT_EQ(c.statePath, "c.json");
    EXPECT_EQ(c.consolePath, "d.txt");

    const std::string authority = dir.write("ca.pem", "-----BEGIN CERTIFICATE-----\n");
    ScriptCommand r = parseCommandLine({"--join", "https://h/?room=ab", "--ca", authority, "--reconnect-for", "2.5"});
    ASSERT_TRUE(r.options.room);
    EXPECT_EQ(r.options.room->line.caFile, authority);
    EXPECT_EQ(r.options.room->line.authorities, "-----BEGIN CERTIFICATE-----\n");
    EXPECT_EQ(r.options.room->line.reconnectForSeconds, 2.5);
    EXPECT_EQ(parseCommandLine({"--join", "http://h/?room=ab", "--reconnect-for", "0"}).options.room->line.reconnectForSeconds, 0.0);
    EXPECT_EQ(parseCommandLine({"--join", "http://h/?room=ab"}).options.room->line.reconnectForSeconds, 60.0);

    ScriptCommand d = parseCommandLine({});
    EXPECT_EQ(d.options.seed, 1u);
    EXPECT_EQ(d.options.maxUnits, 10000000.0);
    EXPECT_TRUE(d.options.keys.empty());
    EXPECT_TRUE(d.options.randomValues.empty());
}

TEST_F(ScriptCli, ARecordedRunReplaysToTheSameStateWithOnlyTheKeysTaken) {
    const std::string rec = dir.file("run.replay"), a = dir.file("a.json"), b = dir.file("b.json");
    const std::string pa = dir.file("a.pgm"), pb = dir.file("b.pgm");
    // The keys after "q" never reach the game and are not recorded.
    Outcome first = run({"--seed", "99", "--keys", "o{Right}{Esc}xq{Up}zz", "--record", rec, "--state", a, "--screen", pa});
    ASSERT_EQ(first.status, 0) << first.err;
    std::string text = test::readWholeFile(rec);
    EXPECT_EQ(text.rfind("VORX replay 1\nseed 99\ncreated ", 0), 0u) << text;
    const std::string tail = "\nkeys\no{Right}{Esc}xq\n";
    EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;

    Outcome second = run({"--replay", rec, "--state", b, "--screen", pb, "--record", dir.file("again.replay")});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(state(a), state(b));
    EXPECT_EQ(test::readWholeFile(pa), test::readWholeFile(pb));
    EXPECT_EQ(state(b)["ended"], "program-end");
}

TEST_F(ScriptCli, HelpDescribesEveryOption) {
    Outcome o = run({"--help"});
    EXPECT_EQ(o.status, 0);
    for (const char* option : {"--seed", "--random", "--keys", "--keys-file", "--screen", "--png", "--state",
                               "--console", "--max-units", "--replay", "--record", "--help", "--version",
                               "{Enter}", "{CtrlEnd}", "{{"})
        EXPECT_NE(o.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vorx
