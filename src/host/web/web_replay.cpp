#include "host/web/web_replay.h"

namespace vorx {

// The replay reader refuses by throwing. The page's build catches
// exceptions only in this file and in the readers it calls, which never
// wait; the game's waits, which suspend it, stay free of them.
InputRead<Replay> readWebReplay(std::string_view text, const std::string& name) {
    InputRead<Replay> read;
    try {
        read.value = parseReplay(text, name);
    } catch (const std::exception& e) {
        read.error = e.what();
    }
    return read;
}

std::string webReplayText(const Replay& replay) {
    try {
        return replayText(replay);
    } catch (const std::exception&) {
        return "";
    }
}

}  // namespace vorx
