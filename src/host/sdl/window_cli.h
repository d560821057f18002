#pragma once
// The command line of the game in a window:
//   vorx [--seed N] [--record FILE] [--replay FILE [--speed X]]
//   vorx --help | --version

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorx {

// A bad argument; the message is one line.
struct WindowUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WindowCommand {
    bool help = false, version = false;
    std::optional<std::uint32_t> seed;
    std::string recordPath, replayPath;  // empty: not wanted
    double speed = 1.0;
};

inline constexpr double kSlowestReplay = 0.25, kFastestReplay = 16.0;

// Reads the arguments (without the program name); throws WindowUsageError.
// Files are not opened here.
WindowCommand parseWindowCommandLine(const std::vector<std::string>& args);

std::string windowUsage();

}  // namespace vorx
