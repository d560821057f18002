// VORX in a window: the whole program on the SDL host, optionally on a
// fixed seed, recording a replay, or showing one. `vorx --help` lists the
// options.

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/common/output_file.h"
#include "host/common/replay_file.h"
#include "host/common/run_chain.h"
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

// The window's run as a plan: the seed given, a replay's, or the clock's.
vorx::RunPlan planOf(const vorx::WindowCommand& cmd) {
    using namespace vorx;
    RunPlan plan;
    if (cmd.seed) {
        plan.seedSource = SeedSource::Given;
        plan.seed = *cmd.seed;
    }
    if (!cmd.replayPath.empty()) {
        plan.replay = readReplayFile(cmd.replayPath, [](const std::string& line) {
            std::fprintf(stderr, "vorx: %s\n", line.c_str());
        });
        plan.seedSource = SeedSource::Replay;
        plan.seed = plan.replay->seed;
        plan.speed = cmd.speed;
    }
    if (!cmd.recordPath.empty()) {
        std::vector<NamedFile> inputs;
        if (!cmd.replayPath.empty()) inputs.push_back({"--replay", cmd.replayPath});
        checkRecordTarget("--record", cmd.recordPath, cmd.force, inputs);
        plan.recordPath = cmd.recordPath;
    }
    return plan;
}

int play(const vorx::WindowCommand& cmd) {
    using namespace vorx;
    // Everything that can be refused is read or opened before the window.
    ChainOptions options;
    options.program = "vorx " + std::string(kVersion);
    RunChain chain(planOf(cmd), options);
    chain.onRecordingStopped = [](const std::string& problem) {
        std::fprintf(stderr, "vorx: recording stopped: %s\n", problem.c_str());
    };

    SdlHost window;
    Game game{chain.build(window)};
    if (!cmd.replayPath.empty()) {
        window.setTitle(replayTitle(cmd.replayPath, cmd.speed));
        chain.replayHost()->onReplayOver = [&] { window.setTitle("VORX"); };
    }
    // A closed window ends the program as if the player quit.
    chain.run(game);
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
    } catch (const vorx::PlanError& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 1;
    }
}
