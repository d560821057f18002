// The window's command line: what it takes, and the one line and status 2
// for everything it refuses, before any window opens.
#include <gtest/gtest.h>

#ifdef VORX_WITH_SDL_HOST

#include <string>
#include <vector>

#include "host/sdl_xvfb.h"
#include "host/sdl/window_cli.h"
#include "script_files.h"

namespace vorx {
namespace {

TEST(WindowCli, EveryValueIsTaken) {
    // No file of these names is made here, so the parse must return the paths without needing the
    // files. 0.25 and, below, 16 are the ends of the allowed speeds, and each comes with --replay
    // because --speed alone is refused in the next test.
    WindowCommand c = parseWindowCommandLine({"--replay", "a.replay", "--speed", "0.25", "--record", "b.replay"});
    EXPECT_EQ(c.replayPath, "a.replay");
    EXPECT_EQ(c.recordPath, "b.replay");
    EXPECT_EQ(c.speed, 0.25);
    EXPECT_FALSE(c.seed);
    EXPECT_EQ(parseWindowCommandLine({"--replay", "a", "--speed", "16"}).speed, 16.0);
    EXPECT_EQ(parseWindowCommandLine({"--seed", "4294967295"}).seed, 4294967295u);
    WindowCommand d = parseWindowCommandLine({});
    EXPECT_FALSE(d.help);
    EXPECT_FALSE(d.seed);
    EXPECT_EQ(d.speed, 1.0);
    EXPECT_TRUE(parseWindowCommandLine({"--help"}).help);
    WindowCommand r = parseWindowCommandLine({"--join", "https://h:1/?room=ab", "--ca", "ca.pem", "--reconnect-for", "0.5"});
    ASSERT_TRUE(r.room);
    EXPECT_EQ(r.line.caFile, "ca.pem");
    EXPECT_EQ(r.line.reconnectForSeconds, 0.5);
    // Without --reconnect-for an online command gets 60 seconds.
    EXPECT_EQ(parseWindowCommandLine({"--new-room", "http://h:1/"}).line.reconnectForSeconds, 60.0);
}

TEST(WindowCli, BadArgumentsExitWithTwoAndOneLineBeforeAnyWindow) {
    test::ScratchDir dir;
    // A valid replay, so that the --replay cases naming it are refused for their other argument
    // and not for the file.
    const std::string good = dir.write("good.replay", "VORX replay 1\nseed 3\nkeys\nq\n");
    // Differs from good only in the 2 on the first line, so its refusal comes from that number.
    const std::string later = dir.write("later.replay", "VORX replay 2\nseed 3\nkeys\nq\n");
    const std::vector<std::string> cases = {
        "--bogus",
        "stray",
        "--seed",
        "--seed -1",
        "--seed 4294967296",
        "--seed x",
        "--seed 1 --seed 2",
        "--speed 2",
        "--replay " + good + " --speed 0.2",
        "--replay " + good + " --speed 17",
        "--replay " + good + " --speed fast",
        "--replay " + good + " --seed 4",
        "--replay " + dir.file("missing.replay"),
        "--replay " + later,
        "--record",
        "--record " + dir.file("none/rec.replay"),
        "--reconnect-for 5",
        "--ca " + good,
        "--new-room http://127.0.0.1:1/ --reconnect-for x",
        "--new-room http://127.0.0.1:1/ --reconnect-for 1e3",
        "--new-room http://127.0.0.1:1/ --reconnect-for .",
        "--new-room http://127.0.0.1:1/ --reconnect-for 1.2.3",
        "--join http://127.0.0.1:1/?room=ab --ca " + good,
        // The --ca file is read before the window, as the replay is.
        "--new-room https://127.0.0.1:1/ --ca " + dir.file("missing.pem"),
        "--new-room https://127.0.0.1:1/ --ca " + good,
    };
    // The shell splits each string at its spaces, so one entry can hold several arguments.
    for (const std::string& args : cases) {
        // No display at all: a refusal must come before the window is tried.
        xtest::CommandResult r =
            xtest::run("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(VORX_GAME_PATH) + " " + args + " 2>&1");
        // Standard error is joined to standard output by 2>&1, so the one-line rule covers both
        // streams.
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
        // rfind with position 0 can match only at the very start, so this is a starts-with test.
        EXPECT_EQ(r.out.rfind("vorx: ", 0), 0u) << args << ": " << r.out;
        // The first newline must be the last character, so there is exactly one line and it is
        // ended. Empty output would pass, as size() - 1 wraps round to npos; the prefix check
        // above catches it.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << args << ": " << r.out;
    }
    xtest::CommandResult help = xtest::run(std::string(VORX_GAME_PATH) + " --help");
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--seed", "--record", "--replay", "--speed", "--help", "F12"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace vorx

#endif
