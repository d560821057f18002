#pragma once
// A replay file as the page loads it (from replay=URL, or a file dropped on
// it): the text the page fetched, read by the one replay reader, or the one
// line that says why it cannot be played.

#include <optional>
#include <string>
#include <string_view>

#include "host/common/input_error.h"
#include "host/common/replay_file.h"

namespace vorx {

// `name` is the replay's address or file name as messages show it; the
// error is the reader's own line, "NAME:LINE: what".
InputRead<Replay> readWebReplay(std::string_view text, const std::string& name);

// The text of a replay file for `replay`, "" when a key cannot be written
// in one (the page's own keys always can).
std::string webReplayText(const Replay& replay);

}  // namespace vorx
