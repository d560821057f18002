#pragma once
// The server's options for running for months on end:
//   --unload-after SECONDS  a room no client is in leaves memory after this
//                           long (default 600; 0: as soon as the last one
//                           leaves) and comes back from its file on the
//                           next join
//   --keep-days N           rooms not played nor joined for N days are
//                           removed from the data folder (default 0: kept
//                           for ever)
//   --rooms-in-memory N     at most N rooms in memory at once (default
//                           30000); at it, rooms nobody is in leave early,
//                           and only rooms in use make new ones wait
//   --metrics WHO           who may read GET /metrics: loopback (the
//                           default: clients on this machine, as a local
//                           scraper or a proxy that guards it), any, or off
// Read by the server's command line (server_options.h), one option at a time.

#include <chrono>
#include <cstddef>
#include <string>

#include "host/common/argument_walk.h"

namespace vorx::server {

enum class MetricsAccess { Loopback, Any, Off };

struct UpkeepOptions {
    std::chrono::seconds unloadAfter{600};
    int keepDays = 0;  // 0: for ever
    // Each room's game has a stack of its own, two memory maps of the
    // 65,530 Linux gives a process by default: past about 32,000 rooms
    // none could be made, so the default stays below.
    std::size_t roomsInMemory = 30000;
    MetricsAccess metrics = MetricsAccess::Loopback;
};

// The option names it reads, each with a value.
inline constexpr const char* kUpkeepOptionNames[] = {"--unload-after", "--keep-days", "--rooms-in-memory", "--metrics"};

// Takes the option when it is one of these (true), checking its value;
// throws ServerUsageError for a bad value.
bool readUpkeepOption(const OptionValue& v, UpkeepOptions& o);

// Whether a client at `address` (numeric, as the socket gives it) may read
// GET /metrics: with Loopback, 127.0.0.0/8 and ::1 (also as ::ffff:127.x).
bool metricsReadableFrom(MetricsAccess access, const std::string& address);

}  // namespace vorx::server
