// The run's state as JSON, apart from the image outputs: the page's build
// runs the headless host under node, where there is no PNG library.

#include "host/script/script_output.h"

#include "host/common/state_json.h"

namespace vorx {

nlohmann::ordered_json stateJson(const Game& g, const HeadlessHost& host, RunEnd ended) {
    return stateJson(g, host.unitsWaited(), runEndName(ended));
}

nlohmann::ordered_json stateJson(const ScriptRun& run) {
    // An online run counts its delays as the room does, the catch-up too.
    return stateJson(run.game, run.roomUnits ? *run.roomUnits : run.host.unitsWaited(), runEndName(run.ended));
}

}  // namespace vorx
