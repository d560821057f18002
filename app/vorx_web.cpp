// VORX in a web page: the whole program on the browser host. The page
// (index.html, page_library.js and page_panel.js) calls these functions: it
// hands over its address to be read, starts the program, passes on the
// keyboard's keys, has the picture made for its canvas, makes links and
// replay files of the match so far, and reads the screen and the state for
// its test interface.

#include <emscripten.h>

#include <memory>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "core/game.h"
#include "core/palette.h"
#include "host/common/cp437.h"
#include "host/common/replay_host.h"
#include "host/common/run_chain.h"
#include "host/common/state_json.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"
#include "host/web/web_keys.h"
#include "host/web/web_online.h"
#include "host/common/version.h"
#include "host/web/share_link.h"
#include "host/web/web_params.h"
#include "host/web/web_picture.h"
#include "host/web/web_replay.h"
#include "shell/shell.h"

namespace {

using namespace vorx;

// One run of the program: what the page's address asked for, then the
// run chain (host/common/run_chain.h, as the window and the runner put
// their runs together), the host and the game once it has started.
struct Run {
    WebParams params;
    // Every run has a seed it can name, so that the match can be shared or
    // saved: the address's, the replay's, or one drawn at random.
    std::uint32_t seed = 0;
    SeedSource seedSource = SeedSource::Chosen;
    KeyList keysAhead;             // the address's keys=, for the next run
    std::optional<Replay> replay;  // to be played by the next run
    std::string replaySource;      // what it came from, as the page says it
    // How fast the keys ahead or the replay play (speed=, run_plan.h).
    double speed = 1.0;
    std::unique_ptr<WebHost> host;
    std::unique_ptr<RunChain> chain;
    std::unique_ptr<Game> game;
    std::string playing;            // the replay being played, "" when none
    KeyList taken;                  // every key the game took, in order
    bool ended = false;
};

// The page has one program at a time; its keyboard and test interface reach
// it through here.
Run run;
// The online run, when the address names a room.
std::unique_ptr<WebOnline> online;
WebPicture picture;
std::string text;  // the last text handed to the page

const char* answer(std::string line) {
    text = std::move(line);
    return text.c_str();
}

// Whose key the game waits for, by the name typed at registration: the
// player the wait asks, while a round is on (two tanks or more still stand)
// and it is that tank's turn ("" at the title, in the options, during
// registration, at the scores and while the game runs on its own).
std::string turnName(const Game& g) {
    const GameState& s = g.state;
    int asked = run.host ? run.host->asked() : 0;
    if (run.ended || !run.host || !run.host->waitingForKey() || asked < 1 || asked > s.settings.tankCount ||
        asked != s.currentTank || s.aliveCount < 2)
        return "";
    return s.tanks[static_cast<std::size_t>(asked)].name;
}

// A replay read from a file or a link becomes the next run, its keys
// played at `speed`.
void playNext(Replay replay, std::string source, double speed) {
    run.seed = replay.seed;
    run.seedSource = SeedSource::Replay;
    run.replay = std::move(replay);
    run.replaySource = std::move(source);
    run.speed = speed;
    run.keysAhead.clear();
}

// A replay file a person dropped on the page or opened from it: the
// reader's line names the file, as a file has no parameter.
InputRead<Replay> readDroppedReplay(const char* replayText, const char* name) {
    return readWebReplay(replayText, name);
}

}  // namespace

