// The window's command line from fuzzed arguments (split at zero bytes):
// either options that make sense together, within their ranges, or the one
// kind of refusal, never a crash. The parser opens no files, so nothing
// here touches the disk.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_arguments.h"
#include "host/sdl/window_cli.h"

using namespace vorx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> args = fuzzedArguments(data, size);
    try {
        WindowCommand c = parseWindowCommandLine(args);
        if (!(c.speed >= kSlowestReplay && c.speed <= kFastestReplay)) std::abort();
        if (!c.replayPath.empty() && c.seed) std::abort();
        if (c.replayPath.empty() && c.speed != 1.0) std::abort();
        if (!(c.line.reconnectForSeconds >= 0 && c.line.reconnectForSeconds <= 86400)) std::abort();
        if (!c.line.caFile.empty() && (!c.room || (c.room->create ? c.room->server : c.room->link).rfind("https://", 0) != 0))
            std::abort();
    } catch (const InputError& e) {
        // One short line, whatever the arguments held.
        std::string m = e.what();
        if (m.empty() || m.size() > 400 || m.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
