// The equivalence check in the page's build: the game, the headless host
// and the runner built by Emscripten with the page's compiler and flags,
// run under node by equivalence_node.js, which reads the cases file, takes
// the digests (node's own SHA-256) and reports. This side holds the cases
// and plays them one at a time.

#include <emscripten.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "equivalence_cases.h"
#include "launch_speeds.h"

namespace {

using namespace vorx;

std::vector<tools::EquivalenceCase> cases;
std::unique_ptr<ScriptRun> played;  // the last case played
std::string text;                   // the last text handed to node

bool known(int i) { return i >= 0 && static_cast<std::size_t>(i) < cases.size(); }

}  // namespace

extern "C" {

// Reads `size` bytes of a cases file called `name`: the number of cases, or
// -1 with the one line that says what is wrong in vorx_eq_message.
EMSCRIPTEN_KEEPALIVE int vorx_eq_load(const char* bytes, int size, const char* name) {
    try {
        cases = tools::readEquivalenceCases(std::string_view(bytes, static_cast<std::size_t>(size)), name);
    } catch (const std::exception& e) {
        cases.clear();
        text = e.what();
        return -1;
    }
    return static_cast<int>(cases.size());
}

EMSCRIPTEN_KEEPALIVE const char* vorx_eq_message() { return text.c_str(); }

EMSCRIPTEN_KEEPALIVE unsigned vorx_eq_seed(int i) { return known(i) ? cases[static_cast<std::size_t>(i)].seed : 0; }

// The recorded digest of case i: of its screen (which 0) or its state (1).
EMSCRIPTEN_KEEPALIVE const char* vorx_eq_recorded(int i, int which) {
    if (!known(i)) return "";
    const auto& c = cases[static_cast<std::size_t>(i)];
    return which == 0 ? c.screen.c_str() : c.state.c_str();
}

// Plays case i: 0, and the screen and the state are ready to be read, or -1
// with the reason in vorx_eq_message.
EMSCRIPTEN_KEEPALIVE int vorx_eq_play(int i) {
    played.reset();
    if (!known(i)) {
        text = "no case " + std::to_string(i);
        return -1;
    }
    try {
        played = tools::playCase(cases[static_cast<std::size_t>(i)]);
        text = tools::stateText(*played);
    } catch (const std::exception& e) {
        played.reset();
        text = e.what();
        return -1;
    }
    return 0;
}

// The last case's screen (64,000 indices) and state (vorx_eq_state_size bytes).
EMSCRIPTEN_KEEPALIVE const char* vorx_eq_screen() { return played ? tools::screenBytes(*played).data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int vorx_eq_screen_size() {
    return played ? static_cast<int>(tools::screenBytes(*played).size()) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* vorx_eq_state() { return played ? text.data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int vorx_eq_state_size() { return played ? static_cast<int>(text.size()) : 0; }

// What `vorx-equivalence launch-speeds` prints, with --angles when `angles`.
EMSCRIPTEN_KEEPALIVE const char* vorx_launch_speeds(int angles) {
    text = tools::launchSpeedReport(angles != 0);
    return text.c_str();
}

}  // extern "C"