extern "C" {

// Reads the page's address parameters, as the browser's URLSearchParams
// split and decoded them, a JSON list of [name, value] pairs; "" when the
// program can start, else the one line that says what is wrong.
EMSCRIPTEN_KEEPALIVE const char* vorx_prepare(const char* parametersJson) {
    std::vector<WebParameter> parameters;
    // The page's own JSON: parsed without exceptions, as the page is built.
    const nlohmann::json list = nlohmann::json::parse(parametersJson, nullptr, false);
    if (!list.is_array()) return answer("the page's address cannot be read as parameters");
    for (const nlohmann::json& pair : list)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
            parameters.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    InputRead<WebParams> read = readWebParams(parameters);
    text = read.error;
    if (!read.value) return text.c_str();
    const WebParams& params = *read.value;
    // A replay is a whole run in itself: its seed and keys take no others.
    if (params.replay && (params.seed || !params.keys.empty())) {
        text = "replay= cannot be combined with seed= or keys=: the replay holds the seed and the keys";
        return text.c_str();
    }
    run.params = params;
    // An online room is a run of its own (web_online.h).
    if (params.room) return text.c_str();
    run.speed = params.speed;
    run.keysAhead = params.keys;
    run.seed = params.seed ? *params.seed : std::random_device{}();
    run.seedSource = params.seed ? SeedSource::Given : SeedSource::Chosen;
    run.replay.reset();
    return text.c_str();
}

// Reads the address's fragment: "" when it carries no match or a match
// that is now the next run, else the one line that says what is wrong. The
// match plays at the address's speed=, else at once, the rest of the run at
// its pace. The link is the whole run: seed= or keys= too are refused.
EMSCRIPTEN_KEEPALIVE const char* vorx_prepare_link(const char* fragment) {
    ShareRead read = readShareFragment(fragment);
    if (!read.error.empty()) return answer(read.error);
    if (!read.value) {
        // As the window's --speed, it needs keys to play faster.
        if (run.params.speedGiven && run.params.keys.empty() && !run.params.replay && !run.params.room)
            return answer("speed= applies only to keys=, replay= or a match link: the game keeps its own pace");
        return answer("");
    }
    if (run.params.replay || run.params.seed || !run.params.keys.empty())
        return answer("a match link cannot be combined with seed=, keys= or replay=: the link holds the seed and the keys");
    Replay replay;
    replay.seed = read.value->seed;
    replay.keys = std::move(read.value->keys);
    playNext(std::move(replay), "the link", run.params.speedGiven ? run.params.speed : 0.0);
    return answer("");
}

// The replay file a match link of format 2 holds (share_link.h), inflated
// by the page: "" when it is now the next run, else the one line that says
// what is wrong. It plays as a link of format 1 does.
EMSCRIPTEN_KEEPALIVE const char* vorx_prepare_link_replay(const char* replayText) {
    if (run.params.replay || run.params.seed || !run.params.keys.empty())
        return answer("a match link cannot be combined with seed=, keys= or replay=: the link holds the seed and the keys");
    InputRead<Replay> read = readWebReplay(replayText, "the link");
    if (!read.value) return answer("match= " + read.error);
    playNext(std::move(*read.value), "the link", run.params.speedGiven ? run.params.speed : 0.0);
    return answer("");
}

// The address of the replay to load before the program starts, "" for none.
EMSCRIPTEN_KEEPALIVE const char* vorx_replay_address() {
    return run.params.replay ? run.params.replay->c_str() : "";
}

// The text of the replay file the page fetched: "" when it can be played,
// else the one line that says why not.
EMSCRIPTEN_KEEPALIVE const char* vorx_load_replay(const char* replayText) {
    InputRead<Replay> read = readWebReplay(replayText, run.params.replay.value_or(""));
    if (!read.value) return answer("replay= " + read.error);
    playNext(std::move(*read.value), *run.params.replay, run.params.speed);
    return answer("");
}

// A replay file dropped on the page or opened from it, by its file name:
// "" when it is the next run (at its own pace), else the one line that says
// why it cannot be played.
EMSCRIPTEN_KEEPALIVE const char* vorx_open_replay(const char* replayText, const char* name) {
    InputRead<Replay> read = readDroppedReplay(replayText, name);
    if (!read.value) return answer(read.error);
    playNext(std::move(*read.value), name, 1.0);
    return answer("");
}

// The same reading, for a file about to be opened by a fresh page: the run
// that goes on meanwhile is left as it is.
EMSCRIPTEN_KEEPALIVE const char* vorx_check_replay(const char* replayText, const char* name) {
    return answer(readDroppedReplay(replayText, name).error);
}

// Runs the program from start-up to its end (the page calls it so that it
// may be suspended at every wait). It can be called again to start afresh,
// with the same seed; the keys given ahead, and a replay, are played only
// once.
EMSCRIPTEN_KEEPALIVE void vorx_run() {
    run.ended = false;
    // The game first, then the hosts it played on.
    run.game.reset();
    run.chain.reset();
    online.reset();
    run.host = std::make_unique<WebHost>();
    if (run.params.room) {
        online = std::make_unique<WebOnline>(run.params);
        online->run(*run.host, run.game);
        run.ended = true;
        vorx_page_ended("program-end");
        return;
    }
    run.taken.clear();
    run.playing.clear();
    RunPlan plan;
    plan.seedSource = run.seedSource;
    plan.seed = run.seed;
    plan.speed = run.speed;
    plan.keysAhead = std::move(run.keysAhead);
    run.keysAhead.clear();
    if (run.replay) {
        plan.replay = std::move(run.replay);
        run.replay.reset();
        run.playing = run.replaySource;
    }
    // Played again, the run keeps its seed, locked.
    run.seedSource = SeedSource::Given;
    ChainOptions options;
    options.program = "vorx page";
    options.onKeyTaken = [](const std::string& key) { run.taken.push_back(key); };
    run.chain = std::make_unique<RunChain>(std::move(plan), std::move(options));
    Host& front = run.chain->build(*run.host);
    run.chain->replayHost()->onReplayOver = [] { run.playing.clear(); };
    run.game = std::make_unique<Game>(front);
    run.chain->run(*run.game);
    run.ended = true;
    // The screen the program left (blank by then) is what the page shows.
    run.host->show(run.game->screen);
    vorx_page_ended("program-end");
}

// How the run stands, for the page's panel: a replay playing (and what it
// came from), the seed, the keys taken, and whose key the game waits for.
EMSCRIPTEN_KEEPALIVE const char* vorx_status() {
    nlohmann::json status = {{"replaying", !run.playing.empty()},
                             {"replay", run.playing},
                             {"seed", run.seed},
                             {"keys", run.taken.size()},
                             {"ended", run.ended},
                             {"turn", ""}};
    // A name is the game's own bytes, code page 437: the page reads UTF-8.
    if (run.game) status["turn"] = cp437ToUtf8(turnName(*run.game));
    return answer(status.dump());
}

// The match so far as a replay file.
EMSCRIPTEN_KEEPALIVE const char* vorx_replay_text() {
    Replay replay;
    replay.seed = run.seed;
    replay.created = utcTimestamp();
    replay.program = "vorx " + std::string(kVersion) + " (page)";
    replay.keys = run.taken;
    return answer(webReplayText(replay));
}

// The picture's rectangle in a box of width x height device pixels:
// x, y, width, height.
EMSCRIPTEN_KEEPALIVE const int* vorx_layout(int width, int height) {
    static int at[4];
    const FrameLayout& f = picture.layout(width, height);
    at[0] = f.x;
    at[1] = f.y;
    at[2] = f.width;
    at[3] = f.height;
    return at;
}

// Brings the picture up to date: the part that changed (x, y, width,
// height, all 0 when nothing did) and where the picture's colours are.
EMSCRIPTEN_KEEPALIVE const int* vorx_frame() {
    static int at[5];
    SharpScaler::Area a = run.game ? picture.frame(run.game->screen) : SharpScaler::Area{};
    at[0] = a.x;
    at[1] = a.y;
    at[2] = a.width;
    at[3] = a.height;
    at[4] = static_cast<int>(reinterpret_cast<std::uintptr_t>(picture.pixels()));
    return at;
}

// A key pressed on the page (`repeat`: the keyboard's repeat of a key held
// down): 0 when it is not the game's (the browser keeps it), 1 when it went
// to the game's keyboard buffer, 2 for the keys that switch to and from the
// full screen, 3 for a repeat held back (the game has not taken the key
// before it), 4 for a key lost to a full buffer.
EMSCRIPTEN_KEEPALIVE int vorx_key(const char* key, unsigned modifiers, int repeat) {
    BrowserKey k = browserKey(key, modifiers);
    switch (k.action) {
    case BrowserKey::Action::None: return 0;
    case BrowserKey::Action::Fullscreen: return 2;
    case BrowserKey::Action::Game: break;
    }
    if (!run.host || run.ended) return 1;
    switch (run.host->keyFromKeyboard(std::move(k.key), repeat != 0)) {
    case WebHost::KeyFate::Kept: return 1;
    case WebHost::KeyFate::HeldBack: return 3;
    case WebHost::KeyFate::Lost: return 4;
    }
    return 1;
}

// The 64,000 palette indices of the screen, row by row.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorx_screen() { return run.game ? run.game->screen.pixels.data() : nullptr; }

// The state as vorx-script --state writes it, "" before the program starts.
// It says "ended" as the page's test interface does.
EMSCRIPTEN_KEEPALIVE const char* vorx_state() {
    if (!run.game) return "";
    const bool waiting = online ? online->waiting() : run.host->waitingForKey();
    const char* ended = run.ended ? "program-end" : waiting ? "waiting-for-key" : "";
    const double units = online ? online->unitsWaited() : run.chain->unitsWaited();
    text = stateJson(*run.game, units, ended).dump(2) + "\n";
    return text.c_str();
}

// The online panel's calls (online_panel.js): a chat line, a seat taken
// over, and the room as it stands (JSON, "" when the page is not online).
EMSCRIPTEN_KEEPALIVE void vorx_online_chat(const char* line) {
    if (online) online->chat(line);
}
EMSCRIPTEN_KEEPALIVE void vorx_online_takeover(int seat) {
    if (online) online->takeOver(seat);
}
EMSCRIPTEN_KEEPALIVE const char* vorx_online_status() { return answer(online ? online->statusJson() : ""); }

// Where the page puts the key value of a key event for vorx_key.
EMSCRIPTEN_KEEPALIVE char* vorx_key_text() {
    static char key[64];
    return key;
}

// The 256 colours, three bytes each.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorx_palette() { return &displayPalette()[0].r; }

}  // extern "C"
