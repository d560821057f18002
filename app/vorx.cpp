// VORX in a window: the whole program on the SDL host, optionally on a
// fixed seed, recording a replay, or showing one. `vorx --help` lists the
// options.

#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/common/output_file.h"
#include "host/common/replay_file.h"
#include "host/common/replay_host.h"
#include "host/common/replay_recorder.h"
#include "host/common/version.h"
#include "host/sdl/sdl_host.h"
#include "host/sdl/window_cli.h"
#include "shell/shell.h"

namespace {

std::string replayTitle(const std::string& path, double speed) {
    std::ostringstream title;
    title << "VORX - replay of " << path;
    if (speed != 1.0) title << " at " << speed << "x speed";
    title << " (your keys are ignored)";
    return title.str();
}

int play(const vorx::WindowCommand& cmd) {
    using namespace vorx;
    // Everything that can be refused is read or opened before the window.
    Replay replay;
    if (!cmd.replayPath.empty())
        replay = readReplayFile(cmd.replayPath, [](const std::string& line) { std::fprintf(stderr, "vorx: %s\n", line.c_str()); });
    std::optional<std::uint32_t> seed = cmd.seed;
    if (!cmd.replayPath.empty()) seed = replay.seed;
    // A recorded run needs a seed it can name; the program would take one
    // from the clock, any other serves as well.
    if (!seed && !cmd.recordPath.empty()) seed = std::random_device{}();
    std::unique_ptr<ReplayRecorder> recorder;
    if (!cmd.recordPath.empty()) {
        std::vector<NamedFile> inputs;
        if (!cmd.replayPath.empty()) inputs.push_back({"--replay", cmd.replayPath});
        checkRecordTarget("--record", cmd.recordPath, cmd.force, inputs);
        Replay start;
        start.seed = *seed;
        start.created = utcTimestamp();
        start.program = "vorx " + std::string(kVersion);
        recorder = std::make_unique<ReplayRecorder>(cmd.recordPath, start);
    }

    SdlHost window;
    ReplayHost host = cmd.replayPath.empty() ? ReplayHost(window) : ReplayHost(window, std::move(replay.keys), cmd.speed);
    Game game{host};
    if (seed) game.random.lockSeed(*seed);
    if (!cmd.replayPath.empty()) {
        window.setTitle(replayTitle(cmd.replayPath, cmd.speed));
        host.onReplayOver = [&] { window.setTitle("VORX"); };
    }
    if (recorder) {
        host.onKeyTaken = [&](const std::string& key) {
            if (!recorder) return;
            try {
                recorder->add(key);
            } catch (const InputError& e) {
                // The game goes on; the replay keeps what it had.
                std::fprintf(stderr, "vorx: recording stopped: %s\n", e.what());
                recorder.reset();
            }
        };
    }
    try {
        runProgram(game);
    } catch (const HostStop&) {
        // The window was closed: the program ends as if the player quit.
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vorx::WindowCommand cmd;
    try {
        cmd = vorx::parseWindowCommandLine(args);
    } catch (const vorx::InputError& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 2;
    }
    if (cmd.help) {
        std::cout << vorx::windowUsage();
        return 0;
    }
    if (cmd.version) {
        std::cout << "vorx " << vorx::kVersion << "\n" << vorx::kCopyrightNotice << "\n";
        return 0;
    }
    try {
        return play(cmd);
    } catch (const vorx::InputError& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 1;
    }
}
