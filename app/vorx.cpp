// VORX in a window: the whole program on the SDL host, optionally on a
// fixed seed, recording a replay, or showing one. `vorx --help` lists the
// options.

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "core/game.h"
#include "host/common/output_file.h"
#include "host/common/replay_file.h"
#include "host/common/run_chain.h"
#include "host/common/version.h"
#include "host/sdl/sdl_host.h"
#include "host/net/beast_transport.h"
#include "host/sdl/window_cli.h"
#include "online/line_news.h"
#include "online/online_host.h"
#include "online/room_link.h"
#include "online/room_options.h"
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

// A run in an online room: the window is the keyboard and the picture, the
// online host in front of it plays the room's keys.
int playInRoom(const vorx::WindowCommand& cmd) {
    using namespace vorx;
    const RoomPlan& room = *cmd.room;
    RunPlan plan;
    plan.seedSource = SeedSource::Room;
    plan.room = room;
    online::RoomLink server = online::parseRoomLink(room.create ? room.server : room.link);
    online::LineOptions lineOptions = cmd.line;
    online::readAuthorities(lineOptions, [](const std::string& l) { std::fprintf(stderr, "vorx: %s\n", l.c_str()); });
    // The window shows its frames while the line is waited on.
    BeastTransport line(server.host, server.port, false,
                        LineSecurity{server.secure, lineOptions.authorities, "--ca " + lineOptions.caFile});
    // The server as the title and the lines about it show it: never with a
    // seat's token.
    const std::string where = online::serverOf(room.create ? room.server : room.link);
    online::OnlineOptions o;
    o.create = room.create;
    o.seed = room.seed;
    o.listed = room.listed;
    o.room = server.room;
    o.seat = room.seat ? room.seat : server.seat;
    o.token = server.token;
    o.watch = room.watch;
    o.reconnectForSeconds = lineOptions.reconnectForSeconds;
    online::OnlineHost* front = nullptr;
    SdlHost* shown = nullptr;
    bool told = false;
    online::LineNews news(where, lineOptions.reconnectForSeconds);
    online::Line lineShown = online::Line::Connecting;
    // The title names the room and the seat once welcomed, and the line
    // always: connecting, connected, reconnecting.
    auto title = [&] {
        const online::OnlineStatus& st = front->status();
        std::string t = "VORX - ";
        if (st.room.empty() || st.link.empty()) t += "connecting to " + where;
        else t += "room " + st.room + (st.seat > 0 ? " - seat " + std::to_string(st.seat) : " - watching") + " - " +
                  online::lineName(st.line);
        return t;
    };
    ChainOptions options;
    options.program = "vorx " + std::string(kVersion);
    options.front = [&](Host& inner) {
        auto h = std::make_unique<online::OnlineHost>(inner, line, o);
        front = h.get();
        h->onError = [&](const std::string& reason) {
            online::LineNews::error(front->status(), reason);
            std::fprintf(stderr, "vorx: the room server says: %s\n", reason.c_str());
        };
        h->onStatus = [&] {
            const online::OnlineStatus& st = front->status();
            const online::Line before = lineShown;
            if (std::optional<std::string> said = news.changed(st.line, line.problem()))
                std::fprintf(stderr, "vorx: %s\n", said->c_str());
            lineShown = st.line;
            if (shown && st.line != before) shown->setTitle(title());
            if (told || st.link.empty()) return;
            told = true;
            std::printf("%s\n", st.link.c_str());
            // The way back to the seat, for its holder only: never a log.
            if (st.seat > 0 && !front->token().empty())
                std::printf("%s&seat=%d&token=%s\n", st.link.c_str(), st.seat, front->token().c_str());
            std::fflush(stdout);
            if (shown) shown->setTitle(title());
        };
        h->onRefused = [](std::uint64_t at, int seat, const std::string& reason) {
            std::fprintf(stderr, "vorx: seat %d: the key sent at key %llu was refused: %s\n", seat,
                         static_cast<unsigned long long>(at), reason.c_str());
        };
        return h;
    };
    RunChain chain(plan, options);
    SdlHost window;
    shown = &window;
    Game game{chain.build(window)};
    window.setTitle(title());
    chain.run(game);
    return 0;
}

int play(const vorx::WindowCommand& cmd) {
    using namespace vorx;
    if (cmd.room) return playInRoom(cmd);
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
    } catch (const vorx::online::OnlineError& e) {
        std::fprintf(stderr, "vorx: the room server refused: %s\n", e.what());
        return 2;
    } catch (const vorx::online::LineError& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 2;
    } catch (const vorx::online::OnlineGaveUp& e) {
        std::fprintf(stderr, "vorx: gave up: %s\n", e.what());
        return 4;
    } catch (const vorx::PlanError& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vorx: %s\n", e.what());
        return 1;
    }
}
