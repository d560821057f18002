#pragma once
// A replay file as the page loads it from replay=URL: the text the page
// fetched, read by the one replay reader, or the one line that says why it
// cannot be played.

#include <optional>
#include <string>
#include <string_view>

#include "host/common/replay_file.h"

namespace vorx {

struct WebReplayRead {
    std::optional<Replay> replay;
    std::string error;  // one line, "replay= ADDRESS:LINE: what"
};

// `address` is the replay's address as the page's parameter gives it.
WebReplayRead readWebReplay(std::string_view text, const std::string& address);

// The text of a replay file for `replay`, "" when a key cannot be written
// in one (the page's own keys always can).
std::string webReplayText(const Replay& replay);

}  // namespace vorx
