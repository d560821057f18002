#include "host/script/script_runner.h"

#include "host/common/run_chain.h"
#include "online/line_news.h"
#include "online/online_host.h"

namespace vorx {

int scriptExitStatus(RunEnd end) { return end == RunEnd::Budget ? 3 : 0; }

namespace {

// A run in an online room: the script is this client's keyboard, each key
// played at a wait of its own seat, and the game plays the room's keys.
std::unique_ptr<ScriptRun> runInRoom(const ScriptOptions& options) {
    const ScriptRoom& room = *options.room;
    RunPlan plan;
    plan.seedSource = SeedSource::Room;
    plan.room = room.plan;
    online::RoomLink server = online::parseRoomLink(room.plan.create ? room.plan.server : room.plan.link);
    std::unique_ptr<online::Transport> line = room.openLine(server, room.line);
    online::OnlineOptions o;
    o.create = room.plan.create;
    o.seed = room.plan.seed;
    o.listed = room.plan.listed;
    o.room = server.room;
    o.seat = room.plan.seat ? room.plan.seat : server.seat;
    o.token = room.plan.token.empty() ? server.token : room.plan.token;
    o.watch = room.plan.watch;
    o.endWhenOutOfKeys = true;
    o.lingerSeconds = room.lingerSeconds;
    o.reconnectForSeconds = room.line.reconnectForSeconds;
    online::OnlineHost* front = nullptr;
    bool told = false;
    online::LineNews news(online::serverOf(room.plan.create ? room.plan.server : room.plan.link),
                          room.line.reconnectForSeconds);
    ChainOptions chainOptions;
    chainOptions.edgeKeepsRunClock = true;
    online::Transport& lineRef = *line;
    chainOptions.front = [&](Host& inner) {
        auto h = std::make_unique<online::OnlineHost>(inner, lineRef, o);
        front = h.get();
        h->onRefused = room.onRefused;
        h->onError = [&front](const std::string& reason) { online::LineNews::error(front->status(), reason); };
        h->onStatus = [&told, &front, &room, &news, &lineRef] {
            if (auto said = news.changed(front->status().line, lineRef.problem()); said && room.onLineNews)
                room.onLineNews(*said);
            if (told || front->status().link.empty() || !room.onWelcome) return;
            told = true;
            std::string rejoin;
            if (front->status().seat > 0 && !front->token().empty())
                rejoin = front->status().link + "&seat=" + std::to_string(front->status().seat) +
                         "&token=" + front->token();
            room.onWelcome(front->status().link, rejoin);
        };
        return h;
    };
    auto run = std::make_unique<ScriptRun>(std::move(plan), std::move(chainOptions), std::move(line));
    run->host.maxUnits = options.maxUnits;
    // Handed over one at a time, only when the online host asks its edge
    // for a key at this client's own wait.
    run->host.feedKeys(options.keys);
    try {
        run->ended = run->chain->run(run->game, options.program);
    } catch (const online::OnlineError& e) {
        run->roomError = e.what();
        run->ended = RunEnd::WaitingForKey;
    } catch (const online::LineError& e) {
        run->lineError = e.what();
        run->ended = RunEnd::WaitingForKey;
    } catch (const online::OnlineGaveUp& e) {
        run->gaveUp = e.what();
        run->ended = RunEnd::WaitingForKey;
    }
    // The callbacks see this run's locals: none is called from here on.
    front->onStatus = nullptr;
    front->onRefused = nullptr;
    front->onError = nullptr;
    run->roomUnits = front->unitsWaited();
    return run;
}

}  // namespace

std::unique_ptr<ScriptRun> runScript(const ScriptOptions& options) {
    if (options.room) return runInRoom(options);
    auto run = std::make_unique<ScriptRun>();
    // Every scripted run has a seed of its own (1 unless given), so every
    // run of the same script is the same. The script is the keyboard, and
    // the headless host keeps the run's clock: the game plays on it alone.
    RunPlan plan;
    plan.seedSource = SeedSource::Given;
    plan.seed = options.seed;
    ChainOptions chainOptions;
    chainOptions.edgeKeepsRunClock = true;
    RunChain chain(plan, chainOptions);
    if (&chain.build(run->host) != &run->game.host) throw PlanError("the runner's game must play on its own host");
    run->game.random.queueValues(options.randomValues);
    run->host.maxUnits = options.maxUnits;
    run->host.pushKeys(options.keys);
    run->host.onKeyTaken = options.onKeyTaken;
    run->ended = chain.run(run->game, options.program);
    return run;
}

}  // namespace vorx
