#pragma once
// The command line of the game in a window:
//   vorx [--seed N] [--record FILE [--force]] [--replay FILE [--speed X]]
//   vorx --new-room URL [--seed N] [--public] [--ca FILE] [--reconnect-for S]
//   vorx --join LINK [--seat N | --watch] [--ca FILE] [--reconnect-for S]
//   vorx --help | --version

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/common/input_error.h"
#include "host/common/run_plan.h"
#include "online/room_options.h"

namespace vorx {

struct WindowCommand {
    bool help = false, version = false;
    std::optional<std::uint32_t> seed;
    std::string recordPath, replayPath;  // empty: not wanted
    bool force = false;                  // an existing recordPath may be replaced
    double speed = 1.0;
    std::optional<RoomPlan> room;  // a room to make or join on a room server
    online::LineOptions line;      // how the line to its server is kept (--ca is not read here)
};

inline constexpr double kSlowestReplay = 0.25, kFastestReplay = 16.0;

// Reads the arguments (without the program name); throws InputError.
// Files are not opened here.
WindowCommand parseWindowCommandLine(const std::vector<std::string>& args);

std::string windowUsage();

}  // namespace vorx
