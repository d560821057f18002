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
#include "host/common/replay_host.h"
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
// host and the game once it has started.
struct Run {
    WebParams params;
    WebHostOptions hostOptions;
    std::optional<Replay> replay;  // to be played by the next run
    std::unique_ptr<WebHost> host;
    // While a replay plays, the player's keys do not count, as in the window.
    std::unique_ptr<ReplayHost> replayHost;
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
    run.hostOptions = {};
    run.hostOptions.speed = read.params.speed;
    run.hostOptions.runnerClock = read.params.seed.has_value();
    run.hostOptions.keysAhead.assign(read.params.keys.begin(), read.params.keys.end());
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
    run.replay = std::move(read.replay);
    run.params.seed = run.replay->seed;
    // A replay's run is a locked run: the runner's clock, as vorx-script --replay has.
    run.hostOptions.runnerClock = true;
    return text.c_str();
}

// Runs the program from start-up to its end (the page calls it so that it
// may be suspended at every wait). It can be called again to start afresh,
// with the same seed and speed; the keys given ahead, and a replay, are
// played only once.
EMSCRIPTEN_KEEPALIVE void vorx_run() {
    run.ended = false;
    run.game.reset();
    run.replayHost.reset();
    run.host = std::make_unique<WebHost>(run.hostOptions);
    run.hostOptions.keysAhead.clear();
    if (run.replay) {
        run.replayHost = std::make_unique<ReplayHost>(*run.host, std::move(run.replay->keys));
        run.replay.reset();
        run.game = std::make_unique<Game>(*run.replayHost);
    } else {
        run.game = std::make_unique<Game>(*run.host);
    }
    if (run.params.seed) run.game->random.lockSeed(*run.params.seed);
    runProgram(*run.game);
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
    text = stateJson(*run.game, run.host->unitsWaited(), ended).dump(2) + "\n";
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
