// VORX in a web page: the whole program on the browser host. The page
// (index.html and page_library.js) calls these functions: it hands over its
// address to be read, starts the program, passes on the keyboard's keys and
// reads the screen and the state for its test interface.

#include <emscripten.h>

#include <memory>
#include <optional>
#include <string>

#include "core/game.h"
#include "core/palette.h"
#include "host/common/run_chain.h"
#include "host/common/state_json.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"
#include "host/web/web_keys.h"
#include "host/web/web_params.h"
#include "host/web/web_replay.h"
#include "shell/shell.h"

namespace {

using namespace vorx;

// One run of the program: what the page's address asked for, then the
// hosts and the game once it has started.
struct Run {
    WebParams params;
    RunPlan plan;  // of the next run
    std::unique_ptr<WebHost> host;
    // While a replay or the keys ahead play, the player's keys do not
    // count, as in the window.
    std::unique_ptr<RunChain> chain;
    std::unique_ptr<Game> game;
    bool ended = false;
};

// The page has one program at a time; its keyboard and test interface reach
// it through here.
Run run;
std::string text;  // the last text handed to the page

}  // namespace

extern "C" {

// Reads the page's address query; "" when the program can start, else the
// one line that says what is wrong.
EMSCRIPTEN_KEEPALIVE const char* vorx_prepare(const char* query) {
    WebParamsRead read = readWebParams(query);
    text = read.error;
    if (!text.empty()) return text.c_str();
    // A replay is a whole run in itself: its seed and keys take no others.
    if (read.params.replay && (read.params.seed || !read.params.keys.empty())) {
        text = "replay= cannot be combined with seed= or keys=: the replay holds the seed and the keys";
        return text.c_str();
    }
    run.params = read.params;
    run.plan = {};
    if (read.params.seed) {
        run.plan.seedSource = SeedSource::Given;
        run.plan.seed = *read.params.seed;
    }
    run.plan.keysAhead = read.params.keys;
    run.plan.speed = read.params.speed;
    text = planProblem(run.plan);
    return text.c_str();
}

// The address of the replay to load before the program starts, "" for none.
EMSCRIPTEN_KEEPALIVE const char* vorx_replay_address() {
    return run.params.replay ? run.params.replay->c_str() : "";
}

// The text of the replay file the page fetched: "" when it can be played,
// else the one line that says why not.
EMSCRIPTEN_KEEPALIVE const char* vorx_load_replay(const char* replayText) {
    WebReplayRead read = readWebReplay(replayText, run.params.replay.value_or(""));
    text = read.error;
    if (!read.replay) return text.c_str();
    run.plan.seedSource = SeedSource::Replay;
    run.plan.seed = read.replay->seed;
    run.plan.replay = std::move(read.replay);
    text = planProblem(run.plan);
    return text.c_str();
}

// Runs the program from start-up to its end (the page calls it so that it
// may be suspended at every wait). It can be called again to start afresh,
// with the same seed; the keys given ahead, and a replay, are played only
// once.
EMSCRIPTEN_KEEPALIVE void vorx_run() {
    run.ended = false;
    run.game.reset();
    run.chain.reset();
    run.host = std::make_unique<WebHost>(WebHostOptions{});
    run.chain = std::make_unique<RunChain>(run.plan);
    run.game = std::make_unique<Game>(run.chain->build(*run.host));
    // The next run starts afresh on the same seed (a replay's too).
    if (run.plan.replay) run.plan.seedSource = SeedSource::Given;
    run.plan.replay.reset();
    run.plan.keysAhead.clear();
    run.plan.speed = 1.0;
    run.chain->run(*run.game);
    run.ended = true;
    vorx_page_ended("program-end");
}

// A key pressed on the page: 0 when it is not the game's (the browser
// keeps it), 1 when it went to the game's keyboard buffer, 2 for the keys
// that switch to and from the full screen.
EMSCRIPTEN_KEEPALIVE int vorx_key(const char* key, unsigned modifiers) {
    BrowserKey k = browserKey(key, modifiers);
    switch (k.action) {
    case BrowserKey::Action::None: return 0;
    case BrowserKey::Action::Fullscreen: return 2;
    case BrowserKey::Action::Game: break;
    }
    if (run.host && !run.ended) run.host->keyFromKeyboard(std::move(k.key));
    return 1;
}

// The 64,000 palette indices of the screen, row by row.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorx_screen() { return run.game ? run.game->screen.pixels.data() : nullptr; }

// The state as vorx-script --state writes it, "" before the program starts.
// It says "ended" as the page's test interface does.
EMSCRIPTEN_KEEPALIVE const char* vorx_state() {
    if (!run.game) return "";
    const char* ended = run.ended ? "program-end" : run.host->waitingForKey() ? "waiting-for-key" : "";
    text = stateJson(*run.game, run.chain->unitsWaited(), ended).dump(2) + "\n";
    return text.c_str();
}

// Where the page puts the key value of a key event for vorx_key.
EMSCRIPTEN_KEEPALIVE char* vorx_key_text() {
    static char key[64];
    return key;
}

// The 256 colours, three bytes each.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vorx_palette() { return &displayPalette()[0].r; }

}  // extern "C"
